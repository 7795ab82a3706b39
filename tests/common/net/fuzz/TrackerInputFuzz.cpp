// Feeds outside bytes to the parsers of received tracker data: a datagram decode and the
// version reply handling path (decode, cut into messages, keep the "$" keys), a stream frame
// through a persistent inflate stream, the frame length rules and the framed stream's rules.
#include "core/Compression.h"
#include "core/Memory.h"
#include "core/Record.h"
#include "net/FramedStream.h"
#include "net/TrackerMessage.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Messages(Handle text) {
    Record* record = nullptr;
    for (int i = 0; i < 64 && Tracker_NextMessage(text, &record) == kLibNoErr && record != nullptr;
         ++i) {
        Tracker_KeepDollarKeys(record);
        Tracker_ConvertTimes(record, true, 3600);
        Record_Dispose(record);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) {
        return 0;
    }
    Handle text = nullptr;
    if (Tracker_DecodeBlock(data, UInt32(size), nullptr, &text) == kLibNoErr) {
        Messages(text);
        Handle_Dispose(text);
    }
    ZHandleRecord inflate{};
    if (Tracker_DecodeBlock(data, UInt32(size), &inflate, &text) == kLibNoErr) {
        Messages(text);
        Handle_Dispose(text);
    }
    Handle_EndZStream(&inflate);

    std::vector<std::uint8_t> storage(sizeof(NetStreamBlock) + 4096);
    auto* block = reinterpret_cast<NetStreamBlock*>(storage.data());
    block->capacity = 4096;
    block->length = UInt32(size < 4096 ? size : 4096);
    if (size > 0) {
        std::memcpy(NetBlock_Data(block), data, block->length);
    }
    Tracker_FrameLength(nullptr, block, false);
    FrameRule_LineLength(data, UInt32(size));
    FrameRule_CRLFLineLength(data, UInt32(size));
    FrameRule_NulLength(data, UInt32(size));
    return 0;
}
