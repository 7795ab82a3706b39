// MPEG-4 recordings whose export into the recording's file fails: on a disk that fills up during
// the export (a tmpfs of its own, root only), and into a folder that went away. The movie holding
// the whole recording is kept and the error log says where; nothing is lost or cut silently.

#include "RecorderFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace rectest;

namespace {

constexpr double kSeconds = 60.0;

struct ExportCase {
    const char* name;
    bool diskFills;       // else the recording's folder is removed before the stop
    bool partialMPEG4;    // the recording's file holds the beginning, a complete MPEG-4 file
    const char* logStart; // what the error message says before the kept movie's path
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

class RecorderExport : public RecorderTest, public ::testing::WithParamInterface<ExportCase> {
protected:
    void TearDown() override {
        if (mounted_)
            std::system(("umount -l '" + disk_ + "' 2>/dev/null").c_str());
    }

    // The folder the recording's file goes into: a 16 MiB tmpfs with `free` bytes left, or a
    // plain folder.
    std::string recordingsFolder(bool small, std::uint64_t free) {
        disk_ = path("disk");
        std::filesystem::create_directories(disk_);
        if (!small)
            return disk_;
        if (std::system(("mount -t tmpfs -o size=16m sonarel_rec_test '" + disk_ + "' 2>/dev/null")
                            .c_str()) != 0)
            return {};
        mounted_ = true;
        std::ofstream filler(disk_ + "/filler", std::ios::binary);
        const std::string block(1 << 20, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())))
            ;
        filler.close();
        const auto size = std::filesystem::file_size(disk_ + "/filler");
        std::filesystem::resize_file(disk_ + "/filler", size - free);
        return disk_;
    }

    std::string disk_;
    bool mounted_ = false;
};

double durationOf(const std::string& file) {
    return std::atof(qttest::probeFormat(file, "duration").c_str());
}

TEST_P(RecorderExport, KeepsTheWholeRecordingAndSaysWhere) {
    if (!qttest::toolAvailable("ffprobe") || !qttest::toolAvailable("ffmpeg"))
        GTEST_SKIP() << "ffmpeg tools not installed";
    const ExportCase& c = GetParam();
    const std::string folder = recordingsFolder(c.diskFills, 512 << 10);
    if (folder.empty())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string file = folder + "/recording.m4a";
    const std::string exportFile = home.path() + "/cache/" + kSRBundleIdentifier +
                                   "/Temporary Items/" + kSRTemporaryExportFileName;
    CapturedLog log;
    Handle cookie = aacCookie(44100, 2);
    ASSERT_EQ(start(file, "mpeg4", aacSettings(), cookie), noErr);
    DisposeHandle(cookie);
    feed(qttest::sine(long(kSeconds * 44100), 2, 44100, 441, 0.5, false));
    if (!c.diskFills)
        std::filesystem::remove_all(folder);
    stopAndFinish();

    ASSERT_EQ(log.titles, std::vector<std::string>{"Error Exporting MPEG-4 File"});
    const std::string& message = log.messages[0];
    ASSERT_EQ(message.rfind(c.logStart, 0), 0u) << message;
    const std::string kept = message.substr(std::string(c.logStart).size());
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    EXPECT_FALSE(std::filesystem::exists(exportFile))
        << "the next MPEG-4 recording would write over the kept movie";
    EXPECT_EQ(qttest::probeStream(kept, "codec_name"), "aac");
    EXPECT_NEAR(durationOf(kept), kSeconds, 0.1) << "the kept movie holds the whole recording";
    EXPECT_EQ(qttest::run("ffmpeg -v error -i '" + kept + "' -f null - 2>&1"), "");

    EXPECT_EQ(std::filesystem::exists(file), c.partialMPEG4);
    if (c.partialMPEG4) {
        EXPECT_EQ(qttest::probeTag(file, "major_brand"), "M4A ");
        EXPECT_GT(durationOf(file), 1.0);
        EXPECT_LT(durationOf(file), kSeconds - 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RecorderExport,
    ::testing::Values(ExportCase{"DiskFillsDuringTheExport", true, true,
                                 "The MPEG-4 file holds only the beginning of the recording, "
                                 "because the disk became full. The whole recording is kept in "},
                      ExportCase{"RecordingsFolderIsGone", false, false,
                                 "The MPEG-4 file could not be written. The whole recording is "
                                 "kept in "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
