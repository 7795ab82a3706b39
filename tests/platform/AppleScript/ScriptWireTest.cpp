#include "AppleScript/ScriptWire.h"
#include "AppleScript/ScriptErrors.h"

#include <gtest/gtest.h>

namespace {

using D = NSAppleEventDescriptor;

D sample() {
    D record = D::recordDescriptor();
    record.setDescriptor(D::descriptorWithString("Line \"In\" \\ 2"), FourCharCodeOf("dnam"));
    record.setDescriptor(D::descriptorWithDouble(-0.25), FourCharCodeOf("levl"));
    D list = D::listDescriptor();
    list.insertDescriptor(record, 0);
    list.insertDescriptor(D::descriptorWithInt32(-7), 0);
    list.insertDescriptor(D::descriptorWithBoolean(true), 0);
    list.insertDescriptor(D::descriptorWithEnumCode(FourCharCodeOf("mp3 ")), 0);
    list.insertDescriptor(D::descriptorWithTypeCode(FourCharCodeOf("utxt")), 0);
    list.insertDescriptor(D(), 0);
    list.insertDescriptor(D::listDescriptor(), 0);
    return list;
}

TEST(ScriptWireTest, MessagesSurviveTheRoundTrip) {
    ScriptRequest set;
    set.kind = ScriptRequest::Kind::Set;
    set.timeoutMilliseconds = 120000;
    set.property = FourCharCodeOf("csrc");
    set.value = sample();
    std::optional<ScriptRequest> back = ScriptDecodeRequest(ScriptEncodeRequest(set));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, set.kind);
    EXPECT_EQ(back->timeoutMilliseconds, 120000u);
    EXPECT_EQ(back->property, set.property);
    EXPECT_EQ(back->value, set.value);

    ScriptRequest command;
    command.kind = ScriptRequest::Kind::Command;
    command.eventClass = FourCharCodeOf("SRec");
    command.eventID = FourCharCodeOf("stop");
    back = ScriptDecodeRequest(ScriptEncodeRequest(command));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->eventID, command.eventID);
    EXPECT_FALSE(back->value); // no direct parameter stays none, not "no value"

    ScriptReply reply = ScriptReply::failure(errAENoSuchObject, "Can't get x.");
    std::optional<ScriptReply> replyBack = ScriptDecodeReply(ScriptEncodeReply(reply));
    ASSERT_TRUE(replyBack);
    EXPECT_EQ(replyBack->error, errAENoSuchObject);
    EXPECT_EQ(replyBack->message, "Can't get x.");

    ScriptVocabulary v;
    v.properties = {{"unique id", FourCharCodeOf("duid")}};
    v.commands = {{"start recording", FourCharCodeOf("SRec"), FourCharCodeOf("rcrd")}};
    v.enumerators = {{"AACB", FourCharCodeOf("aacb")}};
    std::optional<ScriptVocabulary> vBack = ScriptDecodeVocabulary(ScriptEncodeVocabulary(v));
    ASSERT_TRUE(vBack);
    EXPECT_EQ(vBack->commandNamed("start recording")->eventID, FourCharCodeOf("rcrd"));
    EXPECT_EQ(vBack->enumeratorNamed("aacb")->code, FourCharCodeOf("aacb"));
}

TEST(ScriptWireTest, EveryCutOfAMessageIsRefused) {
    ScriptRequest set;
    set.kind = ScriptRequest::Kind::Set;
    set.value = sample();
    ScriptBytes whole = ScriptEncodeRequest(set);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        EXPECT_FALSE(ScriptDecodeRequest(ScriptBytes(whole.begin(), whole.begin() + long(n))))
            << "cut at " << n;
    }
    whole.push_back(0);
    EXPECT_FALSE(ScriptDecodeRequest(whole)); // a byte too many
}

ScriptBytes setRequestWith(const ScriptBytes& descriptor) {
    ScriptBytes b = {1, 3, 0, 0, 0, 0, 'c', 's', 'r', 'c'};
    for (std::uint8_t byte : descriptor) {
        b.push_back(byte);
    }
    return b;
}

struct DamagedCase {
    const char* name;
    ScriptBytes bytes;
};

class DamagedMessageTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedMessageTest, IsRefused) {
    EXPECT_FALSE(ScriptDecodeRequest(GetParam().bytes));
    EXPECT_FALSE(ScriptDecodeReply(GetParam().bytes));
    EXPECT_FALSE(ScriptDecodeVocabulary(GetParam().bytes));
}

ScriptBytes deepList(int depth) {
    ScriptBytes b;
    for (int i = 0; i < depth; ++i) {
        b.insert(b.end(), {'l', 'i', 's', 't', 0, 0, 0, 1});
    }
    b.insert(b.end(), {'n', 'u', 'l', 'l'});
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMessageTest,
    ::testing::Values(
        DamagedCase{"Empty", {}}, DamagedCase{"WrongVersion", {2, 1, 0, 0, 0, 0}},
        DamagedCase{"UnknownKind", {1, 9, 0, 0, 0, 0}},
        DamagedCase{"HugeListCount", setRequestWith({'l', 'i', 's', 't', 0xFF, 0xFF, 0xFF, 0xFF})},
        DamagedCase{"HugeTextLength",
                    setRequestWith({'u', 't', 'x', 't', 0x7F, 0xFF, 0xFF, 0xFF, 'a'})},
        DamagedCase{"TooDeep", setRequestWith(deepList(kMaxDescriptorDepth + 2))},
        DamagedCase{"BooleanNotZeroOrOne", setRequestWith({'b', 'o', 'o', 'l', 2})},
        DamagedCase{"UnknownType", setRequestWith({'o', 'b', 'j', ' ', 0, 0, 0, 0})},
        DamagedCase{"KeyGivenTwice",
                    setRequestWith({'r', 'e', 'c', 'o', 0,   0,   0,   2,   'd', 'n', 'a', 'm',
                                    'n', 'u', 'l', 'l', 'd', 'n', 'a', 'm', 'n', 'u', 'l', 'l'})},
        DamagedCase{"HugeVocabulary", {1, 0x82, 0x7F, 0xFF, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptWireTest, NestingUpToTheLimitIsRead) {
    EXPECT_TRUE(ScriptDecodeRequest(setRequestWith(deepList(kMaxDescriptorDepth))));
}

// A record of n distinct keys, each holding no value: the largest key count a message allows.
ScriptBytes wideRecord(std::uint32_t n) {
    ScriptBytes b = {'r',
                     'e',
                     'c',
                     'o',
                     std::uint8_t(n >> 24),
                     std::uint8_t(n >> 16),
                     std::uint8_t(n >> 8),
                     std::uint8_t(n)};
    for (std::uint32_t key = 0; key < n; ++key) {
        b.insert(b.end(), {std::uint8_t(key >> 24), std::uint8_t(key >> 16), std::uint8_t(key >> 8),
                           std::uint8_t(key), 'n', 'u', 'l', 'l'});
    }
    return setRequestWith(b);
}

TEST(ScriptWireTest, AWideRecordKeepsEveryKeyInOrder) {
    constexpr std::uint32_t n = (kMaxScriptMessage - 64) / 8;
    std::optional<ScriptRequest> request = ScriptDecodeRequest(wideRecord(n));
    ASSERT_TRUE(request);
    ASSERT_EQ(request->value->numberOfItems(), n);
    EXPECT_EQ(request->value->keywordForDescriptorAtIndex(1), 0u);
    EXPECT_EQ(request->value->keywordForDescriptorAtIndex(n), n - 1);
}

TEST(ScriptWireTest, AStopEndsADecodeInProgress) {
    std::atomic<bool> stop{true};
    EXPECT_FALSE(ScriptDecodeRequest(wideRecord(1000), &stop));
    stop = false;
    EXPECT_TRUE(ScriptDecodeRequest(wideRecord(1000), &stop));
}

} // namespace
