// Detects the encoding of outside bytes and converts them to Mac OS Roman and to UTF-16, by
// detection and under each charset name.

#include "core/Memory.h"
#include "core/TextEncoding.h"

#include <cstdint>

namespace {

const char* const kCharsets[] = {nullptr,      "US-ASCII", "MacRoman",       "Windows-1252",
                                 "ISO-8859-1", "UTF-8",    "no-such-charset"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = TextEnc_Init() == kLibNoErr;
    if (!ready || size == 0 || size > 65536) {
        return 0;
    }
    const char* charset = kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])];
    Handle h = Handle_FromData(data + 1, static_cast<std::int32_t>(size - 1));
    if (h == nullptr) {
        return 0;
    }
    char name[256];
    std::uint32_t confidence = 0;
    std::uint32_t marker = 0;
    TextEnc_Detect(h, name, &confidence, &marker);
    TextEnc_IsNative(h);
    TextEnc_HasBOM(h, name);
    Handle copy = Handle_Duplicate(h);
    if (copy != nullptr) {
        TextEnc_HandleToMacRoman(copy, charset);
        Handle_Dispose(copy);
    }
    if (TextEnc_ToUTF16(h, charset) == kLibNoErr) {
        TextEnc_RemoveUTF16BOM(h);
    }
    Handle_Dispose(h);
    return 0;
}
