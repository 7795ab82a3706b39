// What is kept when a recording ends by a fault: a device that goes away is reported with the
// file's place, an AIFF file or a movie being written is readable at every moment, and what a
// run that ended during a recording left is finished and delivered by the next one.
#include "ControllerFixture.h"

#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"
#include "Recording/RingBuffer/RingBufferDiskFile.h"
#include "Recording/SRRunFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace ctltest {
namespace {

namespace fs = std::filesystem;

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | std::uint8_t(bytes.at(at + i));
    }
    return value;
}

// The frame count that the COMM chunk of the AIFF or AIFF-C file at path declares.
std::uint32_t declaredFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    const auto comm = head.find("COMM");
    return comm == std::string::npos ? 0 : bigEndian32(head, comm + 10);
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ControllerTest, ADeviceThatGoesAwayIsReportedWithTheFilesPlace) {
    makeController();
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    captureAudio(1.0);
    CoreAudio::FakeHALUnplug("mic");
    CoreAudio::HALFlushNotifications();
    ASSERT_TRUE(serveUntil([&] { return controller->currentState() == kidl; }));
    ASSERT_EQ(services.history.size(), 1u);
    const std::string delivered = services.history.back();
    EXPECT_TRUE(fs::exists(delivered));
    const Logged expected{"Recording Stopped",
                          "The recording was stopped because its audio device or the sound server "
                          "went away. The recording is in " +
                              delivered + "."};
    EXPECT_EQ(std::count(services.errors.begin(), services.errors.end(), expected), 1)
        << "errors: " << ::testing::PrintToString(services.errors);
}

// A device that comes back (as every device of a sound server that restarted does) is a new
// device: the next recording builds its input for it.
TEST_F(ControllerTest, ARecordingAfterTheDeviceCameBackRecordsFromIt) {
    makeController();
    post(kSR_Record);
    captureAudio(1.0);
    CoreAudio::FakeHALUnplug("mic");
    CoreAudio::HALFlushNotifications();
    ASSERT_TRUE(serveUntil([&] { return controller->currentState() == kidl; }));
    ASSERT_NE(CoreAudio::FakeHALPlug(sineInput("mic")), kAudioDeviceUnknown);
    CoreAudio::HALFlushNotifications();
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    captureAudio(1.0);
    post(kSR_Stop);
    finish();
    ASSERT_EQ(services.history.size(), 2u);
    EXPECT_GT(fs::file_size(services.history.back()), 10000u);
}

TEST_F(ControllerTest, AStopOfTheUsersOwnIsNotReportedAsAFault) {
    makeController();
    post(kSR_Record);
    captureAudio(1.0);
    post(kSR_Stop);
    finish();
    for (const Logged& error : services.errors) {
        EXPECT_NE(error.title, "Recording Stopped") << error.message;
    }
}

// The header follows the file while it grows, so a crash leaves a file that plays to near its end.
TEST_F(ControllerTest, TheAIFFHeaderFollowsTheFileWhileItGrows) {
    makeController();
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    const std::string file = controller->currentRecorder()->filePath();
    captureAudio(1.0);
    // Each step gives the encoder more audio; the header follows within a few seconds.
    std::uint32_t first = 0, later = 0;
    for (int i = 0; i < 40 && (first == 0 || later <= first); ++i) {
        captureAudio(1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        (first == 0 ? first : later) = declaredFrames(file);
    }
    EXPECT_GT(first, 0u) << "the header still says 0 frames";
    EXPECT_GT(later, first) << "the header was written once only";
    post(kSR_Stop);
    finish();
}

// The folder a run that has ended left in the temporary-recordings folder: its lock file is
// there, and nobody holds it.
std::string endedRunFolder() {
    const std::string folder = SRRecController::temporaryRecordingsFolder() + "/Recording-Ended1";
    fs::create_directories(folder);
    std::ofstream(folder + "/.owner");
    return folder;
}

class LeftRecordings : public ControllerTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::string leftFile(const std::string& folder) const {
        return folder + "/Sonarel_Temp." + GetParam();
    }
    std::string leaveRecording(const std::string& folder, const std::string& bytes) {
        std::ofstream(leftFile(folder), std::ios::binary) << bytes;
        return leftFile(folder);
    }
    void expectRecoveredTo(const std::string& place) {
        ASSERT_EQ(services.errors.size(), 1u);
        EXPECT_EQ(services.errors[0].title, "Recording Recovered");
        const std::string& message = services.errors[0].message;
        EXPECT_EQ(
            message.rfind("Sonarel Pro ended during a recording. What was recorded until ", 0), 0u)
            << message;
        EXPECT_NE(message.find(" is in " + place), std::string::npos) << message;
        EXPECT_EQ(services.history, std::vector<std::string>{place});
    }
};

TEST_P(LeftRecordings, AreDeliveredToTheDesktopWhenLaunchingHasFinished) {
    const std::string bytes(5000, 'a');
    const std::string folder = endedRunFolder();
    const std::string left = leaveRecording(folder, bytes);
    makeControllerOnly(true);
    EXPECT_TRUE(fs::exists(left)) << "removed before it could be delivered";
    controller->finishedLoading();
    const std::string desktop =
        Foundation::Folders::desktopFolder() + "/Sonarel Pro Recording." + std::string(GetParam());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(folder)) << "the ended run's folder is left";
    EXPECT_EQ(contentsOf(desktop), bytes);
    expectRecoveredTo(desktop);
}

// The run wrote beside its recording where it was to be delivered.
TEST_P(LeftRecordings, GoWhereTheirRecordingWasToBeDelivered) {
    const std::string bytes(5000, 'b');
    const std::string folder = endedRunFolder();
    const std::string left = leaveRecording(folder, bytes);
    const std::string chosen = TestDesktop::root + "/Chosen";
    fs::create_directories(chosen);
    Foundation::Dictionary plan;
    plan.set("Folder", chosen);
    plan.set("Name", std::string("Take.") + GetParam());
    ASSERT_TRUE(Foundation::PropertyList::writeFile(
        folder + "/Delivery.plist", Foundation::Value(plan), Foundation::PropertyListFormat::Xml));
    makeControllerOnly(true);
    controller->finishedLoading();
    EXPECT_EQ(contentsOf(chosen + "/Take." + GetParam()), bytes);
    expectRecoveredTo(chosen + "/Take." + GetParam());
}

// A recording kept in its run's folder and the one that took the next name are both taken up.
TEST_P(LeftRecordings, AKeptRecordingAndTheNextAreBothTakenUp) {
    const std::string folder = endedRunFolder();
    const std::string first = leaveRecording(folder, std::string(5000, 'c'));
    const std::string second = folder + "/Sonarel_Temp 2." + GetParam();
    std::ofstream(second, std::ios::binary) << std::string(5000, 'd');
    makeControllerOnly(true);
    std::vector<std::string> left = controller->leftRecordings();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{second, first}));
}

// What a run killed as its recording started leaves: files that hold no audio. None is
// delivered, and the user is told once that the recording held none.
struct EmptyLeftCase {
    const char* name;
    const char* file; // in the run's folder; none: only the delivery plan was written
    std::string bytes;
};

void PrintTo(const EmptyLeftCase& c, std::ostream* os) {
    *os << c.name;
}

std::string bigEndianBytes(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// An AIFF-C header as the recorder writes it first: no frame in the COMM chunk, an empty SSND.
std::string headerOnlyAIFC() {
    const std::string fver = "FVER" + bigEndianBytes(4) + bigEndianBytes(0xA2805140);
    const std::string comm = "COMM" + bigEndianBytes(30) + std::string("\0\2", 2) +
                             bigEndianBytes(0) + std::string("\0\x10", 2) +
                             std::string("\x40\x0e\xac\x44\0\0\0\0\0\0", 10) + "ima4" +
                             std::string("\x07IMA 4:1", 8);
    const std::string ssnd = "SSND" + bigEndianBytes(8) + std::string(8, '\0');
    const std::string body = "AIFC" + fver + comm + ssnd;
    return "FORM" + bigEndianBytes(std::uint32_t(body.size())) + body;
}

class EmptyLeftRecordings : public ControllerTest,
                            public ::testing::WithParamInterface<EmptyLeftCase> {};

TEST_P(EmptyLeftRecordings, AreNotDeliveredAndTheUserIsToldOnce) {
    const EmptyLeftCase& c = GetParam();
    const std::string folder = endedRunFolder();
    Foundation::Dictionary plan;
    plan.set("Folder", recordings());
    plan.set("Name", std::string("Take"));
    fs::create_directories(recordings());
    ASSERT_TRUE(Foundation::PropertyList::writeFile(
        folder + "/Delivery.plist", Foundation::Value(plan), Foundation::PropertyListFormat::Xml));
    if (c.file) {
        std::ofstream(folder + "/" + c.file, std::ios::binary) << c.bytes;
    }
    std::ofstream(folder + "/" + kSRTemporaryExportFileName); // every recording makes it
    makeControllerOnly(true);
    controller->finishedLoading();
    ASSERT_EQ(services.errors.size(), 1u) << ::testing::PrintToString(services.errors);
    EXPECT_EQ(services.errors[0].title, "Recording Held No Audio");
    EXPECT_TRUE(services.history.empty());
    EXPECT_TRUE(fs::is_empty(recordings()));
    EXPECT_FALSE(fs::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Files, EmptyLeftRecordings,
    ::testing::Values(EmptyLeftCase{"HeaderOnlyAIFC", "Sonarel_Temp.aifc", headerOnlyAIFC()},
                      EmptyLeftCase{"EmptyMP3", "Sonarel_Temp.mp3", ""},
                      EmptyLeftCase{"TagOnlyMP3", "Sonarel_Temp.mp3",
                                    std::string("ID3\4\0\0\0\0\0\x0a", 10) +
                                        std::string(10, '\0')},
                      EmptyLeftCase{"PlanOnly", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Another copy of the program that runs writes there: its recording is never touched.
TEST_P(LeftRecordings, AreLeftAloneWhileTheirRunLives) {
    auto running = SRRunFolder::make(SRRecController::temporaryRecordingsFolder());
    ASSERT_NE(running, nullptr);
    const std::string left = leaveRecording(running->path(), std::string(5000, 'c'));
    makeControllerOnly(true);
    controller->finishedLoading();
    controller->clearCaches();
    EXPECT_EQ(contentsOf(left), std::string(5000, 'c'));
    EXPECT_TRUE(services.errors.empty());
    controller.reset();
    EXPECT_TRUE(fs::exists(left));
}

// Where each recording is to go is written beside it when it starts: the folder and name of
// its route.
struct PlanCase {
    const char* name;
    bool byScript;
    const char* fileName; // the plan's name; its folder is the recordings folder
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class DeliveryPlans : public ControllerTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(DeliveryPlans, AreStoredBesideTheTemporaryFile) {
    const PlanCase& c = GetParam();
    SRSession::storeDefaultSession(*session("mic"), defaults);
    makeController();
    fs::create_directories(recordings());
    Foundation::Dictionary parameters;
    if (c.byScript) {
        parameters.set(kSRRecordingStartedBy, std::string(kSRStartedByAppleScript));
        parameters.set(kSRRecordFilePath, recordings() + "/Night.aifc");
    }
    post(Foundation::Notification(kSR_Record, nullptr, Foundation::Value(parameters), {}));
    ASSERT_EQ(controller->currentState(), krec);
    const std::string temporary = controller->currentRecorder()->filePath();
    auto plan = Foundation::PropertyList::readFile(temporary.substr(0, temporary.rfind('/')) +
                                                   "/Delivery.plist");
    ASSERT_TRUE(plan && plan->dictionary());
    auto text = [&](const char* key) {
        const Foundation::Value* value = plan->dictionary()->find(key);
        return value && value->string() ? *value->string() : std::string();
    };
    EXPECT_EQ(text("Folder"), recordings());
    EXPECT_EQ(text("Name"), c.fileName);
    post(kSR_Stop);
    finish();
}

INSTANTIATE_TEST_SUITE_P(Routes, DeliveryPlans,
                         ::testing::Values(PlanCase{"Script", true, "Night.aifc"},
                                           PlanCase{"Session", false, "take.aifc"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Formats, LeftRecordings, ::testing::Values("mp3", "aiff", "aifc"));

// The movie of a recording as a killed run leaves it: the bytes on disk while it is written.
struct LeftMovieCase {
    const char* name;
    const char* format;    // the session's file format
    const char* extension; // of the delivered file
    const char* codec;
    bool exported; // the recording is written as a movie and exported at its end
};

void PrintTo(const LeftMovieCase& c, std::ostream* os) {
    *os << c.name;
}

std::string probe(const std::string& file, const std::string& entry) {
    std::string out;
    const std::string command = "ffprobe -v error -select_streams a:0 -show_entries " + entry +
                                " -of csv=p=0 '" + file + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) {
        out.pop_back();
    }
    return out;
}

double probedSeconds(const std::string& file) {
    const std::string text = probe(file, "format=duration");
    return text.empty() ? 0.0 : std::atof(text.c_str());
}

class LeftMovies : public ControllerTest, public ::testing::WithParamInterface<LeftMovieCase> {
protected:
    std::string movieBeingWritten() const {
        const std::string file = controller->currentRecorder()->filePath();
        return GetParam().exported
                   ? file.substr(0, file.rfind('/')) + "/" + kSRTemporaryExportFileName
                   : file;
    }
    // Records a while and answers a copy of the movie as it is on disk during the recording,
    // once it holds some seconds; the recording is then stopped and delivered as usual.
    std::string recordAndCopyWhileWriting(double* copiedSeconds) {
        auto s = session("mic");
        s->setFileFormat(std::string(GetParam().format));
        SRSession::storeDefaultSession(*s, defaults);
        makeController();
        post(kSR_Record);
        EXPECT_EQ(controller->currentState(), krec);
        const std::string writing = movieBeingWritten();
        const std::string copy = TestDesktop::root + "/left-copy.mov";
        for (int i = 0; i < 40 && probedSeconds(copy) < 2.5; ++i) {
            captureAudio(1.0);
            fs::copy_file(writing, copy, fs::copy_options::overwrite_existing);
        }
        *copiedSeconds = probedSeconds(copy);
        post(kSR_Stop);
        finish();
        controller.reset();
        services.errors.clear();
        return copy;
    }
};

TEST_P(LeftMovies, AreFinishedAndDeliveredWithWhatWasWritten) {
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    double copied = 0.0;
    const std::string copy = recordAndCopyWhileWriting(&copied);
    ASSERT_GE(copied, 2.5) << "the movie being written is not readable";
    const std::string left = endedRunFolder() + "/" +
                             (GetParam().exported ? std::string(kSRTemporaryExportFileName)
                                                  : std::string("Sonarel_Temp.mov"));
    fs::copy_file(copy, left, fs::copy_options::overwrite_existing);

    makeControllerOnly(true);
    controller->finishedLoading();
    const std::string desktop = Foundation::Folders::desktopFolder() + "/Sonarel Pro Recording." +
                                std::string(GetParam().extension);
    EXPECT_FALSE(fs::exists(left));
    ASSERT_TRUE(fs::exists(desktop)) << desktop;
    EXPECT_EQ(probe(desktop, "stream=codec_name"), GetParam().codec);
    EXPECT_NEAR(probedSeconds(desktop), copied, 0.1);
    ASSERT_EQ(services.errors.size(), 1u) << ::testing::PrintToString(services.errors);
    EXPECT_EQ(services.errors[0].title, "Recording Recovered");
    EXPECT_NE(services.errors[0].message.find(" is in " + desktop), std::string::npos)
        << services.errors[0].message;
}

INSTANTIATE_TEST_SUITE_P(Formats, LeftMovies,
                         ::testing::Values(LeftMovieCase{"mov", "mov", "mov", "aac", false},
                                           LeftMovieCase{"aac", "mpeg4", "m4a", "aac", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, BufferFoldersOfEndedProcessesAreRemovedAtLaunch) {
    const std::string orphan = Foundation::Folders::temporaryFolder() + "/sonarel-Orphan";
    fs::create_directories(orphan);
    std::ofstream(orphan + "/" + RingBufferDiskFile::kFileName) << "left";
    int error = 0;
    auto held = RingBufferDiskFile::createPrivate(&error);
    ASSERT_NE(held, nullptr) << error;
    makeControllerOnly(true);
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(held->path())) << "the buffer of a running recorder went";
    held->remove();
}

} // namespace
} // namespace ctltest
