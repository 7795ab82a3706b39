#pragma once
// Graphs of audio units: nodes that own one unit each, connections from an output of one node
// to an input of another, and the whole graph's initialization and start.
//
// Connections and new nodes take effect at AUGraphInitialize or AUGraphUpdate. Then the
// stream formats along every connection are made to agree: a format the caller set on either
// end is given to the other end, a mixer or equalizer runs at the rate of what it is connected
// to, and an end nobody set takes the other end's format. Rendering is pulled: the caller
// renders the last node's unit with AudioUnitRender on its own thread.
//
// Threads: building and starting on one thread at a time; AUGraphUpdate may also be called
// from inside a render callback of one of the graph's units.

#include "AudioToolbox/AUComponent.h"

struct OpaqueAUGraph;
using AUGraph = OpaqueAUGraph*;
using AUNode = SInt32;

constexpr OSStatus kAUGraphErr_NodeNotFound = -10860;
constexpr OSStatus kAUGraphErr_InvalidConnection = -10861;
constexpr OSStatus kAUGraphErr_OutputNodeErr = -10862;
constexpr OSStatus kAUGraphErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAUGraphErr_InvalidAudioUnit = -10864;

OSStatus NewAUGraph(AUGraph* outGraph);
OSStatus DisposeAUGraph(AUGraph inGraph);

// Opening makes the units of the nodes (and of nodes added later); closing disposes of them.
OSStatus AUGraphOpen(AUGraph inGraph);
OSStatus AUGraphClose(AUGraph inGraph);

OSStatus AUGraphAddNode(AUGraph inGraph, const AudioComponentDescription* inDescription,
                        AUNode* outNode);
OSStatus AUGraphRemoveNode(AUGraph inGraph, AUNode inNode);
// The node's description and unit (either may be null); the unit exists once the graph is open.
OSStatus AUGraphNodeInfo(AUGraph inGraph, AUNode inNode, AudioComponentDescription* outDescription,
                         AudioUnit* outAudioUnit);

OSStatus AUGraphConnectNodeInput(AUGraph inGraph, AUNode inSourceNode, UInt32 inSourceOutputNumber,
                                 AUNode inDestNode, UInt32 inDestInputNumber);
OSStatus AUGraphDisconnectNodeInput(AUGraph inGraph, AUNode inDestNode, UInt32 inDestInputNumber);

// Applies pending connections, agrees the formats and initializes the units (new units too).
OSStatus AUGraphInitialize(AUGraph inGraph);
OSStatus AUGraphUninitialize(AUGraph inGraph);
// Applies pending changes now; outIsUpdated (may be null) tells whether they were applied.
OSStatus AUGraphUpdate(AUGraph inGraph, Boolean* outIsUpdated);

// Starts and stops the graph's output units (initializing the graph first when needed).
OSStatus AUGraphStart(AUGraph inGraph);
OSStatus AUGraphStop(AUGraph inGraph);
OSStatus AUGraphIsRunning(AUGraph inGraph, Boolean* outIsRunning);
