// Movies and MPEG-4 exports written onto a small disk that fills up while they are written: the
// file that comes out must still be readable and hold what was written.

#include "QuickTime/MovieExport.h"
#include "QuickTime/Movies.h"

#include "MovieWriter.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace qttest;

namespace {

using qttest::PrintTo;

// A tmpfs of its own, filled with a filler file up to the room a case leaves.
class SmallDiskTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        disk = (dir / "disk").string();
        std::filesystem::create_directories(disk);
        if (std::system(("mount -t tmpfs -o size=16m sonarel_qt_test '" + disk + "' 2>/dev/null")
                            .c_str()) != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here";
        mounted = true;
    }
    void TearDown() override {
        if (mounted)
            std::system(("umount -l '" + disk + "' 2>/dev/null").c_str());
        TempDirTest::TearDown();
    }

    // Fills the disk until only free bytes are left.
    void leaveFree(std::uint64_t free) {
        const std::string filler = disk + "/filler";
        const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(1 << 20, 'x');
        off_t size = 0;
        for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
            size += n;
        ASSERT_GT(size, off_t(free));
        ASSERT_EQ(::ftruncate(fd, size - off_t(free)), 0);
        ::close(fd);
    }

    std::set<std::string> filesOnDisk() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(disk))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The file reads back whole: ffmpeg decodes every packet without a complaint.
    static void expectReadable(const std::string& file, const char* codec, short channels) {
        EXPECT_EQ(probeStream(file, "codec_name"), codec);
        EXPECT_EQ(probeStream(file, "channels"), std::to_string(channels));
        EXPECT_EQ(run("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "");
    }

    std::string disk;
    bool mounted = false;
};

struct FullDiskCase {
    const char* name;
    MovieSpec spec;
    const char* codec;
    double seconds;     // of sound offered, more than the disk takes
    std::uint64_t free; // room on the disk
};

class FullDiskMovieTest : public SmallDiskTest,
                          public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskMovieTest, AMovieStoppedByAFullDiskIsFinishedWithWhatItHolds) {
    if (!toolAvailable("ffprobe") || !toolAvailable("ffmpeg"))
        GTEST_SKIP() << "ffmpeg tools not installed";
    const FullDiskCase& c = GetParam();
    leaveFree(c.free);
    const std::string file = disk + "/movie.mov";
    double heldSeconds = 0;
    {
        MovieWriter writer(file, c.spec);
        ASSERT_EQ(writer.status, noErr);
        EXPECT_EQ(writer.add(sine(long(c.seconds * c.spec.inRate), 2, c.spec.inRate, 441, 0.5)),
                  noErr);
        EXPECT_GT(writer.sampleErrors, 0) << "the disk never filled";
        EXPECT_EQ(writer.finish(), noErr);
        heldSeconds =
            double(GetMediaDuration(writer.media)) / double(GetMediaTimeScale(writer.media));
    }
    EXPECT_GT(heldSeconds, 1.0);
    EXPECT_LT(heldSeconds, c.seconds);
    EXPECT_EQ(filesOnDisk(), (std::set<std::string>{"filler", "movie.mov"}))
        << "nothing held back for the index is left behind";
    expectReadable(file, c.codec, c.spec.channels);
    EXPECT_NEAR(std::atof(probeFormat(file, "duration").c_str()), heldSeconds, 0.05)
        << "the index agrees with the samples added";
    const auto raw = decodeWithFFmpeg(file, "s16le", path("out.raw"));
    EXPECT_NEAR(double(raw.size()) / 2.0 / c.spec.channels / c.spec.outRate, heldSeconds, 0.05)
        << "the data agrees with the index";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FullDiskMovieTest,
    ::testing::Values(
        FullDiskCase{"MovWithAAC", {kMPEG4AudioFormat, 2, 44100, 44100, 16}, "aac", 90, 1 << 20},
        FullDiskCase{
            "MovWithPCM", {kTwosComplement, 2, 44100, 44100, 16}, "pcm_s16be", 30, 2 << 20},
        FullDiskCase{
            "MovWithIMA4", {kIMACompression, 2, 44100, 44100, 16}, "adpcm_ima_qt", 60, 1 << 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmallDiskTest, AnMPEG4ExportOntoAFullDiskKeepsWhatFitInACompleteFile) {
    if (!toolAvailable("ffprobe") || !toolAvailable("ffmpeg"))
        GTEST_SKIP() << "ffmpeg tools not installed";
    leaveFree(512 << 10);
    const std::string out = disk + "/export.m4a";
    MovieWriter writer(path("source.mov"), {kMPEG4AudioFormat, 2, 44100, 44100, 16});
    ASSERT_EQ(writer.add(sine(60 * 44100, 2, 44100, 441, 0.5)), noErr);
    ASSERT_EQ(writer.finish(), noErr);
    EXPECT_EQ(ConvertMovieToFile(writer.movie, nullptr, out.c_str(), kQTFileTypeMP4, 0,
                                 smSystemScript, nullptr, createMovieFileDeleteCurFile, nullptr),
              dskFulErr);
    EXPECT_EQ(filesOnDisk(), (std::set<std::string>{"filler", "export.m4a"}));
    expectReadable(out, "aac", 2);
    EXPECT_EQ(probeTag(out, "major_brand"), "M4A ");
    const double seconds = std::atof(probeFormat(out, "duration").c_str());
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 60.0);
}

// Packets of one byte make the index grow faster than the data. Depending on the room left, the
// disk is found full by a write or when the room held for the index cannot grow.
class GrowingIndexTest : public SmallDiskTest,
                         public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(GrowingIndexTest, AnIndexThatOutgrowsTheDiskStopsTheMovieWithEveryPacketListed) {
    if (!toolAvailable("ffprobe"))
        GTEST_SKIP() << "ffprobe not installed";
    leaveFree(GetParam());
    const std::string file = disk + "/movie.mov";
    long accepted = 0;
    {
        MovieWriter writer(file, {kMPEG4AudioFormat, 2, 44100, 44100, 16});
        ASSERT_EQ(writer.status, noErr);
        char byte = 0x21;
        Ptr data = &byte;
        OSErr err = noErr;
        while (accepted < 10000000 &&
               (err = AddMediaSample(writer.media, &data, 0, 1, 1024,
                                     reinterpret_cast<SampleDescriptionHandle>(writer.desc), 1, 0,
                                     nullptr)) == noErr)
            ++accepted;
        EXPECT_EQ(err, dskFulErr);
        EXPECT_EQ(writer.finish(), noErr);
    }
    EXPECT_GT(accepted, 1000);
    EXPECT_EQ(filesOnDisk(), (std::set<std::string>{"filler", "movie.mov"}));
    EXPECT_EQ(run("ffprobe -v error -count_packets -select_streams a:0 -show_entries "
                  "stream=nb_read_packets -of default=nw=1:nk=1 '" +
                  file + "'"),
              std::to_string(accepted));
}

INSTANTIATE_TEST_SUITE_P(RoomLeft, GrowingIndexTest,
                         ::testing::Values(std::uint64_t(700) << 10, std::uint64_t(820) << 10,
                                           std::uint64_t(1) << 20));

TEST_F(SmallDiskTest, NoMovieAndNoExportIsStartedWithoutRoomForTheirIndex) {
    leaveFree(32 << 10);
    short refNum = 0;
    Movie movie = nullptr;
    EXPECT_EQ(CreateMovieFile((disk + "/movie.mov").c_str(), FOUR_CHAR("TVOD"), smSystemScript,
                              createMovieFileDontCreateResFile, &refNum, &movie),
              dskFulErr);
    EXPECT_EQ(movie, nullptr);

    MovieWriter writer(path("source.mov"), {kMPEG4AudioFormat, 2, 44100, 44100, 16});
    ASSERT_EQ(writer.add(sine(44100, 2, 44100, 441, 0.5)), noErr);
    ASSERT_EQ(writer.finish(), noErr);
    EXPECT_EQ(ConvertMovieToFile(writer.movie, nullptr, (disk + "/export.m4a").c_str(),
                                 kQTFileTypeMP4, 0, smSystemScript, nullptr,
                                 createMovieFileDeleteCurFile, nullptr),
              dskFulErr);
    EXPECT_EQ(filesOnDisk(), (std::set<std::string>{"filler"}));
}

} // namespace
