// Random format strings against the library's formatter: the output stays within the size given,
// is terminated, and nothing past it is touched.
#include "core/Format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxConversions = 16;

// Every argument points at one writable, terminated buffer, which serves any conversion: as a
// number (its address), a C string, a length-prefixed string or the target of %n.
char gArgument[512];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::uint32_t outSize = data[0];
    std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
    format = format.substr(0, std::strlen(format.c_str()));
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && ++conversions > kMaxConversions) {
            format.resize(i);
            break;
        }
    }
    std::memset(gArgument, 'a', sizeof(gArgument));
    gArgument[sizeof(gArgument) - 1] = '\0';
    gArgument[0] = 10; // a short length-prefixed string

    char output[300];
    std::memset(output, 0x5A, sizeof(output));
    char* a = gArgument;
    // Each conversion takes at most two arguments ('*' width and precision, then the value).
    CStr_FormatN(output, outSize, format.c_str(), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                 a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                 a, a, a);
    if (outSize > 0 && std::memchr(output, '\0', outSize) == nullptr) {
        std::abort();
    }
    for (std::size_t i = outSize; i < sizeof(output); ++i) {
        if (output[i] != 0x5A) {
            std::abort();
        }
    }
    return 0;
}
