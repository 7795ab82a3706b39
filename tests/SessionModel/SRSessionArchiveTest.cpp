#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionFileKind.h"

#include "Foundation/KeyedArchiver.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/UserDefaults.h"
#include "SessionTestSupport.h"
#include "Utils/SRUtils.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

using Foundation::Bytes;
using Foundation::Date;
using Foundation::Error;
using Foundation::Value;
using sessiontest::bytesOf;
using sessiontest::withObject;
using sessiontest::withoutKey;
using sessiontest::withValue;

namespace {

// The keys of a session archive in the order they are written.
const std::vector<std::string> kArchiveKeys = {"FormatVersion",
                                               "SessionID",
                                               "Enabled",
                                               "IncludeAppName",
                                               "IncludePrefix",
                                               "OpenFile",
                                               "RecordFromMacAudio",
                                               "RecordFromMicAudio",
                                               "Description",
                                               "Prefix",
                                               "SuffixType",
                                               "SavePath",
                                               "FileFormat",
                                               "Bookmarkable",
                                               "InputDeviceName",
                                               "InputDeviceUID",
                                               "InputDeviceSourceID",
                                               "PreProcTime",
                                               "PreProcessor",
                                               "PostProcessor",
                                               "PreProcQuitOnStop",
                                               "PreProcApp",
                                               "PostProcApp",
                                               "EQEnabled",
                                               "ManualEQ",
                                               "SelectedEQ",
                                               "iCalScheduledStartDate",
                                               "iCalScheduledEndDate",
                                               "iCalRecurrence",
                                               "iCalExcludedDates",
                                               "CreatorType",
                                               "Gain",
                                               "TrimLevel",
                                               "TrimMethod",
                                               "EventID",
                                               "SpecifyFileName",
                                               "OpenWithApp",
                                               "SaveLocation",
                                               "Playlist",
                                               "RemoveFile",
                                               "AddToPlayList",
                                               "RadioSharkStationFM",
                                               "RadioSharkStationAM",
                                               "RadioSharkBand",
                                               "AIFFSettings",
                                               "MOVSettings",
                                               "MPEG4Settings",
                                               "Cookie",
                                               "AudioData"};

class SessionArchive : public ::testing::Test {
protected:
    // Every archived field away from its default.
    static std::shared_ptr<SRSession> filledSession() {
        auto s = std::make_shared<SRSession>();
        s->setSessionID(1000000);
        s->setEnabled(true);
        s->setAppNameEnabled(false);
        s->setPrefixEnabled(false);
        s->setOpenFileEnabled(false);
        s->setRecFromMacAudio(false);
        s->setRecFromMicAudio(true);
        s->setDesc(std::string("Morning show"));
        s->setPrefix(std::string("show_"));
        s->setFileSuffixType(std::string("DATE AND TIME"));
        s->setSaveFilePath(std::string("/music/shows"));
        s->setFileFormat(std::string("mpeg4"));
        s->setBookmarkable(true);
        s->setInputDeviceName(std::string("USB Radio"));
        s->setInputDeviceUID(std::string("usb:radio:1"));
        s->setInputDeviceSourceID(0x696E7470);
        s->setPreProcessTime(90);
        s->setPreProcessor(std::string("http://example.org/start"));
        s->setPostProcessor(std::string("tell application \"Player\" to play"));
        s->setQuitPreProcOnStop(true);
        s->setPreProcessorApp(std::string("org.example.pre"));
        s->setPostProcessorApp(std::string("org.example.post"));
        s->setEQEnabled(true);
        s->setManualEQ(std::vector<float>{1, -2, 3.5f, -4, 5, -4.5f, 2, -3, 4, -5});
        s->setEQ(std::string("Rock"));
        s->setScheduledDate(Date(86400));
        s->setScheduledEndDate(Date(90000));
        s->setRecurrence(std::string("FREQ=WEEKLY;BYDAY=MO"));
        s->setExcludedDates(
            std::make_shared<SRSession::DateList>(SRSession::DateList{Date(172800), Date(259200)}));
        s->setCreatorType(0xA96D7033); // a code with its high bit set
        s->setGain(33.25f);
        s->setTrimLevel(0.405f);
        s->setTrimMethod(2);
        s->setEventID(std::string("EVENT-1"));
        s->setSpecifyFileName(false);
        s->setOpenWithApp(std::string("org.example.player"));
        s->setSaveLocation(std::string("library"));
        s->setPlaylist(std::string("Shows"));
        s->setRemoveFile(true);
        s->setAddToPlaylist(true);
        s->setStation(101.5f);
        s->setBand(2);
        s->setStation(1000.0f);
        s->setAudioSettings(sessiontest::handleWith({1, 2, 3}), "aiff");
        s->setAudioSettings(sessiontest::handleWith({4, 5}), "mov");
        s->setAudioSettings(sessiontest::handleWith({6}), "mpeg4");
        s->setCookie(sessiontest::handleWith({7, 8, 9, 10}));
        s->setAudioSettings(AudioSettings{0x2E6D7033, 1, 16, 48000u << 16, 320, 2, 1});
        return s;
    }

    static std::shared_ptr<SRSession> read(const Bytes& bytes, Error* error = nullptr) {
        return SRSession::sessionWithData(bytes, error);
    }

    TempHome home;
};

TEST_F(SessionArchive, EveryArchivedFieldSurvivesARoundTrip) {
    auto s = filledSession();
    auto r = read(s->data());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sessionID(), 1000000u);
    EXPECT_TRUE(r->enabled());
    EXPECT_FALSE(r->appNameEnabled());
    EXPECT_FALSE(r->prefixEnabled());
    EXPECT_FALSE(r->openFileEnabled());
    EXPECT_FALSE(r->recFromMacAudio());
    EXPECT_TRUE(r->recFromMicAudio());
    EXPECT_EQ(r->sessionDesc(), "Morning show");
    EXPECT_EQ(r->prefix(), "show_");
    EXPECT_EQ(r->fileSuffixType(), "DATE AND TIME");
    EXPECT_EQ(r->saveFilePath(), "/music/shows");
    EXPECT_EQ(r->fileFormat(), "mpeg4");
    EXPECT_TRUE(r->bookmarkable());
    EXPECT_EQ(r->inputDeviceName(), "USB Radio");
    EXPECT_EQ(r->inputDeviceUID(), "usb:radio:1");
    EXPECT_EQ(r->inputDeviceSourceID(), 0x696E7470u);
    EXPECT_EQ(r->preProcessTime(), 90u);
    EXPECT_EQ(r->preProcessor(), "http://example.org/start");
    EXPECT_EQ(r->postProcessor(), "tell application \"Player\" to play");
    EXPECT_TRUE(r->quitPreProcOnStop());
    EXPECT_EQ(r->preProcessorApp(), "org.example.pre");
    EXPECT_EQ(r->postProcessorApp(), "org.example.post");
    EXPECT_TRUE(r->eqEnabled());
    EXPECT_EQ(r->manualEQ(), s->manualEQ());
    EXPECT_EQ(r->eq(), "Rock");
    EXPECT_EQ(r->scheduledDate(), Date(86400));
    EXPECT_EQ(r->scheduledEndDate(), Date(90000));
    EXPECT_EQ(r->recurrence(), "FREQ=WEEKLY;BYDAY=MO");
    ASSERT_TRUE(r->excludedDates());
    EXPECT_EQ(*r->excludedDates(), *s->excludedDates());
    EXPECT_EQ(r->creatorType(), 0xA96D7033u);
    EXPECT_EQ(r->gain(), 33.25f);
    EXPECT_EQ(r->trimLevel(), 0.405f);
    EXPECT_EQ(r->trimMethod(), 2u);
    EXPECT_EQ(r->eventID(), "EVENT-1");
    EXPECT_FALSE(r->specifyFileName());
    EXPECT_EQ(r->openWithApp(), "org.example.player");
    EXPECT_EQ(r->saveLocation(), "library");
    EXPECT_EQ(r->playlist(), "Shows");
    EXPECT_TRUE(r->removeFile());
    EXPECT_TRUE(r->addToPlaylist());
    EXPECT_EQ(r->band(), 2u);
    EXPECT_EQ(r->station(), 1000.0f);
    EXPECT_EQ(bytesOf(r->audioSettingsForFormat("aiff")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(bytesOf(r->audioSettingsForFormat("mov")), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(bytesOf(r->audioSettingsForFormat("mpeg4")), (std::vector<std::uint8_t>{6}));
    EXPECT_EQ(bytesOf(r->cookie()), (std::vector<std::uint8_t>{7, 8, 9, 10}));
    EXPECT_EQ(r->audioSettingsRecord(), s->audioSettingsRecord());
    EXPECT_FALSE(r->isDirty());
    EXPECT_FALSE(r->busy());
    // Writing what was read gives the same archive.
    EXPECT_EQ(r->data(), s->data());
    r->setBand(1);
    EXPECT_EQ(r->station(), 101.5f);
}

TEST_F(SessionArchive, NewSessionReadsBackWithIncrementSuffixAndAnEmptyCookie) {
    SRSession s;
    auto r = read(s.data());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fileSuffixType(), "INCREMENT");
    ASSERT_NE(r->cookie(), nullptr);
    EXPECT_EQ(GetHandleSize(r->cookie()), 0);
    EXPECT_EQ(r->audioSettingsRecord().image(), s.audioSettingsRecord().image());
    EXPECT_EQ(r->openWithApp(), "com.apple.finder");
    // An empty cookie is written again, as an empty data value.
    auto again = read(r->data());
    ASSERT_TRUE(again);
    EXPECT_EQ(GetHandleSize(again->cookie()), 0);
}

std::string runPython(const std::string& script, const std::string& path) {
    const std::string command = "python3 -c '" + script + "' " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "no python";
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    return out;
}

TEST_F(SessionArchive, AnIndependentReaderSeesTheKeyedArchiveAndItsKeysInOrder) {
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    const Bytes bytes = filledSession()->data();
    const std::string path = home.file("session.plist");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string script =
        "import plistlib,sys\n"
        "a=plistlib.load(open(sys.argv[1],\"rb\"))\n"
        "o=a[\"$objects\"]\n"
        "root=o[a[\"$top\"][\"root\"].data]\n"
        "cls=o[root[\"$class\"].data]\n"
        "print(a[\"$archiver\"], cls[\"$classname\"])\n"
        "print(\",\".join(k for k in root if k != \"$class\"))\n"
        "print(root[\"FormatVersion\"], root[\"SessionID\"], root[\"Gain\"])\n"
        "print(o[root[\"Description\"].data], o[root[\"AudioData\"].data].hex())\n";
    std::string keys;
    for (const std::string& key : kArchiveKeys)
        keys += (keys.empty() ? "" : ",") + key;
    EXPECT_EQ(kArchiveKeys.size(), 49u);
    EXPECT_EQ(runPython(script, path), "NSKeyedArchiver SRSession\n" + keys +
                                           "\n1 1000000 33.25\n"
                                           "Morning show 2e6d703300010010bb80000000000140"
                                           "0000000200000001\n");
}

TEST_F(SessionArchive, KeysWrittenOnlyWhenSetAreLeftOutOfANewSession) {
    SRSession s;
    s.setExcludedDates(nullptr);
    auto plist = Foundation::PropertyList::fromBytes(s.data());
    ASSERT_TRUE(plist);
    const auto& objects = *plist->dictionary()->find("$objects")->array();
    const auto root = plist->dictionary()->find("$top")->dictionary()->find("root")->uid()->index;
    const Foundation::Dictionary& record = *objects[root].dictionary();
    for (const char* key : {"iCalScheduledStartDate", "iCalScheduledEndDate", "iCalRecurrence",
                            "iCalExcludedDates", "Cookie"})
        EXPECT_FALSE(record.contains(key)) << key;
    for (const char* key : {"SuffixType", "EventID", "PreProcApp", "AIFFSettings", "AudioData"})
        EXPECT_TRUE(record.contains(key)) << key;
    EXPECT_EQ(objects[record.find("SuffixType")->uid()->index], Value("$null"));
}

// What reading gives when an archive of an earlier version lacks a key.
struct FallbackCase {
    const char* name;
    const char* missingKey;
    std::function<void(const SRSession&)> check;
};

class SessionArchiveFallback : public SessionArchive,
                               public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(SessionArchiveFallback, MissingKeyGetsItsFallback) {
    auto r = read(withoutKey(filledSession()->data(), GetParam().missingKey));
    ASSERT_TRUE(r);
    GetParam().check(*r);
}

void expectDefaultsOfKind(const SRSession& s, const char* format, std::uint32_t kind) {
    QTAtomContainer defaults = SRUtils::getQTAtomDefaults(kind);
    EXPECT_EQ(bytesOf(s.audioSettingsForFormat(format)), bytesOf(defaults));
    QTDisposeAtomContainer(defaults);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SessionArchiveFallback,
    ::testing::Values(
        FallbackCase{"micFollowsMacAudioOff", "RecordFromMicAudio",
                     [](const SRSession& s) {
                         EXPECT_FALSE(s.recFromMacAudio());
                         EXPECT_TRUE(s.recFromMicAudio());
                     }},
        FallbackCase{"suffixType", "SuffixType",
                     [](const SRSession& s) { EXPECT_EQ(s.fileSuffixType(), "INCREMENT"); }},
        FallbackCase{"description", "Description",
                     [](const SRSession& s) { EXPECT_FALSE(s.sessionDesc()); }},
        FallbackCase{"sourceID", "InputDeviceSourceID",
                     [](const SRSession& s) { EXPECT_EQ(s.inputDeviceSourceID(), 0u); }},
        FallbackCase{"scheduledStart", "iCalScheduledStartDate",
                     [](const SRSession& s) { EXPECT_FALSE(s.scheduledDate()); }},
        FallbackCase{"scheduledEnd", "iCalScheduledEndDate",
                     [](const SRSession& s) { EXPECT_FALSE(s.scheduledEndDate()); }},
        FallbackCase{"recurrence", "iCalRecurrence",
                     [](const SRSession& s) { EXPECT_FALSE(s.recurrence()); }},
        FallbackCase{"excludedDates", "iCalExcludedDates",
                     [](const SRSession& s) { EXPECT_EQ(s.excludedDates(), nullptr); }},
        FallbackCase{
            "openWithApp", "OpenWithApp",
            [](const SRSession& s) { EXPECT_EQ(s.openWithApp(), "com.apple.QuickTime Player"); }},
        FallbackCase{
            "manualEQ", "ManualEQ",
            [](const SRSession& s) { EXPECT_EQ(s.manualEQ(), std::vector<float>(10, 0.0f)); }},
        FallbackCase{"stationFM", "RadioSharkStationFM",
                     [](const SRSession& s) {
                         SRSession& m = const_cast<SRSession&>(s);
                         m.setBand(1);
                         EXPECT_EQ(m.station(), 0.0f);
                     }},
        FallbackCase{"stationAM", "RadioSharkStationAM",
                     [](const SRSession& s) { EXPECT_EQ(s.station(), 0.0f); }},
        FallbackCase{"band", "RadioSharkBand",
                     [](const SRSession& s) {
                         EXPECT_EQ(s.band(), 0u);
                         EXPECT_EQ(s.station(), -1.0f);
                     }},
        FallbackCase{
            "aiffSettings", "AIFFSettings",
            [](const SRSession& s) { expectDefaultsOfKind(s, "aiff", kSRSettingsKindAIFF); }},
        FallbackCase{
            "movSettings", "MOVSettings",
            [](const SRSession& s) { expectDefaultsOfKind(s, "mov", kSRSettingsKindMOV); }},
        FallbackCase{
            "mpeg4Settings", "MPEG4Settings",
            [](const SRSession& s) { expectDefaultsOfKind(s, "mpeg4", kSRSettingsKindMPEG4); }},
        FallbackCase{"cookie", "Cookie",
                     [](const SRSession& s) {
                         ASSERT_NE(s.cookie(), nullptr);
                         EXPECT_EQ(GetHandleSize(s.cookie()), 0);
                     }},
        FallbackCase{"audioData", "AudioData",
                     [](const SRSession& s) {
                         EXPECT_EQ(s.audioSettingsRecord(), AudioSettings());
                         EXPECT_EQ(s.getSettingsString(), "44.100 kHz, stereo, 16 bit");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionArchive, MissingMicKeyWithMacAudioOnReadsAsMacAudioOnly) {
    auto s = filledSession();
    s->setRecFromMacAudio(true);
    auto r = read(withoutKey(s->data(), "RecordFromMicAudio"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->recFromMacAudio());
    EXPECT_FALSE(r->recFromMicAudio());
}

// The fields the bytes do not reach read as zero; of those, a zero no encoder can take (a rate
// of 0 Hz, 0 kbit/s) reads as a new session's.
TEST_F(SessionArchive, ShortAudioDataFillsOnlyTheFirstFields) {
    auto r = read(withObject(filledSession()->data(), "AudioData",
                             Value(Bytes{0x69, 0x6D, 0x61, 0x34, 0x00, 0x01})));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->audioSettingsRecord(), (AudioSettings{0x696D6134, 1, 0, 44100u << 16, 128, 0, 0}));
}

// --- processors that have gone ---

struct ProcessorCase {
    const char* name;
    const char* pre; // "HOME/" is replaced by the test's home folder
    const char* post;
    const char* expectedPre;
    const char* expectedPost;
};

class SessionArchiveProcessors : public SessionArchive,
                                 public ::testing::WithParamInterface<ProcessorCase> {
protected:
    std::string resolved(const char* text) {
        std::string s = text;
        if (s.rfind("HOME/", 0) == 0)
            s = home.path() + s.substr(4);
        return s;
    }
};

TEST_P(SessionArchiveProcessors, AbsolutePathsWhereNothingIsBecomeEmpty) {
    home.writeText("present.scpt", "x");
    auto s = filledSession();
    s->setPreProcessor(resolved(GetParam().pre));
    s->setPostProcessor(resolved(GetParam().post));
    auto r = read(s->data());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->preProcessor(), resolved(GetParam().expectedPre));
    EXPECT_EQ(r->postProcessor(), resolved(GetParam().expectedPost));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SessionArchiveProcessors,
    ::testing::Values(
        ProcessorCase{"goneAndURL", "HOME/gone.scpt", "http://example.org/x", "",
                      "http://example.org/x"},
        ProcessorCase{"presentAndGone", "HOME/gone.scpt", "HOME/present.scpt", "",
                      "HOME/present.scpt"},
        ProcessorCase{"bothGone", "HOME/a", "HOME/b", "", ""},
        ProcessorCase{"folderCounts", "HOME/", "HOME/present.scpt", "HOME/", "HOME/present.scpt"},
        ProcessorCase{"tildeIsNotExpanded", "~/gone", "relative/path", "~/gone", "relative/path"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- archives that give no session ---

struct RefusedCase {
    const char* name;
    std::function<Bytes(const Bytes&)> damage;
};

class SessionArchiveRefused : public SessionArchive,
                              public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SessionArchiveRefused, GivesNoSessionAndAnError) {
    Error error;
    EXPECT_FALSE(read(GetParam().damage(filledSession()->data()), &error));
    EXPECT_NE(error.code, Error::None);
    EXPECT_FALSE(error.message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SessionArchiveRefused,
    ::testing::Values(
        RefusedCase{"versionTwo",
                    [](const Bytes& b) { return withValue(b, "FormatVersion", Value(2)); }},
        RefusedCase{"versionZero",
                    [](const Bytes& b) { return withValue(b, "FormatVersion", Value(0)); }},
        RefusedCase{"noVersion", [](const Bytes& b) { return withoutKey(b, "FormatVersion"); }},
        RefusedCase{"notAnArchive",
                    [](const Bytes&) {
                        return Bytes{'h', 'e', 'l', 'l', 'o'};
                    }},
        RefusedCase{"empty", [](const Bytes&) { return Bytes(); }},
        RefusedCase{"truncated",
                    [](const Bytes& b) { return Bytes(b.begin(), b.begin() + b.size() / 2); }},
        RefusedCase{"gainIsText",
                    [](const Bytes& b) { return withValue(b, "Gain", Value("loud")); }},
        RefusedCase{"flagIsText",
                    [](const Bytes& b) { return withValue(b, "Enabled", Value("yes")); }},
        RefusedCase{"equalizerIsANumber",
                    [](const Bytes& b) { return withValue(b, "ManualEQ", Value(3)); }},
        RefusedCase{"plainValueRoot",
                    [](const Bytes&) {
                        return Foundation::KeyedArchiver::archivedData(Value("SRSession"));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionArchive, EqualizerOrDatesOfTheWrongKindAreRefused) {
    // Arrays whose elements are of another kind, made through the archiver itself.
    class Hostile : public Foundation::Coding {
    public:
        explicit Hostile(std::string key, Foundation::Array a) : key_(key), a_(std::move(a)) {}
        std::string className() const override { return "SRSession"; }
        void encodeWithCoder(Foundation::KeyedArchiver& coder) const override {
            coder.encodeInt32(1, "FormatVersion");
            coder.encodeObject(Value(a_), key_);
        }
        std::string key_;
        Foundation::Array a_;
    };
    for (const auto& [key, array] :
         {std::pair{std::string("ManualEQ"), Foundation::Array{Value("x")}},
          std::pair{std::string("iCalExcludedDates"), Foundation::Array{Value(1.0)}}}) {
        Error error;
        EXPECT_FALSE(read(Foundation::KeyedArchiver::archivedData(Hostile(key, array)), &error))
            << key;
        EXPECT_EQ(error.code, Error::WrongType) << key;
    }
}

// A station beyond its band takes the band's default; a station below it (an archive without
// the radio's keys holds 0) and a format name outside the four are stored unchanged.
TEST_F(SessionArchive, StationsBeyondTheirBandsFallBackOtherValuesAreStoredUnchanged) {
    auto r =
        read(withObject(withValue(filledSession()->data(), "RadioSharkStationFM", Value(200.0)),
                        "FileFormat", Value("wav")));
    ASSERT_TRUE(r);
    r->setBand(1);
    EXPECT_EQ(r->station(), 87.5f);
    EXPECT_EQ(r->fileFormat(), "wav");
    r = read(withValue(filledSession()->data(), "RadioSharkStationFM", Value(50.0)));
    ASSERT_TRUE(r);
    r->setBand(1);
    EXPECT_EQ(r->station(), 50.0f);
}

// --- the default session ---

TEST_F(SessionArchive, DefaultSessionIsStoredOnceAndReadFreshEachTime) {
    Foundation::UserDefaults defaults("org.sonarel.test");
    Error error;
    EXPECT_FALSE(SRSession::defaultSession(defaults, &error));
    EXPECT_NE(error.code, Error::None);
    EXPECT_TRUE(SRSession::storeNewDefaultSessionIfAbsent(defaults));
    EXPECT_FALSE(SRSession::storeNewDefaultSessionIfAbsent(defaults));
    auto first = SRSession::defaultSession(defaults);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sessionDesc(), "New Session");
    first->setFileFormat(std::string("mp3"));
    auto second = SRSession::defaultSession(defaults);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->fileFormat(), "aiff");
    SRSession::storeDefaultSession(*first, defaults);
    EXPECT_EQ(SRSession::defaultSession(defaults)->fileFormat(), "mp3");
    ASSERT_TRUE(defaults.synchronize());
    Foundation::UserDefaults reread("org.sonarel.test");
    ASSERT_TRUE(SRSession::defaultSession(reread));
    EXPECT_EQ(SRSession::defaultSession(reread)->fileFormat(), "mp3");
}

// --- the checked conversion of the archive's numbers ---

// The value a new session archives under the key.
std::optional<Value> newSessionValue(const std::string& key) {
    std::optional<Value> found;
    sessiontest::editedArchive(SRSession().data(), [&](Foundation::Dictionary& root) {
        if (const Value* v = root.find(key))
            found = *v;
    });
    return found;
}

// Every number of the archive has a rule, and its fallback is what a new session has.
TEST_F(SessionArchive, EveryArchivedNumberHasARuleWhoseFallbackIsTheNewSessionsValue) {
    const std::vector<std::string> numbers = {"SessionID",
                                              "InputDeviceSourceID",
                                              "PreProcTime",
                                              "CreatorType",
                                              "Gain",
                                              "TrimLevel",
                                              "TrimMethod",
                                              "ManualEQ",
                                              "RadioSharkStationFM",
                                              "RadioSharkStationAM",
                                              "RadioSharkBand",
                                              "AudioData.numChannels",
                                              "AudioData.sampleSize",
                                              "AudioData.sampleRate",
                                              "AudioData.bitRate",
                                              "AudioData.encoderQuality",
                                              "AudioData.encodingType"};
    std::vector<std::string> ruled;
    for (const Foundation::NumberRule& rule : SRSession::numberRules())
        ruled.emplace_back(rule.key);
    EXPECT_EQ(ruled, numbers);
    EXPECT_EQ(Foundation::findNumberRule(SRSession::numberRules(), "FormatVersion"), nullptr);
    const AudioSettings record = SRSession().audioSettingsRecord();
    const std::map<std::string, double> fields = {
        {"AudioData.numChannels", record.numChannels},
        {"AudioData.sampleSize", record.sampleSize},
        {"AudioData.sampleRate", record.sampleRate / 65536.0},
        {"AudioData.bitRate", record.bitRate},
        {"AudioData.encoderQuality", record.encoderQuality},
        {"AudioData.encodingType", record.encodingType}};
    for (const Foundation::NumberRule& rule : SRSession::numberRules()) {
        const std::string key(rule.key);
        // Every fallback lies in its own range.
        EXPECT_TRUE(rule.inRange(rule.fallback)) << key;
        if (key == "ManualEQ")
            continue; // a list: each element falls back to a flat band
        if (fields.count(key)) {
            EXPECT_EQ(fields.at(key), rule.fallback) << key;
            continue;
        }
        const auto stored = newSessionValue(key);
        ASSERT_TRUE(stored && stored->number()) << key;
        EXPECT_EQ(*stored->number(), rule.fallback) << key;
    }
}

struct UnfitCase {
    const char* name;
    double value;
};

class SessionArchiveUnfitNumber : public SessionArchive,
                                  public ::testing::WithParamInterface<UnfitCase> {
protected:
    // The user's own session: MP3 from an input device, with the number under key damaged.
    static Bytes chosenWithDamaged(const std::string& key, double bad) {
        SRSession chosen;
        chosen.setFileFormat(std::string("mp3"));
        chosen.setRecFromMacAudio(false);
        chosen.setRecFromMicAudio(true);
        chosen.setInputDeviceUID(std::string("usb-mic"));
        chosen.setGain(20.0f);
        chosen.setTrimLevel(0.3f);
        // A list is written by the archiver itself (a float list holds 1e308 as an infinity).
        if (key == "ManualEQ") {
            chosen.setManualEQ(std::vector<float>{1.0f, float(bad), 2.0f});
            return chosen.data();
        }
        return withValue(chosen.data(), key, Value(bad));
    }
};

// A session file with such a number is refused; the default session keeps what the user chose
// and only that number falls back, its key told.
TEST_P(SessionArchiveUnfitNumber, RefusesTheFileAndRepairsOnlyThatNumberOfTheDefaultSession) {
    for (const Foundation::NumberRule& rule : SRSession::numberRules()) {
        const std::string key(rule.key);
        if (key.find('.') != std::string::npos)
            continue; // a field of the settings record, whose bytes hold no NaN
        const Bytes damaged = chosenWithDamaged(key, GetParam().value);
        Error error;
        EXPECT_FALSE(read(damaged, &error)) << key;
        EXPECT_EQ(error.code, Error::WrongType) << key;

        Foundation::UserDefaults defaults("org.sonarel.unfit");
        defaults.setObject("DefaultSession", Value(damaged));
        std::vector<std::string> replaced;
        auto session = SRSession::defaultSession(defaults, nullptr, &replaced);
        ASSERT_TRUE(session) << key;
        EXPECT_EQ(replaced, std::vector<std::string>{key});
        EXPECT_EQ(session->fileFormat(), "mp3") << key;
        EXPECT_TRUE(session->recFromMicAudio()) << key;
        EXPECT_FALSE(session->recFromMacAudio()) << key;
        EXPECT_EQ(session->inputDeviceUID(), "usb-mic") << key;
        EXPECT_EQ(session->gain(), key == "Gain" ? float(rule.fallback) : 20.0f) << key;
        EXPECT_EQ(session->trimLevel(), key == "TrimLevel" ? float(rule.fallback) : 0.3f) << key;
        if (key == "ManualEQ") {
            ASSERT_GE(session->manualEQ().size(), 2u);
            EXPECT_EQ(session->manualEQ()[1], 0.0f);
        }

        // Repaired once and stored: nothing is left to repair, nor to tell again.
        EXPECT_EQ(SRSession::repairDefaultSession(defaults).replaced,
                  std::vector<std::string>{key});
        EXPECT_TRUE(SRSession::repairDefaultSession(defaults).empty()) << key;
        ASSERT_TRUE(read(*defaults.dataForKey("DefaultSession"))) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SessionArchiveUnfitNumber,
                         ::testing::Values(UnfitCase{"NaN", std::nan("")},
                                           UnfitCase{"PlusInfinity", HUGE_VAL},
                                           UnfitCase{"MinusInfinity", -HUGE_VAL},
                                           UnfitCase{"Huge", 1e308}),
                         [](const auto& info) { return std::string(info.param.name); });

// A number its field holds but outside the field's range: the session file keeps everything
// else and reads that number as its fallback, the key noted; the default session the same, and
// repaired once.
struct RangeCase {
    const char* name;
    const char* key;
    double value;
};

class SessionArchiveOutOfRange : public SessionArchive,
                                 public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SessionArchiveOutOfRange, FallsBackAndIsNoted) {
    const std::string key = GetParam().key;
    SRSession chosen;
    chosen.setDesc(std::string("mine"));
    chosen.setFileFormat(std::string("mp3"));
    const Bytes bytes = withValue(chosen.data(), key, Value(GetParam().value));
    const Foundation::NumberRule* rule = Foundation::findNumberRule(SRSession::numberRules(), key);
    ASSERT_NE(rule, nullptr);

    std::vector<std::string> replaced;
    auto session = SRSession::sessionWithData(bytes, nullptr, &replaced);
    ASSERT_TRUE(session);
    EXPECT_EQ(replaced, std::vector<std::string>{key});
    EXPECT_EQ(session->sessionDesc(), "mine");
    EXPECT_EQ(session->fileFormat(), "mp3");
    // The fallback is what a new session archives, and what this one now archives.
    sessiontest::editedArchive(session->data(), [&](Foundation::Dictionary& root) {
        EXPECT_EQ(root.find(key)->number(), std::optional<double>(rule->fallback)) << key;
    });

    Foundation::UserDefaults defaults("org.sonarel.range");
    defaults.setObject("DefaultSession", Value(bytes));
    EXPECT_EQ(SRSession::repairDefaultSession(defaults).replaced, std::vector<std::string>{key});
    EXPECT_TRUE(SRSession::repairDefaultSession(defaults).empty());
    EXPECT_EQ(SRSession::defaultSession(defaults)->sessionDesc(), "mine");
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SessionArchiveOutOfRange,
    ::testing::Values(RangeCase{"GainBelowZero", "Gain", -1.0},
                      RangeCase{"GainFarBelowZero", "Gain", -1e6},
                      RangeCase{"GainAbove100", "Gain", 200.0},
                      RangeCase{"GainOfTheLargestInteger", "Gain", 9.223372036854775807e18},
                      RangeCase{"TrimLevelBelowZero", "TrimLevel", -0.5},
                      RangeCase{"TrimLevelAboveTheMeters", "TrimLevel", 2.0},
                      RangeCase{"TrimMethodUnknown", "TrimMethod", 5},
                      RangeCase{"LeadTimeNegative", "PreProcTime", -1},
                      RangeCase{"LeadTimeOfADay", "PreProcTime", 86400},
                      RangeCase{"FMAboveTheBand", "RadioSharkStationFM", 200.0},
                      RangeCase{"FMNegative", "RadioSharkStationFM", -5.0},
                      RangeCase{"AMAboveTheBand", "RadioSharkStationAM", 3000.0},
                      RangeCase{"BandUnknown", "RadioSharkBand", 7}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings record's fields are held to their rules too: an MP3 encoder given 0 channels,
// 1 Hz or 10,000 kbit/s would fail or record noise.
TEST_F(SessionArchive, SettingsRecordFieldsOutsideTheirRangesFallBack) {
    SRSession chosen;
    chosen.setAudioSettings(AudioSettings{0x2E6D7033, 7, 64, 1u << 16, 10000, 12, 9});
    std::vector<std::string> replaced;
    auto session = SRSession::sessionWithData(chosen.data(), nullptr, &replaced);
    ASSERT_TRUE(session);
    const AudioSettings fresh = SRSession().audioSettingsRecord();
    const AudioSettings read = session->audioSettingsRecord();
    EXPECT_EQ(read.format, 0x2E6D7033u);
    EXPECT_EQ(read.numChannels, fresh.numChannels);
    EXPECT_EQ(read.sampleSize, fresh.sampleSize);
    EXPECT_EQ(read.sampleRate, fresh.sampleRate);
    EXPECT_EQ(read.bitRate, fresh.bitRate);
    EXPECT_EQ(read.encoderQuality, fresh.encoderQuality);
    EXPECT_EQ(read.encodingType, fresh.encodingType);
    EXPECT_EQ(replaced.size(), 6u);
    // Values at the ends of the ranges stand.
    const AudioSettings edges{0x2E6D7033, 1, 8, 8000u << 16, 320, 0, 0};
    chosen.setAudioSettings(edges);
    replaced.clear();
    EXPECT_EQ(SRSession::sessionWithData(chosen.data(), nullptr, &replaced)->audioSettingsRecord(),
              edges);
    EXPECT_TRUE(replaced.empty());
}

// A "DefaultSession" that is there but gives no session is rebuilt from a new session and
// stored, and says why; one that reads is left alone.
struct DamagedDefaultCase {
    const char* name;
    std::function<Value()> stored;
};

class DamagedDefaultSession : public SessionArchive,
                              public ::testing::WithParamInterface<DamagedDefaultCase> {};

TEST_P(DamagedDefaultSession, IsRebuiltOnceAndStored) {
    Foundation::UserDefaults defaults("org.sonarel.damageddefault");
    defaults.setObject("DefaultSession", GetParam().stored());
    const SRSession::DefaultSessionRepair repair = SRSession::repairDefaultSession(defaults);
    ASSERT_TRUE(repair.rebuiltBecause);
    EXPECT_FALSE(repair.rebuiltBecause->empty());
    const auto stored = defaults.dataForKey("DefaultSession");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, SRSession().data());
    EXPECT_TRUE(SRSession::repairDefaultSession(defaults).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedDefaultSession,
    ::testing::Values(
        DamagedDefaultCase{"Garbage",
                           [] {
                               return Value(Bytes{'g', 'a', 'r', 'b', 'a', 'g'});
                           }},
        DamagedDefaultCase{"Text", [] { return Value("a session"); }},
        DamagedDefaultCase{"EmptyData", [] { return Value(Bytes()); }},
        DamagedDefaultCase{"FormatVersionOfABillion",
                           [] {
                               return Value(withValue(SRSession().data(), "FormatVersion",
                                                      Value(std::int64_t(1000000000))));
                           }},
        DamagedDefaultCase{
            "FileFormatAsNumber",
            [] { return Value(withValue(SRSession().data(), "FileFormat", Value(5))); }},
        DamagedDefaultCase{"BeyondTheBound",
                           [] { return Value(Bytes(kSRMaxSessionFileBytes + 1, 'x')); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionArchive, AbsentOrReadableDefaultSessionIsNotRebuilt) {
    Foundation::UserDefaults defaults("org.sonarel.gooddefault");
    EXPECT_TRUE(SRSession::repairDefaultSession(defaults).empty());
    EXPECT_FALSE(defaults.objectForKey("DefaultSession"));
    SRSession chosen;
    chosen.setDesc(std::string("mine"));
    defaults.setObject("DefaultSession", Value(chosen.data()));
    EXPECT_TRUE(SRSession::repairDefaultSession(defaults).empty());
    EXPECT_EQ(SRSession::defaultSession(defaults)->sessionDesc(), "mine");
}

// An archive within the byte bound that holds more values than a session can (here excluded
// dates, three values each) is refused before it is parsed; a long list of dates is read.
TEST_F(SessionArchive, ArchiveOfTooManyValuesIsRefusedUnparsed) {
    SRSession many;
    auto dates = std::make_shared<SRSession::DateList>();
    for (int i = 0; i < 1000; ++i)
        dates->push_back(Date(86400.0 * i));
    many.setExcludedDates(dates);
    auto r = read(many.data());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->excludedDates()->size(), 1000u);
    for (int i = 1000; i < 30000; ++i)
        dates->push_back(Date(86400.0 * i));
    many.setExcludedDates(dates);
    const Bytes bytes = many.data();
    ASSERT_LT(bytes.size(), kSRMaxSessionFileBytes);
    Error error;
    EXPECT_FALSE(read(bytes, &error));
    EXPECT_NE(error.message.find("too many values"), std::string::npos) << error.message;
}

// An archive beyond the bound is refused before it is parsed, whatever it holds.
TEST_F(SessionArchive, ArchiveBeyondTheBoundIsRefusedUnread) {
    SRSession big;
    big.setDesc(std::string(kSRMaxSessionFileBytes, 'd'));
    Error error;
    EXPECT_FALSE(read(big.data(), &error));
    EXPECT_EQ(error.code, Error::LimitExceeded);
}

} // namespace
