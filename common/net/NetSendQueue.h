#pragma once
// The send side of the datagram and stream endpoints: the blocks handed to send, the block that
// must go first, the bytes not yet sent, and the send pass that hands them to the transport while
// it takes them. Each kind says only how one block goes out and in which states nothing is sent.
// A pass runs on the client's thread inside its bracket on the endpoint, or on the notifier thread
// when sending may resume; the running bit keeps one pass at a time. Internal to the library.

#include "OpenTransport/OpenTransportProviders.h"
#include "core/BlockQueue.h"
#include "core/Locks.h"
#include "net/NetEndpoint.h"
#include "net/NetInternal.h"

#include <concepts>
#include <cstdint>

namespace NetInternal {

// A kind's part in a send pass over blocks of type Block.
// - Stopped: the endpoint's state sends nothing.
// - Transmit: hands the block to the transport once. kOTNoError when all of it has gone;
//   kOTFlowErr when the transport took none or a part of it (a part is cut from the front of the
//   block and its bytes given to the queue's Consumed); else the transport's own result.
// - HandleLook: takes the transport's pending event; ProviderLost: the provider went away.
// - Failed: a block that could not go out, with the transport's result, before it is handed
//   back as sent.
template <typename Side, typename Block>
concept SendSide = requires(Side side, Block* block, OTResult result) {
    { side.Stopped() } -> std::same_as<bool>;
    { side.HasProvider() } -> std::same_as<bool>;
    { side.Transmit(block) } -> std::convertible_to<OTResult>;
    side.HandleLook();
    side.ProviderLost();
    side.Failed(result);
};

// Lives inside a zeroed endpoint record; Init makes the queue.
template <typename Block> struct SendQueue {
    BlockQueue blocks;          // handed to send and not yet sent
    Block* held;                // must go first: flow control, no memory, a part sent
    std::uint32_t pendingBytes; // unsent length in the queue and the held block

    void Init() { BlockQueue_Init(&blocks); }
    void Dispose() { BlockQueue_Dispose(&blocks); }

    // A send call: -7109 in a state that sends nothing or without a provider, -7001 for a length
    // beyond the block's capacity; else, inside the client's bracket, the block is queued, its
    // length counted as pending and a send pass run. Sending results come as events 10.
    template <SendSide<Block> Side> OSStatus Send(NetEndpoint* head, Side side, Block* block) {
        if (side.Stopped() || !side.HasProvider()) {
            return kNetErrBadState;
        }
        if (block->length > block->capacity) {
            return kLibErrBadArgument;
        }
        ClientBracket bracket(head);
        Atomic_Add(&pendingBytes, std::int32_t(block->length));
        BlockQueue_Put(&blocks, block);
        Pass(head, side);
        return kLibNoErr;
    }

    // Bytes that have gone without their block being finished.
    void Consumed(UInt32 bytes) { Atomic_Add(&pendingBytes, -std::int32_t(bytes)); }

    // What the pending queries report: false when nothing waits to be sent; else true, the
    // blocks waiting (the queued ones and one more) and the unsent bytes, into the outs given.
    bool Report(UInt32* blockCount, UInt32* bytes) const {
        if (held == nullptr && BlockQueue_IsEmpty(&blocks)) {
            return false;
        }
        if (blockCount != nullptr) {
            *blockCount = BlockQueue_Count(&blocks) + 1;
        }
        if (bytes != nullptr) {
            *bytes = pendingBytes;
        }
        return true;
    }

    // Puts the held block and every unsent block back into the pool; nothing is pending after.
    void ReturnUnsent(BlockQueue* pool) {
        pendingBytes = 0;
        if (held != nullptr) {
            BlockQueue_Put(pool, held);
            held = nullptr;
        }
        BlockQueue_MoveAll(pool, &blocks);
    }

    // The send pass: sends the held block, then the queued ones in order, until the queue is
    // empty or the transport refuses more. Each block that leaves goes to the sent queue (queue
    // 1) with event 10, whether the transport took it or failed it. Blocks queued while the pass
    // ran go out in another round unless the transport is flow-controlled or out of memory.
    template <SendSide<Block> Side> void Pass(NetEndpoint* head, Side side) {
        std::uint32_t* flags = &head->flags;
        do {
            if (side.Stopped() || Atomic_SetBit(flags, kSendRunning)) {
                return;
            }
            SendWhileAllowed(head, side);
            Atomic_ClearBit(flags, kSendRunning);
        } while (!BlockQueue_IsEmpty(&blocks) && !Atomic_TestBit(flags, kFlowControlled) &&
                 !Atomic_TestBit(flags, kSendDeferred) && side.HasProvider());
    }

    // The transport says sending may resume.
    template <SendSide<Block> Side> void Resume(NetEndpoint* head, Side side) {
        Atomic_ClearBit(&head->flags, kFlowControlled);
        Pass(head, side);
    }

    // One retry of the held block whatever the flow control says, as a close does while it
    // drains; true when no block is held back after it.
    template <SendSide<Block> Side> bool PushHeld(NetEndpoint* head, Side side) {
        Resume(head, side);
        return held == nullptr;
    }

private:
    template <SendSide<Block> Side> void SendWhileAllowed(NetEndpoint* head, Side& side) {
        std::uint32_t* flags = &head->flags;
        while (!Atomic_TestBit(flags, kFlowControlled) && side.HasProvider()) {
            Block* block = held;
            if (block == nullptr) {
                block = static_cast<Block*>(BlockQueue_Get(&blocks));
            }
            if (block == nullptr) {
                return;
            }
            held = nullptr;
            OTResult result = side.Transmit(block);
            if (result == kOTFlowErr || result == kOTOutOfMemoryErr) {
                Atomic_SetBit(flags, result == kOTFlowErr ? kFlowControlled : kSendDeferred);
                held = block;
                return;
            }
            if (result == kOTLookErr) {
                held = block;
                side.HandleLook();
                if (side.Stopped()) {
                    return;
                }
                continue;
            }
            if (result == kOTBadReferenceErr) {
                side.ProviderLost();
            }
            if (result != kOTNoError) {
                side.Failed(result);
            }
            Consumed(block->length);
            BlockQueue_Put(head->queue1, block);
            Net_Tell(head, kNetEventSent);
        }
    }
};

} // namespace NetInternal
