// Parameter text from the command line, typed after each kind of default, and printed back.

#include "Automator/AMParameterText.h"
#include "Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const Foundation::Value kDefaults[] = {Foundation::Value(1), Foundation::Value(1.0),
                                                  Foundation::Value(true), Foundation::Value("")};
    const Foundation::Value& fallback = kDefaults[data[0] % 4];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (auto value = Automator::AMParameterFromText(&fallback, text)) {
        (void)Automator::AMParameterText(*value);
    }
    return 0;
}
