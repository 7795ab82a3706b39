#include "net/FramedStream.h"

#include "core/Memory.h"
#include "core/Runtime.h"

namespace {

constexpr UInt32 kStalled = 0;
constexpr UInt32 kHeldRelease = 1;
constexpr UInt32 kHeldDisconnect = 2;

} // namespace

struct FramedStream {
    void* refcon;
    FrameRule rule;
    NetNotifyProc callback;
    std::uint32_t flags;
    NetStreamBlock* partial;
    NetStreamBlock* partialExpedited;
    BlockQueue input;
    BlockQueue expeditedInput;
    BlockQueue* free;
    BlockQueue* frames;
    BlockQueue* expeditedFrames;
};

namespace {

struct Framing {
    NetStreamBlock** partial;
    BlockQueue* input;
    BlockQueue* output;
    UInt32 event;
    bool expedited;
};

void PassOn(FramedStream* f, NetEndpoint* endpoint, UInt32 event) {
    Net_Notify(f->callback, f->refcon, endpoint, event);
}

NetStreamBlock* NextInput(BlockQueue* input) {
    return static_cast<NetStreamBlock*>(BlockQueue_Get(input));
}

void FrameQueue(FramedStream* f, NetEndpoint* endpoint, const Framing& io, bool flush) {
    NetStreamBlock* spare = nullptr;
    if (*io.partial == nullptr) {
        *io.partial = NextInput(io.input);
    }
    while (NetStreamBlock* partial = *io.partial) {
        UInt32 n = FramedStream_FrameLength(f, partial, io.expedited);
        UInt32 m = partial->length;
        if (n == m) {
            BlockQueue_Put(io.output, partial);
            PassOn(f, endpoint, io.event);
            *io.partial = spare != nullptr ? spare : NextInput(io.input);
            spare = nullptr;
        } else if (n > m) {
            if (spare == nullptr) {
                spare = NextInput(io.input);
                if (spare == nullptr) {
                    break;
                }
            }
            UInt32 room = partial->capacity - partial->length;
            UInt32 moved = room < spare->length ? room : spare->length;
            Mem_Copy(NetBlock_Data(partial) + partial->length, NetBlock_Data(spare), moved);
            partial->length += moved;
            Mem_Move(NetBlock_Data(spare), NetBlock_Data(spare) + moved, spare->length - moved);
            spare->length -= moved;
            if (spare->length == 0) {
                BlockQueue_Put(f->free, spare);
                spare = nullptr;
            }
        } else {
            auto* out = static_cast<NetStreamBlock*>(BlockQueue_Get(f->free));
            if (out == nullptr && !Atomic_SetBit(&f->flags, kStalled)) {
                PassOn(f, endpoint, kNetEventBuffersNeeded);
                out = static_cast<NetStreamBlock*>(BlockQueue_Get(f->free));
            }
            if (out != nullptr && out->capacity >= n) {
                Atomic_ClearBit(&f->flags, kStalled);
                Mem_Copy(NetBlock_Data(out), NetBlock_Data(partial), n);
                out->length = n;
                BlockQueue_Put(io.output, out);
                PassOn(f, endpoint, io.event);
                Mem_Move(NetBlock_Data(partial), NetBlock_Data(partial) + n, m - n);
                partial->length = m - n;
                continue;
            }
            if (out != nullptr) {
                // A pool block too small for the frame cannot carry it; it goes back.
                BlockQueue_Put(f->free, out);
            }
            if (spare != nullptr && spare->capacity - spare->length >= m - n) {
                Mem_Move(NetBlock_Data(spare) + (m - n), NetBlock_Data(spare), spare->length);
                Mem_Copy(NetBlock_Data(spare), NetBlock_Data(partial) + n, m - n);
                spare->length += m - n;
                partial->length = n;
                BlockQueue_Put(io.output, partial);
                PassOn(f, endpoint, io.event);
                *io.partial = spare;
                spare = nullptr;
                continue;
            }
            Atomic_SetBit(&f->flags, kStalled);
            break;
        }
    }
    if (spare != nullptr) {
        // Unframed bytes go back to the front of the input, ahead of what is still there.
        BlockQueue rest;
        BlockQueue_Init(&rest);
        GlobalLock_Enter();
        BlockQueue_MoveAll(&rest, io.input);
        BlockQueue_Put(io.input, spare);
        BlockQueue_MoveAll(io.input, &rest);
        GlobalLock_Leave();
    }
    if (flush && !Atomic_TestBit(&f->flags, kStalled) && *io.partial != nullptr) {
        if ((*io.partial)->length > 0) {
            BlockQueue_Put(io.output, *io.partial);
            PassOn(f, endpoint, io.event);
        } else {
            BlockQueue_Put(f->free, *io.partial);
        }
        *io.partial = nullptr;
    }
}

void FrameBoth(FramedStream* f, NetEndpoint* endpoint, bool flush) {
    GlobalLock_Enter();
    FrameQueue(f, endpoint, Framing{&f->partial, &f->input, f->frames, kNetEventData, false},
               flush);
    FrameQueue(f, endpoint,
               Framing{&f->partialExpedited, &f->expeditedInput, f->expeditedFrames,
                       kNetEventExpeditedData, true},
               flush);
    GlobalLock_Leave();
}

void DropInput(FramedStream* f) {
    for (NetStreamBlock** partial : {&f->partial, &f->partialExpedited}) {
        if (*partial != nullptr) {
            BlockQueue_Put(f->free, *partial);
            *partial = nullptr;
        }
    }
    BlockQueue_MoveAll(f->free, &f->input);
    BlockQueue_MoveAll(f->free, &f->expeditedInput);
}

UInt32 ReadBigEndian32(const UInt8* data) {
    return (UInt32(data[0]) << 24) | (UInt32(data[1]) << 16) | (UInt32(data[2]) << 8) |
           UInt32(data[3]);
}

} // namespace

NetEndpoint* FramedStream_Open(UInt16 protocol, void* refcon, NetNotifyProc callback,
                               FrameRule rule, BlockQueue* sent, BlockQueue* free,
                               BlockQueue* frames, BlockQueue* expeditedFrames) {
    auto* f = reinterpret_cast<FramedStream*>(Ptr_NewClear(sizeof(FramedStream)));
    if (f == nullptr) {
        return nullptr;
    }
    f->refcon = refcon;
    f->rule = rule;
    f->callback = callback;
    f->free = free;
    f->frames = frames;
    f->expeditedFrames = expeditedFrames;
    BlockQueue_Init(&f->input);
    BlockQueue_Init(&f->expeditedInput);
    NetEndpoint* endpoint = NetStream_Create(protocol, f, FramedStream_Notifier, sent, free,
                                             &f->input, &f->expeditedInput);
    if (endpoint == nullptr) {
        // The disposing event has already released the context.
        return nullptr;
    }
    return endpoint;
}

void FramedStream_Notifier(NetEndpoint* endpoint, void* context, UInt32 event) {
    auto* f = static_cast<FramedStream*>(context);
    switch (event) {
    case kNetEventClosed:
        DropInput(f);
        f->flags = 0;
        PassOn(f, endpoint, event);
        break;
    case kNetEventIdle:
        PassOn(f, endpoint, event);
        if (!BlockQueue_IsEmpty(f->free) && Atomic_ClearBit(&f->flags, kStalled)) {
            FrameBoth(f, endpoint,
                      Atomic_TestBit(&f->flags, kHeldRelease) ||
                          Atomic_TestBit(&f->flags, kHeldDisconnect));
            if (!Atomic_TestBit(&f->flags, kStalled)) {
                if (Atomic_ClearBit(&f->flags, kHeldRelease)) {
                    PassOn(f, endpoint, kNetEventRemoteRelease);
                }
                if (Atomic_ClearBit(&f->flags, kHeldDisconnect)) {
                    PassOn(f, endpoint, kNetEventDisconnected);
                }
            }
        }
        break;
    case kNetEventDisposing: {
        NetNotifyProc callback = f->callback;
        void* refcon = f->refcon;
        DropInput(f);
        BlockQueue_Dispose(&f->input);
        BlockQueue_Dispose(&f->expeditedInput);
        Ptr_Dispose(f);
        Net_Notify(callback, refcon, endpoint, event);
        break;
    }
    case kNetEventData:
        GlobalLock_Enter();
        FrameQueue(f, endpoint, Framing{&f->partial, &f->input, f->frames, kNetEventData, false},
                   false);
        GlobalLock_Leave();
        break;
    case kNetEventExpeditedData:
        GlobalLock_Enter();
        FrameQueue(f, endpoint,
                   Framing{&f->partialExpedited, &f->expeditedInput, f->expeditedFrames,
                           kNetEventExpeditedData, true},
                   false);
        GlobalLock_Leave();
        break;
    case kNetEventBuffersNeeded:
        PassOn(f, endpoint, event);
        if (BlockQueue_IsEmpty(f->free)) {
            Atomic_SetBit(&f->flags, kStalled);
        }
        break;
    case kNetEventRemoteRelease:
    case kNetEventDisconnected:
        if (!Atomic_TestBit(&f->flags, kStalled)) {
            FrameBoth(f, endpoint, true);
        }
        if (Atomic_TestBit(&f->flags, kStalled)) {
            Atomic_SetBit(&f->flags,
                          event == kNetEventRemoteRelease ? kHeldRelease : kHeldDisconnect);
        } else {
            PassOn(f, endpoint, event);
        }
        break;
    case kNetEventProviderLost:
        FrameBoth(f, endpoint, true);
        PassOn(f, endpoint, event);
        break;
    default:
        PassOn(f, endpoint, event);
        break;
    }
}

UInt16 FramedStream_AdjustState(NetEndpoint* endpoint, UInt16 state) {
    NetNotifyProc callback = nullptr;
    void* refcon = nullptr;
    Net_GetEndpointCallback(endpoint, &callback, &refcon);
    if (callback == FramedStream_Notifier && refcon != nullptr &&
        Atomic_TestBit(&static_cast<FramedStream*>(refcon)->flags, kStalled)) {
        return kNetStateOpen;
    }
    return state;
}

SInt32 FrameRule_LineLength(const UInt8* data, UInt32 length) {
    for (UInt32 i = 0; i < length; ++i) {
        if (data[i] == '\r') {
            if (i + 1 == length) {
                return SInt32(length);
            }
            return SInt32(data[i + 1] == '\n' ? i + 2 : i + 1);
        }
        if (data[i] == '\n') {
            return SInt32(i + 1);
        }
    }
    return -1;
}

SInt32 FrameRule_CRLFLineLength(const UInt8* data, UInt32 length) {
    for (UInt32 i = 0; i < length; ++i) {
        if (data[i] == '\r') {
            if (i + 1 == length) {
                return SInt32(length);
            }
            if (data[i + 1] == '\n') {
                return SInt32(i + 2);
            }
        }
    }
    return -1;
}

SInt32 FrameRule_NulLength(const UInt8* data, UInt32 length) {
    for (UInt32 i = 0; i < length; ++i) {
        if (data[i] == 0) {
            return SInt32(i + 1);
        }
    }
    return -1;
}

UInt32 FramedStream_FrameLength(FramedStream* context, NetStreamBlock* block, bool expedited) {
    const UInt8* data = NetBlock_Data(block);
    UInt32 present = block->length <= block->capacity ? block->length : block->capacity;
    SInt32 length = 0;
    if (context->rule.function != nullptr) {
        length = context->rule.function(context->refcon, block, expedited);
    } else {
        switch (context->rule.rule) {
        case kFrameRuleLine:
            length = FrameRule_LineLength(data, present);
            break;
        case kFrameRuleCRLFLine:
            length = FrameRule_CRLFLineLength(data, present);
            break;
        case kFrameRuleString:
            length = FrameRule_NulLength(data, present);
            break;
        case kFrameRuleRecord:
            if (present < 4) {
                length = 4;
            } else {
                UInt32 announced = ReadBigEndian32(data);
                // A length that does not fit a signed count counts as a whole block.
                length = announced < 4 ? 4 : (announced > 0x7FFFFFFFu ? -1 : SInt32(announced));
            }
            break;
        default:
            length = SInt32(block->capacity);
            break;
        }
    }
    // Incomplete (-1) and every other negative answer stand for a full block.
    UInt32 unsignedLength = UInt32(length);
    if (unsignedLength > block->capacity) {
        unsignedLength = block->capacity;
    }
    // A frame function answering 0 would never advance; it counts as the bytes present.
    if (unsignedLength == 0) {
        unsignedLength = present == 0 ? block->capacity : present;
    }
    return unsignedLength;
}
