#include "core/SharedLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

namespace {

struct SymbolCase {
    const char* name;
    const char* library;
    const char* symbol;
    bool found;
};

class LoaderSymbols : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(LoaderSymbols, FindsOrGivesNull) {
    const SymbolCase& c = GetParam();
    EXPECT_EQ(Loader_LoadSymbol(c.library, c.symbol) != nullptr, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LoaderSymbols,
    ::testing::Values(SymbolCase{"Present", "libz.so.1", "crc32", true},
                      SymbolCase{"MissingSymbol", "libz.so.1", "no_such_function", false},
                      SymbolCase{"MissingLibrary", "libnothere.so", "crc32", false},
                      SymbolCase{"NullName", nullptr, "crc32", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Loader, LoadedSymbolIsTheLinkedFunction) {
    // zlib is linked into this program, so it is already loaded.
    void* found = Loader_FindLoadedSymbol("libz.so.1", "crc32");
    EXPECT_EQ(found, reinterpret_cast<void*>(&crc32));
    EXPECT_EQ(Loader_FindLoadedSymbol("libnothere.so", "crc32"), nullptr);
    EXPECT_EQ(Loader_LoadSymbol(std::string(300, 'a').c_str(), "crc32"), nullptr);
}

TEST(Loader, FrameworkNamesArePlainNames) {
    CFStringRef function = CFStringCreateWithCString(nullptr, "f", kCFStringEncodingUTF8);
    for (const char* name : {"Missing", "../escape", "", "a/b"}) {
        CFStringRef framework = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
        EXPECT_EQ(Loader_FrameworkFunction(framework, function), nullptr) << name;
        CFRelease(framework);
    }
    CFRelease(function);
    EXPECT_EQ(Loader_FrameworkFunction(nullptr, nullptr), nullptr);
}

} // namespace
