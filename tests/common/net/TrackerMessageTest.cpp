#include "net/TrackerMessage.h"
#include "core/Compression.h"
#include "core/Memory.h"
#include "core/RecordText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Handle Text(const std::string& text) {
    return Handle_FromData(text.data(), std::int32_t(text.size()));
}
std::string Of(Handle h) {
    return std::string(*h, std::size_t(Handle_GetSize(h)));
}

std::string Decode(const std::string& bytes, ZHandleRecord* inflate, OSStatus* status) {
    Handle text = nullptr;
    *status = Tracker_DecodeBlock(reinterpret_cast<const UInt8*>(bytes.data()),
                                  UInt32(bytes.size()), inflate, &text);
    std::string out = text != nullptr ? Of(text) : "";
    Handle_Dispose(text);
    return out;
}

TEST(TrackerMessage, DatagramIsOneZlibStreamOrPlainText) {
    Handle h = Text("TOLVAK PING HOSTID=5");
    ASSERT_EQ(Tracker_EncodeDatagram(h, 2048), kLibNoErr);
    std::string wire = Of(h);
    EXPECT_NE(wire.rfind("TOLVAK", 0), 0u);
    OSStatus status = 0;
    EXPECT_EQ(Decode(wire, nullptr, &status), "TOLVAK PING HOSTID=5");
    EXPECT_EQ(status, kLibNoErr);
    EXPECT_EQ(Decode(std::string("TOLVAK A\0B", 10), nullptr, &status), "TOLVAK A B");
    EXPECT_EQ(status, kLibNoErr);
    Decode("TOLVA", nullptr, &status); // five bytes or fewer are never plain text
    EXPECT_NE(status, kLibNoErr);
    Decode("garbage that is no zlib stream", nullptr, &status);
    EXPECT_NE(status, kLibNoErr);
    Handle_Dispose(h);
}

TEST(TrackerMessage, DatagramLargerThanItsBlockIsRefused) {
    std::string noisy;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noisy += char('!' + (seed >> 16) % 90);
    }
    Handle h = Text(noisy);
    EXPECT_EQ(Tracker_EncodeDatagram(h, 2048), kLibErrBadArgument);
    EXPECT_EQ(Of(h), noisy); // unchanged
    Handle_Dispose(h);
}

TEST(TrackerMessage, StreamFramesShareOneCompressorEachWay) {
    ZHandleRecord deflate{};
    ZHandleRecord inflate{};
    for (const char* message : {"HELLO $KIND=studio ", "PING HOSTID=9 ", "PING HOSTID=9 "}) {
        Handle h = Text(message);
        ASSERT_EQ(Tracker_EncodeStreamFrame(h, &deflate), kLibNoErr);
        std::string frame = Of(h);
        ASSERT_GE(frame.size(), 2u);
        EXPECT_EQ((UInt32(UInt8(frame[0])) << 8 | UInt8(frame[1])), frame.size() - 2);
        OSStatus status = 0;
        EXPECT_EQ(Decode(frame, &inflate, &status), message);
        EXPECT_EQ(status, kLibNoErr);
        Handle_Dispose(h);
    }
    Handle_EndZStream(&deflate);
    Handle_EndZStream(&inflate);
}

TEST(TrackerMessage, StreamFrameWhosePrefixLiesIsRefused) {
    ZHandleRecord inflate{};
    OSStatus status = 0;
    Decode(std::string("\x10\x00"
                       "abc",
                       5),
           &inflate, &status);
    EXPECT_EQ(status, kLibErrBadState);
    Decode(std::string("\x00", 1), &inflate, &status);
    EXPECT_EQ(status, kLibErrBadState);
    Handle_EndZStream(&inflate);
}

TEST(TrackerMessage, FrameLengthIsPrefixPlusLengthCutToCapacity) {
    struct Case {
        std::string bytes;
        UInt32 capacity;
        SInt32 length;
    };
    for (const Case& c : {Case{"\x00", 4096, -1}, Case{std::string("\x00\x05", 2), 4096, 7},
                          Case{"\x13\x88", 4096, 4096}, Case{"\xFF\xFF", 4096, 4096}}) {
        std::vector<UInt8> storage(sizeof(NetStreamBlock) + c.capacity);
        auto* block = reinterpret_cast<NetStreamBlock*>(storage.data());
        block->capacity = c.capacity;
        block->length = UInt32(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), NetBlock_Data(block));
        EXPECT_EQ(Tracker_FrameLength(nullptr, block, false), c.length);
    }
}

TEST(TrackerMessage, MessagesComeOneLineAtATime) {
    Handle text = Text("TOLVAK RESULT PING\r\n   \nTOLVAK MESSAGE $TARGET=3\n");
    std::vector<std::string> firstKeys;
    Record* record = nullptr;
    while (Tracker_NextMessage(text, &record) == kLibNoErr && record != nullptr) {
        const char* key = nullptr;
        Record_GetIndexed(record, 1, &key, nullptr);
        firstKeys.push_back(key != nullptr ? key : "");
        Record_Dispose(record);
    }
    EXPECT_EQ(firstKeys, (std::vector<std::string>{"RESULT", "MESSAGE"}));
    Handle_Dispose(text);
}

TEST(TrackerMessage, DollarKeysAreKeptOrDroppedAsAClass) {
    Record* record = Record_FromCString(kRecordExtended,
                                        "TOLVAK RESULT VERSION $PRODUCT='A B' HOSTID=3 $VERSION=2");
    ASSERT_NE(record, nullptr);
    Record* copy = Record_Copy(record);
    Tracker_KeepDollarKeys(record);
    Handle kept = Record_ToHandle(record);
    EXPECT_EQ(Of(kept), "$PRODUCT=\"A B\" $VERSION=2 ");
    Tracker_DropDollarKeys(copy);
    Handle dropped = Record_ToHandle(copy);
    EXPECT_EQ(Of(dropped), "TOLVAK RESULT VERSION HOSTID=3 ");
    Handle_Dispose(kept);
    Handle_Dispose(dropped);
    Record_Dispose(record);
    Record_Dispose(copy);
}

struct TimeCase {
    const char* name;
    const char* text;
    bool inward;
    const char* expected;
};

class ConvertTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ConvertTimes, ShiftsAndRoundsTimeValuesInPlace) {
    Record* record = Record_FromCString(kRecordExtended, GetParam().text);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(Tracker_ConvertTimes(record, GetParam().inward, 110), kLibNoErr);
    Handle out = Record_ToHandle(record);
    EXPECT_EQ(Of(out), GetParam().expected);
    Handle_Dispose(out);
    Record_Dispose(record);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConvertTimes,
    ::testing::Values(
        TimeCase{"OutwardRounded", "A=1 $TIME=1000000 B=2", false, "A=1 $TIME=999900 B=2 "},
        TimeCase{"OutwardExact", "$TIME<1000000", false, "$TIME<=999890 "},
        TimeCase{"InwardSubKey", "$TIME$END=1000000", true, "$TIME$END=1000140 "},
        TimeCase{"ZeroUnchanged", "$TIME=0", false, "$TIME=0 "},
        TimeCase{"TextUnchanged", "$TIME=soon $TIMEX=5", false, "$TIME=soon $TIMEX=5 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackerMessage, NumbersListsAndFoldedNames) {
    Record* record = Record_Create(kRecordExtended);
    ASSERT_EQ(Tracker_AppendNumber(record, "COUNT", 100), kLibNoErr);
    ASSERT_EQ(Tracker_PrependNumber(record, "HOSTID", 7), kLibNoErr);
    EXPECT_EQ(Tracker_GetNumber(record, "HOSTID"), 7u);
    EXPECT_EQ(Tracker_GetNumber(record, "ABSENT"), 0u);
    Handle list = nullptr;
    Record* second = Record_Create(kRecordExtended);
    ASSERT_EQ(Tracker_ListAppend(&list, record), kLibNoErr);
    ASSERT_EQ(Tracker_ListAppend(&list, second), kLibNoErr);
    EXPECT_EQ(Tracker_ListPop(&list), record);
    EXPECT_EQ(Tracker_ListPop(&list), second);
    EXPECT_EQ(Tracker_ListPop(&list), nullptr);
    char folded[256];
    Tracker_FoldName(folded, "Sonarel Pro 1.1.3");
    EXPECT_STREQ(folded, "SONAREL_PRO_1_1_3");
    Record_Dispose(record);
    Record_Dispose(second);
}

} // namespace
