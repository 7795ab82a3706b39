#include "core/TextEncoding.h"
#include "core/Memory.h"

#include <atomic>
#include <gtest/gtest.h>
#include <iconv.h>
#include <thread>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Units = std::vector<char16_t>;

class TextEncodingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(TextEnc_Init(), kLibNoErr); }
};

Handle MakeHandle(const Bytes& b) {
    return Handle_FromData(b.data(), static_cast<std::int32_t>(b.size()));
}

Bytes BytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Units UnitsOf(Handle h) {
    Units u(static_cast<std::size_t>(Handle_GetSize(h)) / 2);
    Mem_Copy(u.data(), *h, static_cast<std::uint32_t>(u.size() * 2));
    return u;
}

// What glibc's iconv makes of one byte of a charset, or 0 when it has no character there.
std::uint32_t IconvDecode(const char* charset, unsigned char byte) {
    iconv_t cd = iconv_open("UTF-32LE", charset);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || outLeft != 4) {
        return 0;
    }
    return out[0] | (out[1] << 8) | (out[2] << 16) | (std::uint32_t(out[3]) << 24);
}

struct IconvCase {
    const char* name;
    const char* iconvName;
    const char* charset;
};

class CharsetTableAgainstIconv : public TextEncodingTest,
                                 public ::testing::WithParamInterface<IconvCase> {};

TEST_P(CharsetTableAgainstIconv, EveryCodeMapsAsGlibcSays) {
    const IconvCase& c = GetParam();
    const CharsetInfo* info = TextEnc_FindCharset(c.charset);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->table, nullptr);
    for (int b = 1; b < 256; ++b) {
        const bool isoControl = info->code == kTextEncISOLatin1 && b >= 0x80 && b < 0xA0;
        // Where the published Mac OS Roman mapping and glibc's MACINTOSH part: the euro at 0xDB
        // (glibc keeps the older currency sign), the increment sign at 0xC6 (glibc: Greek
        // capital delta) and the maker's logo at 0xF0 (a private-use character either way).
        const bool macDiffers =
            info->code == kTextEncMacRoman && (b == 0xDB || b == 0xC6 || b == 0xF0);
        if (isoControl) {
            // The 8-bit sets carry printable characters only; C1 controls read as the default.
            EXPECT_EQ(info->table[b].unicode, kTextEncDefaultChar) << b;
            continue;
        }
        if (macDiffers) {
            const std::uint16_t published = b == 0xDB ? 0x20AC : (b == 0xC6 ? 0x2206 : 0xF8FF);
            EXPECT_EQ(info->table[b].unicode, published);
            continue;
        }
        std::uint32_t expected = IconvDecode(c.iconvName, static_cast<unsigned char>(b));
        if (expected == 0) {
            expected = kTextEncDefaultChar;
        }
        EXPECT_EQ(info->table[b].unicode, expected) << c.iconvName << " byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Charsets, CharsetTableAgainstIconv,
                         ::testing::Values(IconvCase{"MacRoman", "MACINTOSH", "MacRoman"},
                                           IconvCase{"Windows1252", "CP1252", "cp1252"},
                                           IconvCase{"Latin1", "ISO-8859-1", "latin-1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exit procedure may run on the signal watcher while other threads look charsets up: what
// a reader found stays readable.
TEST_F(TextEncodingTest, ACharsetFoundStaysReadableWhileTheTablesAreTakenDown) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            if (const CharsetInfo* info = TextEnc_FindCharset("utf-8")) {
                EXPECT_EQ(info->code, kTextEncUTF8);
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        TextEnc_Exit();
        ASSERT_EQ(TextEnc_Init(), kLibNoErr);
    }
    done = true;
    reader.join();
}

TEST_F(TextEncodingTest, MacRomanReverseTableRoundTrips) {
    for (int b = 0x80; b < 256; ++b) {
        const std::uint16_t u = TextEnc_MacToUnicode(static_cast<std::uint8_t>(b));
        EXPECT_EQ(TextEnc_UnicodeToMac(u), b) << b;
    }
    EXPECT_EQ(TextEnc_UnicodeToMac(0x00E9), 0x8E);
    EXPECT_EQ(TextEnc_UnicodeToMac(0x4E00), kTextEncDefaultChar);
    EXPECT_EQ(TextEnc_UnicodeToMac('A'), 'A');
}

struct CharsetNameCase {
    const char* label;
    const char* name;
    std::uint32_t code;
    const char* display;
};

class CharsetNames : public TextEncodingTest,
                     public ::testing::WithParamInterface<CharsetNameCase> {};

TEST_P(CharsetNames, FoundIgnoringCaseAndDashes) {
    const CharsetNameCase& c = GetParam();
    const CharsetInfo* info = TextEnc_FindCharset(c.name);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(info->code, c.code);
    EXPECT_STREQ(info->name, c.display);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CharsetNames,
    ::testing::Values(CharsetNameCase{"LatinDash1", "latin-1", kTextEncISOLatin1, "ISO-8859-1"},
                      CharsetNameCase{"Utf8", "utf-8", kTextEncUTF8, "UTF-8"},
                      CharsetNameCase{"Iso88591", "iso-8859-1", kTextEncISOLatin1, "ISO-8859-1"},
                      CharsetNameCase{"MsAnsi", "ms_ansi", kTextEncWindows1252, "Windows-1252"},
                      CharsetNameCase{"MacRoman", "macroman", kTextEncMacRoman, "MacRoman"},
                      CharsetNameCase{"UsAscii", "US-ASCII", kTextEncASCII, "Unknown"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TextEncodingTest, UnknownCharsetIsNone) {
    EXPECT_EQ(TextEnc_FindCharset("koi8-r"), nullptr);
    EXPECT_EQ(TextEnc_FindCharset(nullptr), nullptr);
}

struct BomCase {
    const char* name;
    Bytes bytes;
    const char* encoding; // null: none
    std::uint32_t code;
    std::uint32_t marker;
};

class ByteOrderMarks : public TextEncodingTest, public ::testing::WithParamInterface<BomCase> {};

TEST_P(ByteOrderMarks, Detected) {
    const BomCase& c = GetParam();
    Handle h = MakeHandle(c.bytes);
    std::uint32_t code = 1;
    std::uint32_t marker = 1;
    const char* name = TextEnc_DetectBOM(h, &code, &marker);
    if (c.encoding == nullptr) {
        EXPECT_EQ(name, nullptr);
    } else {
        EXPECT_STREQ(name, c.encoding);
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(marker, c.marker);
    Handle_Dispose(h);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, ByteOrderMarks,
    ::testing::Values(
        BomCase{"Utf8", {0xEF, 0xBB, 0xBF, 'a'}, "UTF-8", kTextEncUTF8, kBOMUTF8},
        BomCase{"Utf32LittleBeforeUtf16", {0xFF, 0xFE, 0, 0}, "UTF-32", kTextEncUTF32, kBOMUTF32LE},
        BomCase{"Utf16Little", {0xFF, 0xFE, 0x41, 0}, "UTF-16", kTextEncUTF16, kBOMUTF16LE},
        BomCase{"Utf16Big", {0xFE, 0xFF, 0, 0x41}, "UTF-16", kTextEncUTF16, kBOMUTF16BE},
        BomCase{"Utf32Big", {0, 0, 0xFE, 0xFF}, "UTF-32", kTextEncUTF32, kBOMUTF32BE},
        BomCase{"Utf32MixedA", {0, 0, 0xFF, 0xFE}, "UTF-32", kTextEncUTF32, kBOMUTF32MixedA},
        BomCase{"Utf32MixedB", {0xFE, 0xFF, 0, 0}, "UTF-32", kTextEncUTF32, kBOMUTF32MixedB},
        BomCase{"AngleUtf16Big", {0, '<', 0, '?'}, "UTF-16", kTextEncUTF16, kBOMUTF16BE},
        BomCase{"AngleUtf16Little", {'<', 0, '?', 0}, "UTF-16", kTextEncUTF16, kBOMUTF16LE},
        BomCase{"AngleUtf32Little", {'<', 0, 0, 0}, "UTF-32", kTextEncUTF32, kBOMUTF32LE},
        BomCase{"AngleUtf32Big", {0, 0, 0, '<'}, "UTF-32", kTextEncUTF32, kBOMUTF32BE},
        BomCase{"TooShortForUtf8", {0xEF, 0xBB}, nullptr, kTextEncUndetermined, 0},
        BomCase{"Plain", {'a', 'b', 'c', 'd'}, nullptr, kTextEncUndetermined, 0},
        BomCase{"Empty", {}, nullptr, kTextEncUndetermined, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DetectCase {
    const char* name;
    std::string text;
    std::uint32_t code;
    const char* detected;
    std::uint32_t confidence;
};

class Detection : public TextEncodingTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(Detection, CodeNameAndConfidence) {
    const DetectCase& c = GetParam();
    Handle h = MakeHandle(BytesOf(c.text));
    char name[256] = "x";
    std::uint32_t confidence = 99;
    EXPECT_EQ(TextEnc_Detect(h, name, &confidence, nullptr), c.code);
    EXPECT_STREQ(name, c.detected);
    EXPECT_EQ(confidence, c.confidence);
    Handle_Dispose(h);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Detection,
    ::testing::Values(
        DetectCase{"Empty", "", kTextEncASCII, "US-ASCII", 0},
        DetectCase{"PureAscii", "hello world", kTextEncASCII, "US-ASCII", 0},
        DetectCase{"MacOnlyByte", "ab\x8D", kTextEncMacRoman, "MacRoman", 2},
        DetectCase{"ByteInAllSets", "caf\xE9", kTextEncUndetermined, "Unknown", 2},
        DetectCase{"ZeroAndHighBytes", std::string("a\0\xE9", 3), kTextEncUndetermined, "Unknown",
                   2},
        DetectCase{"DeclaredIsoWithHighByte", "<?xml Encoding = \"iso-8859-1\"?>\n\xE9",
                   kTextEncISOLatin1, "ISO-8859-1", 2},
        DetectCase{"DeclaredUtf8", "<?xml encoding='UTF-8'?>", kTextEncUTF8, "UTF-8", 3},
        DetectCase{"DeclaredUnknownName", "encoding=KOI8-R\n\xE9", kTextEncUndetermined, "Unknown",
                   2},
        DetectCase{"Utf8Mark", "\xEF\xBB\xBFtext", kTextEncUTF8, "UTF-8", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEncodingTest, DeclarationWithoutConfidenceKeepsDeclaredCode) {
    Handle h = MakeHandle(BytesOf("<?xml version=\"1.0\" ENCODING=\"iso-8859-1\"?>"));
    char name[256];
    EXPECT_EQ(TextEnc_Detect(h, name, nullptr, nullptr), kTextEncISOLatin1);
    EXPECT_STREQ(name, "ISO-8859-1");
    Handle_Dispose(h);
    h = MakeHandle(BytesOf("encoding=koi8-r"));
    EXPECT_EQ(TextEnc_Detect(h, name, nullptr, nullptr), kTextEncUndetermined);
    EXPECT_STREQ(name, "KOI8-R");
    Handle_Dispose(h);
}

TEST_F(TextEncodingTest, EntitiesByNameWithCaseRetries) {
    EXPECT_EQ(TextEnc_EntityToMac("&eacute;"), 0x8E);
    EXPECT_EQ(TextEnc_EntityToUnicode("&eacute;"), 0x00E9);
    EXPECT_EQ(TextEnc_EntityToMac("&EACUTE;"), 0x8E);
    EXPECT_EQ(TextEnc_EntityToMac("&Eacute;"), 0x83);
    EXPECT_EQ(TextEnc_EntityToUnicode("&Eacute;"), 0x00C9);
    EXPECT_EQ(TextEnc_EntityToMac("&euro;"), 0xDB);
    EXPECT_EQ(TextEnc_EntityToMac("&curren;"), kTextEncDefaultChar);
    EXPECT_EQ(TextEnc_EntityToUnicode("&amp;"), '&');
    EXPECT_EQ(TextEnc_EntityToMac("&nosuch;"), 0);
    EXPECT_EQ(TextEnc_EntityToUnicode("&nosuch;"), 0);
}

// Conversion to UTF-16 in host order, always led by the unit 0xFEFF.
struct ToUtf16Case {
    const char* name;
    Bytes input;
    const char* charset;
    OSStatus status;
    Units output;
};

class ToUtf16 : public TextEncodingTest, public ::testing::WithParamInterface<ToUtf16Case> {};

TEST_P(ToUtf16, Converts) {
    const ToUtf16Case& c = GetParam();
    Handle h = MakeHandle(c.input);
    EXPECT_EQ(TextEnc_ToUTF16(h, c.charset), c.status);
    if (c.status == kLibNoErr) {
        EXPECT_EQ(UnitsOf(h), c.output);
    } else {
        EXPECT_EQ(Handle_GetSize(h), static_cast<std::int32_t>(c.input.size()));
    }
    Handle_Dispose(h);
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, ToUtf16,
    ::testing::Values(
        ToUtf16Case{"DetectedAscii", {'a', 'b'}, nullptr, kLibNoErr, {0xFEFF, 'a', 'b'}},
        ToUtf16Case{"NamedAscii", {'a'}, "US-ASCII", kLibNoErr, {0xFEFF, 'a'}},
        ToUtf16Case{"NamedMacRoman", {'c', 0x8E}, "MacRoman", kLibNoErr, {0xFEFF, 'c', 0xE9}},
        ToUtf16Case{"DetectedMacRoman", {'x', 0x8D}, nullptr, kLibNoErr, {0xFEFF, 'x', 0xE7}},
        ToUtf16Case{"NamedWindows", {0x80, 'a'}, "Windows-1252", kLibNoErr, {0xFEFF, 0x20AC, 'a'}},
        ToUtf16Case{"NamedLatin1", {0xE9}, "latin1", kLibNoErr, {0xFEFF, 0xE9}},
        ToUtf16Case{"Utf8Marked",
                    {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9},
                    nullptr,
                    kLibNoErr,
                    {0xFEFF, 'a', 0xE9}},
        ToUtf16Case{"Utf8Named", {0xC3, 0xA9}, "UTF-8", kLibNoErr, {0xFEFF, 0xE9}},
        ToUtf16Case{
            "Utf8Declared",
            {'e', 'n', 'c', 'o', 'd', 'i', 'n', 'g', '=', 'u', 't', 'f', '-', '8', ' ', 0xC3, 0xA9},
            nullptr,
            kLibNoErr,
            {0xFEFF, 'e', 'n', 'c', 'o', 'd', 'i', 'n', 'g', '=', 'u', 't', 'f', '-', '8', ' ',
             0xE9}},
        ToUtf16Case{"Utf16Big", {0xFE, 0xFF, 0x00, 0x41}, nullptr, kLibNoErr, {0xFEFF, 'A'}},
        ToUtf16Case{"Utf16Little", {0xFF, 0xFE, 0x41, 0x00}, nullptr, kLibNoErr, {0xFEFF, 'A'}},
        ToUtf16Case{"Utf32Big",
                    {0, 0, 0xFE, 0xFF, 0, 0x01, 0xF6, 0x00},
                    nullptr,
                    kLibNoErr,
                    {0xFEFF, 0xD83D, 0xDE00}},
        ToUtf16Case{
            "Utf32Little", {0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}, nullptr, kLibNoErr, {0xFEFF, 'A'}},
        ToUtf16Case{
            "Utf32MixedB", {0xFE, 0xFF, 0, 0, 0, 0x41, 0, 0}, nullptr, kLibNoErr, {0xFEFF, 'A'}},
        ToUtf16Case{"UnknownName", {'a'}, "koi8-r", kLibErrBadTextEncoding, {}},
        ToUtf16Case{"Undetermined", {0xE9}, nullptr, kLibErrBadTextEncoding, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEncodingTest, ToUtf16RefusesLockedHandle) {
    Handle h = MakeHandle(BytesOf("abc"));
    Handle_SetLock(h, true);
    EXPECT_EQ(TextEnc_ToUTF16(h, nullptr), kLibErrBadState);
    Handle_SetLock(h, false);
    EXPECT_EQ(Handle_GetSize(h), 3);
    Handle_Dispose(h);
}

TEST_F(TextEncodingTest, MarksAddedOnceAndRemoved) {
    Handle h = MakeHandle({'a', 0});
    EXPECT_EQ(TextEnc_RemoveUTF16BOM(h), kLibErrBadTextEncoding);
    EXPECT_EQ(TextEnc_AddUTF16BOM(h), kLibNoErr);
    EXPECT_EQ(TextEnc_AddUTF16BOM(h), kLibErrBadState);
    EXPECT_TRUE(TextEnc_IsNative(h));
    char name[256];
    EXPECT_TRUE(TextEnc_HasBOM(h, name));
    EXPECT_STREQ(name, "UTF-16");
    EXPECT_EQ(TextEnc_RemoveUTF16BOM(h), kLibNoErr);
    EXPECT_EQ(Handle_GetSize(h), 2);
    EXPECT_FALSE(TextEnc_HasBOM(h, name));
    EXPECT_STREQ(name, "");
    Handle_Dispose(h);
}

TEST_F(TextEncodingTest, ByteOrderOfForeignUtf16IsNotNative) {
    const bool littleHost = kBOMUTF16Native == kBOMUTF16LE;
    Handle big = MakeHandle({0xFE, 0xFF, 0, 'a'});
    EXPECT_TRUE(TextEnc_IsUTF16BE(big));
    EXPECT_EQ(TextEnc_IsNative(big), !littleHost);
    Handle_Dispose(big);
}

struct MacRomanCase {
    const char* name;
    std::string input;
    const char* charset;
    OSStatus status;
    std::string output;
};

class ToMacRoman : public TextEncodingTest, public ::testing::WithParamInterface<MacRomanCase> {};

TEST_P(ToMacRoman, ConvertsTextAndHandleAlike) {
    const MacRomanCase& c = GetParam();
    std::string text = c.input;
    EXPECT_EQ(TextEnc_CStringToMacRoman(text.data(), 255, c.charset), c.status);
    EXPECT_EQ(text, c.output);
    Handle h = MakeHandle(BytesOf(c.input));
    EXPECT_EQ(TextEnc_HandleToMacRoman(h, c.charset), c.status);
    EXPECT_EQ(std::string(*h, static_cast<std::size_t>(Handle_GetSize(h))), c.output);
    Handle_Dispose(h);
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, ToMacRoman,
    ::testing::Values(
        MacRomanCase{"Latin1", "caf\xE9", "ISO-8859-1", kLibNoErr, "caf\x8E"},
        MacRomanCase{"Windows", "\x80\x93", "cp1252", kLibNoErr, "\xDB\xD2"},
        MacRomanCase{"NoMacCodeBecomesDefault", "a\xA4", "latin1", kLibNoErr, "a\x1A"},
        MacRomanCase{"AsciiUnchanged", "abc", "ASCII", kLibNoErr, "abc"},
        MacRomanCase{"Utf8Refused", "caf\xC3\xA9", "UTF-8", kLibErrBadTextEncoding, "caf\xC3\xA9"},
        MacRomanCase{"UnknownRefused", "abc", "koi8-r", kLibErrBadTextEncoding, "abc"},
        MacRomanCase{"DetectedMacStays", "x\x8D", nullptr, kLibNoErr, "x\x8D"},
        MacRomanCase{"DetectedUndeterminedRefused", "x\xE9", nullptr, kLibErrBadTextEncoding,
                     "x\xE9"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
