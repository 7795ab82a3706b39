// Reads arbitrary text as the user's user-dirs.dirs file and as a localization table.

#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Foundation;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)Folders::userDirFromText(text, "XDG_MUSIC_DIR", "/home/user");
    auto table = LocalizationTable::parse(text);
    (void)table.lookup("General");
    return 0;
}
