// Reads arbitrary bytes as a keyed archive, as a packaged-session file from another user
// would arrive: with file wrappers registered, as an object root and as a plain-value root.

#include "Foundation/FileWrapper.h"
#include "Foundation/KeyedArchiver.h"
#include "Foundation/KeyedUnarchiver.h"
#include "Foundation/Value.h"

#include <cstddef>
#include <cstdint>

namespace {

// A record with one of each typed key, so the typed decoders see fuzzed values too.
class Probe : public Foundation::Coding {
public:
    std::string className() const override { return "Probe"; }
    void encodeWithCoder(Foundation::KeyedArchiver&) const override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Foundation;
    static bool registered = [] {
        FileWrapper::registerForArchiving();
        ClassRegistry::shared().registerClass("Probe", [](KeyedUnarchiver& coder) {
            coder.decodeInt32("i");
            coder.decodeInt64("l");
            coder.decodeBool("b");
            coder.decodeFloat("f");
            coder.decodeDouble("d");
            coder.decodeString("s");
            coder.decodeData("data");
            coder.decodeDate("date");
            coder.decodeArray("array");
            coder.decodeDictionary("dict");
            coder.decodeObject("object");
            coder.decodeObjects("objects");
            return std::make_shared<Probe>();
        });
        return true;
    }();
    (void)registered;
    std::span<const std::uint8_t> bytes(data, size);
    Error error;
    if (auto object = KeyedUnarchiver::unarchiveObject(bytes, &error)) {
        // What was read can be written again.
        (void)KeyedArchiver::archivedData(*object);
    }
    (void)KeyedUnarchiver::unarchiveValue(bytes, &error);
    return 0;
}
