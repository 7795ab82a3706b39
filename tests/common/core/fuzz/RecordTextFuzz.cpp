// Parses outside bytes as the record text form (8-bit and UTF-16, plain and extended syntax)
// and writes the record back, three times over. A 0 byte inside a value is written as %00, which
// reads back as a space, so only the second and third texts must agree: from then on the
// writer's quoting and escaping always read back to the same record.

#include "core/Memory.h"
#include "core/RecordText.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string TextOf(Handle h) {
    return h == nullptr ? std::string() : std::string(*h, std::size_t(Handle_GetSize(h)));
}

// Parses text and writes it back; null when either step fails.
Handle Rewrite(std::uint32_t flags, Handle text) {
    Record* record = text != nullptr ? Record_FromHandle(flags, text) : nullptr;
    Handle written = record != nullptr ? Record_ToHandle(record) : nullptr;
    Record_Dispose(record);
    return written;
}

void RoundTrip(std::uint32_t flags, Handle text) {
    Handle once = Rewrite(flags, text);
    Handle twice = Rewrite(flags, once);
    Handle thrice = Rewrite(flags, twice);
    if (twice != nullptr && thrice != nullptr && TextOf(twice) != TextOf(thrice)) {
        __builtin_trap();
    }
    Handle_Dispose(thrice);
    Handle_Dispose(twice);
    Handle_Dispose(once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 65536) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    Handle text = Handle_FromData(data + 1, static_cast<std::int32_t>(size - 1));
    if (text == nullptr) {
        return 0;
    }
    std::uint32_t flags = 0;
    flags |= (selector & 1) ? kRecordExtended : 0;
    flags |= (selector & 2) ? kRecordUnique : 0;
    flags |= (selector & 4) ? kRecordIgnoreCase : 0;
    if (selector & 8) {
        flags |= kRecordUTF16;
    } else if (selector & 16) {
        flags |= kRecordBytes;
    }
    RoundTrip(flags, text);
    Handle_PercentUnescape(text);
    Handle_PercentEscape(text);
    Handle_PercentCodeUTF16(text, (selector & 32) != 0);
    Handle_Dispose(text);
    return 0;
}
