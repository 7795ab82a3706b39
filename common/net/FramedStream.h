#pragma once
// A framed stream: sits between a stream endpoint and its client as the endpoint's callback and
// hands on one block per frame (a line, a string, a block, a length-prefixed record, or what a
// client function says), passing every other event through. Runs wherever the endpoint raises
// its events; the client's callback follows the endpoint callback rules.

#include "net/NetEndpoint.h"

// Frame rules: negative numbers name the built-in ones; a function gives its own lengths.
constexpr SInt32 kFrameRuleLine = -1;     // up to and including CR, LF or CR LF
constexpr SInt32 kFrameRuleCRLFLine = -2; // up to and including CR LF
constexpr SInt32 kFrameRuleString = -3;   // up to and including a NUL
constexpr SInt32 kFrameRuleBlock = -4;    // a whole block (0 means the same)
constexpr SInt32 kFrameRuleRecord = -5;   // a 4-byte big-endian length that counts itself

// (client refcon, block, expedited) -> the frame length at the start of the block's data; more
// than the bytes present means incomplete.
using FrameLengthProc = SInt32 (*)(void* refcon, NetStreamBlock* block, bool expedited);

struct FrameRule {
    SInt32 rule;
    FrameLengthProc function; // used when not null
};

struct FramedStream;

NetEndpoint* FramedStream_Open(UInt16 protocol, void* refcon, NetNotifyProc callback,
                               FrameRule rule, BlockQueue* sent, BlockQueue* free,
                               BlockQueue* frames, BlockQueue* expeditedFrames);
void FramedStream_Notifier(NetEndpoint* endpoint, void* context, UInt32 event);
UInt16 FramedStream_AdjustState(NetEndpoint* endpoint, UInt16 state);
// The rule's frame length, never more than the block's capacity.
UInt32 FramedStream_FrameLength(FramedStream* context, NetStreamBlock* block, bool expedited);
// The text rules over data of length bytes: the frame length, or -1 when incomplete.
SInt32 FrameRule_LineLength(const UInt8* data, UInt32 length);
SInt32 FrameRule_CRLFLineLength(const UInt8* data, UInt32 length);
SInt32 FrameRule_NulLength(const UInt8* data, UInt32 length);
