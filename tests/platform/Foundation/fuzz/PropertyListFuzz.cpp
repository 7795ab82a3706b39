// Reads arbitrary bytes as an XML or binary property list (a settings file, a music library
// file) and writes back what was read.

#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Foundation;
    Error error;
    auto value = PropertyList::fromBytes(std::span<const std::uint8_t>(data, size), &error);
    if (value) {
        (void)value->description();
        (void)PropertyList::toBytes(*value, PropertyListFormat::Binary);
    }
    return 0;
}
