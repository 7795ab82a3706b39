#include "AudioToolbox/AUGraph.h"

#include "AudioToolbox/AUBase.h"
#include "AudioToolbox/AudioOutputUnit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace {

using AudioToolboxDetail::AUBase;
using AudioToolboxDetail::UnitRole;

struct Node {
    AudioComponentDescription description{};
    AudioUnit unit = nullptr;
};

struct Connection {
    AUNode source;
    UInt32 sourceOutput;
    AUNode dest;
    UInt32 destInput;
    bool operator==(const Connection&) const = default;
};

} // namespace

struct OpaqueAUGraph {
    std::mutex lock;
    std::map<AUNode, Node> nodes;
    AUNode nextNode = 1;
    std::vector<Connection> wanted;  // as the caller made them
    std::vector<Connection> applied; // as the units have them
    bool open = false;
    bool initialized = false;
    bool running = false;
};

namespace {

// One end of a connection: a unit's input or output element.
using End = std::tuple<AUBase*, AudioUnitScope, UInt32>;

AUBase* UnitOf(const OpaqueAUGraph& g, AUNode node) {
    const auto found = g.nodes.find(node);
    return found == g.nodes.end() ? nullptr : AUBase::From(found->second.unit);
}

bool SameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Makes the formats along the connections agree (see AUGraph.h). A connection whose two ends
// were both set by the caller to different formats fails with kAudioUnitErr_FormatNotSupported.
class FormatAgreement {
public:
    FormatAgreement(OpaqueAUGraph& graph) : mGraph(graph) {
        for (const Connection& c : graph.applied) {
            AUBase* src = UnitOf(graph, c.source);
            AUBase* dst = UnitOf(graph, c.dest);
            if (src && dst)
                mLinks.push_back({End{src, kAudioUnitScope_Output, c.sourceOutput},
                                  End{dst, kAudioUnitScope_Input, c.destInput}});
        }
        for (auto& [node, n] : graph.nodes)
            if (n.unit)
                collectFixed(AUBase::From(n.unit));
    }

    OSStatus run() {
        spread();
        // Units that convert pass their caller-set output format back to their input, then
        // (where nothing else decided) their input format on to their output.
        for (const bool backward : {true, false}) {
            for (auto& [node, n] : mGraph.nodes) {
                AUBase* unit = AUBase::From(n.unit);
                if (!unit || !isPlainConverter(*unit))
                    continue;
                const End in{unit, kAudioUnitScope_Input, 0}, out{unit, kAudioUnitScope_Output, 0};
                if (backward && fixed(out) && !fixed(in))
                    give(in, format(out));
                if (!backward && fixed(in) && !fixed(out) && linked(out))
                    give(out, format(in));
            }
            spread();
        }
        for (const auto& [src, dst] : mLinks) {
            if (!fixed(dst) && !fixed(src))
                give(dst, format(src));
            if (!SameFormat(format(src), format(dst)))
                return kAudioUnitErr_FormatNotSupported;
        }
        return noErr;
    }

private:
    static bool isPlainConverter(const AUBase& unit) {
        const OSType subtype = unit.description().componentSubType;
        return subtype == kAudioUnitSubType_AUConverter ||
               subtype == kAudioUnitSubType_GenericOutput;
    }

    void collectFixed(AUBase* unit) {
        for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            const UInt32 count = unit->elementCount(scope);
            for (UInt32 e = 0; e < count; ++e) {
                AudioStreamBasicDescription f{};
                bool isExplicit = false;
                if (unit->elementFormat(scope, e, f, isExplicit) && isExplicit)
                    mFixed.insert(End{unit, scope, e});
            }
        }
    }

    bool fixed(const End& end) const { return mFixed.count(end) != 0; }
    bool linked(const End& end) const {
        return std::any_of(mLinks.begin(), mLinks.end(),
                           [&](const auto& l) { return l.first == end || l.second == end; });
    }
    static AudioStreamBasicDescription format(const End& end) {
        AudioStreamBasicDescription f{};
        bool isExplicit = false;
        std::get<0>(end)->elementFormat(std::get<1>(end), std::get<2>(end), f, isExplicit);
        return f;
    }
    void give(const End& end, const AudioStreamBasicDescription& f) {
        std::get<0>(end)->adoptFormat(std::get<1>(end), std::get<2>(end), f);
        mFixed.insert(end);
        mChanged = true;
    }

    // Carries decided formats across connections and through mixers and effects until
    // nothing changes.
    void spread() {
        do {
            mChanged = false;
            for (const auto& [src, dst] : mLinks) {
                if (fixed(src) && !fixed(dst))
                    give(dst, format(src));
                else if (fixed(dst) && !fixed(src))
                    give(src, format(dst));
            }
            for (auto& [node, n] : mGraph.nodes)
                if (n.unit && AUBase::From(n.unit)->role() == UnitRole::Following)
                    spreadThrough(AUBase::From(n.unit));
        } while (mChanged);
    }

    // A mixer or effect runs at one rate; an effect with one input and one output also keeps
    // one channel count.
    void spreadThrough(AUBase* unit) {
        std::vector<End> ends;
        for (const AudioUnitScope scope : {kAudioUnitScope_Output, kAudioUnitScope_Input})
            for (UInt32 e = 0; e < unit->elementCount(scope); ++e)
                ends.push_back(End{unit, scope, e});
        const auto decided =
            std::find_if(ends.begin(), ends.end(), [&](const End& e) { return fixed(e); });
        if (decided == ends.end())
            return;
        const AudioStreamBasicDescription model = format(*decided);
        const bool oneChannelCount = ends.size() == 2;
        for (const End& e : ends) {
            if (fixed(e))
                continue;
            AudioStreamBasicDescription f = format(e);
            f.mSampleRate = model.mSampleRate;
            if (oneChannelCount && f.mChannelsPerFrame != model.mChannelsPerFrame) {
                const bool planar = (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
                f = AudioToolboxDetail::MakeFloatFormat(model.mSampleRate, model.mChannelsPerFrame,
                                                        planar);
            }
            give(e, f);
        }
    }

    OpaqueAUGraph& mGraph;
    std::vector<std::pair<End, End>> mLinks;
    std::set<End> mFixed;
    bool mChanged = false;
};

OSStatus ApplyConnections(OpaqueAUGraph& g) {
    for (const Connection& c : g.applied) {
        if (std::find(g.wanted.begin(), g.wanted.end(), c) != g.wanted.end())
            continue;
        AUBase* dst = UnitOf(g, c.dest);
        if (!dst)
            continue;
        const AudioUnitConnection none{nullptr, 0, c.destInput};
        dst->setProperty(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, c.destInput,
                         &none, sizeof none);
    }
    g.applied.clear();
    for (const Connection& c : g.wanted) {
        AUBase* src = UnitOf(g, c.source);
        AUBase* dst = UnitOf(g, c.dest);
        if (!src || !dst)
            return kAUGraphErr_NodeNotFound;
        const AudioUnitConnection link{src, c.sourceOutput, c.destInput};
        if (const OSStatus status =
                dst->setProperty(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input,
                                 c.destInput, &link, sizeof link))
            return status;
        g.applied.push_back(c);
    }
    return noErr;
}

OSStatus Update(OpaqueAUGraph& g) {
    if (!g.open)
        return noErr; // applied when the graph is opened and initialized
    if (const OSStatus status = ApplyConnections(g))
        return status;
    if (const OSStatus status = FormatAgreement(g).run())
        return status;
    if (g.initialized)
        for (auto& [node, n] : g.nodes)
            if (n.unit && !AUBase::From(n.unit)->isInitialized())
                if (const OSStatus status = AudioUnitInitialize(n.unit))
                    return status;
    return noErr;
}

OSStatus OpenNode(Node& n) {
    if (n.unit)
        return noErr;
    AudioComponent component = AudioComponentFindNext(nullptr, &n.description);
    if (!component)
        return kAUGraphErr_InvalidAudioUnit;
    return AudioComponentInstanceNew(component, &n.unit);
}

void StopAll(OpaqueAUGraph& g) {
    for (auto& [node, n] : g.nodes)
        if (n.unit && AUBase::From(n.unit)->isOutputUnit())
            AudioOutputUnitStop(n.unit);
    g.running = false;
}

// Initializes the graph, or leaves it uninitialized and says why.
OSStatus InitializeGraph(OpaqueAUGraph& g) {
    if (!g.open)
        return kAUGraphErr_CannotDoInCurrentContext;
    g.initialized = true;
    const OSStatus status = Update(g);
    if (status != noErr)
        g.initialized = false;
    return status;
}

// Runs `f` on the graph under its lock; paramErr for a null graph.
template <typename F> OSStatus WithGraph(AUGraph g, F&& f) {
    if (!g)
        return paramErr;
    std::lock_guard<std::mutex> guard(g->lock);
    return f(*g);
}

} // namespace

OSStatus NewAUGraph(AUGraph* outGraph) {
    if (!outGraph)
        return paramErr;
    *outGraph = new OpaqueAUGraph;
    return noErr;
}

OSStatus DisposeAUGraph(AUGraph g) {
    if (!g)
        return paramErr;
    AUGraphStop(g);
    AUGraphUninitialize(g);
    AUGraphClose(g);
    delete g;
    return noErr;
}

OSStatus AUGraphOpen(AUGraph g) {
    return WithGraph(g, [](OpaqueAUGraph& graph) {
        for (auto& [node, n] : graph.nodes)
            if (const OSStatus status = OpenNode(n))
                return status;
        graph.open = true;
        return noErr;
    });
}

OSStatus AUGraphClose(AUGraph g) {
    return WithGraph(g, [](OpaqueAUGraph& graph) {
        StopAll(graph);
        for (auto& [node, n] : graph.nodes) {
            AudioComponentInstanceDispose(n.unit);
            n.unit = nullptr;
        }
        graph.applied.clear();
        graph.open = false;
        graph.initialized = false;
        return noErr;
    });
}

OSStatus AUGraphAddNode(AUGraph g, const AudioComponentDescription* description, AUNode* outNode) {
    if (!description || !outNode)
        return paramErr;
    if (!AudioComponentFindNext(nullptr, description))
        return kAUGraphErr_InvalidAudioUnit;
    return WithGraph(g, [&](OpaqueAUGraph& graph) {
        Node n;
        n.description = *description;
        if (graph.open)
            if (const OSStatus status = OpenNode(n))
                return status;
        const AUNode id = graph.nextNode++;
        graph.nodes[id] = n;
        *outNode = id;
        return noErr;
    });
}

OSStatus AUGraphRemoveNode(AUGraph g, AUNode node) {
    return WithGraph(g, [&](OpaqueAUGraph& graph) {
        const auto found = graph.nodes.find(node);
        if (found == graph.nodes.end())
            return kAUGraphErr_NodeNotFound;
        std::erase_if(graph.wanted,
                      [&](const Connection& c) { return c.source == node || c.dest == node; });
        ApplyConnections(graph);
        AudioComponentInstanceDispose(found->second.unit);
        graph.nodes.erase(found);
        return noErr;
    });
}

OSStatus AUGraphNodeInfo(AUGraph g, AUNode node, AudioComponentDescription* outDescription,
                         AudioUnit* outAudioUnit) {
    return WithGraph(g, [&](OpaqueAUGraph& graph) {
        const auto found = graph.nodes.find(node);
        if (found == graph.nodes.end())
            return kAUGraphErr_NodeNotFound;
        if (outDescription)
            *outDescription = found->second.description;
        if (outAudioUnit) {
            if (!found->second.unit)
                return kAUGraphErr_CannotDoInCurrentContext; // the graph is not open
            *outAudioUnit = found->second.unit;
        }
        return noErr;
    });
}

OSStatus AUGraphConnectNodeInput(AUGraph g, AUNode source, UInt32 sourceOutput, AUNode dest,
                                 UInt32 destInput) {
    return WithGraph(g, [&](OpaqueAUGraph& graph) {
        if (!graph.nodes.count(source) || !graph.nodes.count(dest))
            return kAUGraphErr_NodeNotFound;
        if (source == dest)
            return kAUGraphErr_InvalidConnection;
        for (const Connection& c : graph.wanted)
            if (c.dest == dest && c.destInput == destInput)
                return kAUGraphErr_InvalidConnection; // the input is taken
        graph.wanted.push_back({source, sourceOutput, dest, destInput});
        return noErr;
    });
}

OSStatus AUGraphDisconnectNodeInput(AUGraph g, AUNode dest, UInt32 destInput) {
    return WithGraph(g, [&](OpaqueAUGraph& graph) {
        std::erase_if(graph.wanted, [&](const Connection& c) {
            return c.dest == dest && c.destInput == destInput;
        });
        return noErr;
    });
}

OSStatus AUGraphInitialize(AUGraph g) {
    return WithGraph(g, InitializeGraph);
}

OSStatus AUGraphUninitialize(AUGraph g) {
    return WithGraph(g, [](OpaqueAUGraph& graph) {
        StopAll(graph);
        for (auto& [node, n] : graph.nodes)
            if (n.unit)
                AudioUnitUninitialize(n.unit);
        graph.initialized = false;
        return noErr;
    });
}

OSStatus AUGraphUpdate(AUGraph g, Boolean* outIsUpdated) {
    return WithGraph(g, [&](OpaqueAUGraph& graph) {
        const OSStatus status = Update(graph);
        if (outIsUpdated)
            *outIsUpdated = status == noErr;
        return status;
    });
}

OSStatus AUGraphStart(AUGraph g) {
    return WithGraph(g, [](OpaqueAUGraph& graph) {
        if (!graph.initialized)
            if (const OSStatus status = InitializeGraph(graph))
                return status;
        for (auto& [node, n] : graph.nodes)
            if (n.unit && AUBase::From(n.unit)->isOutputUnit())
                if (const OSStatus status = AudioOutputUnitStart(n.unit))
                    return status;
        graph.running = true;
        return noErr;
    });
}

OSStatus AUGraphStop(AUGraph g) {
    return WithGraph(g, [](OpaqueAUGraph& graph) {
        StopAll(graph);
        return noErr;
    });
}

OSStatus AUGraphIsRunning(AUGraph g, Boolean* outIsRunning) {
    if (!outIsRunning)
        return paramErr;
    return WithGraph(g, [&](OpaqueAUGraph& graph) {
        *outIsRunning = graph.running;
        return noErr;
    });
}
