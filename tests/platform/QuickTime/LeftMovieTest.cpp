// A movie whose writer ends before finishing it (the process is killed) is readable up to its
// last second, and a finished movie is laid out flat as before.
#include "QuickTime/MovieExport.h"
#include "QuickTime/Movies.h"

#include "MovieWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qttest;

namespace {

using qttest::PrintTo;

// The types of the file's top-level atoms, in order (a size that leaves the file ends the walk).
std::vector<std::string> topLevelAtoms(const std::string& file) {
    const auto bytes = readFile(file);
    std::vector<std::string> types;
    std::uint64_t at = 0;
    while (at + 8 <= bytes.size() && types.size() < 64) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = (size << 8) | bytes[at + i];
        std::uint64_t header = 8;
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | bytes[at + i];
            header = 16;
        }
        types.emplace_back(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        if (size < header)
            break;
        at += size;
    }
    return types;
}

// The first bytes of the file, as a file of their own: what a killed writer leaves on disk.
void copyHead(const std::string& from, const std::string& to, std::size_t bytes) {
    auto all = readFile(from);
    all.resize(std::min(bytes, all.size()));
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
}

double durationOf(const std::string& file) {
    const std::string text = probeFormat(file, "duration");
    return text.empty() ? -1.0 : std::stod(text);
}

// The movie of the file read as a left movie is, flattened into flat; noErr or why not.
OSErr flattenLeftMovie(const std::string& file, const std::string& flat) {
    short refNum = 0;
    if (OSErr err = OpenMovieFile(file.c_str(), &refNum, 1); err != noErr)
        return err;
    Movie movie = nullptr;
    OSErr err = NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr);
    if (err == noErr) {
        Movie made = FlattenMovieData(movie, 0, flat.c_str(), FOUR_CHAR("TVOD"), smSystemScript,
                                      createMovieFileDeleteCurFile);
        err = made == nullptr ? GetMoviesError() : noErr;
        DisposeMovie(made);
    }
    CloseMovieFile(refNum);
    DisposeMovie(movie);
    return err;
}

struct LeftCase {
    const char* name;
    MovieSpec spec;
    const char* codec;
};

class LeftMovieTest : public TempDirTest, public ::testing::WithParamInterface<LeftCase> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (!toolAvailable("ffprobe"))
            GTEST_SKIP() << "ffprobe not installed";
    }
    // Writes seconds of a tone and leaves the file as it is on disk at that moment in left.
    void writeAndLeave(double seconds, const std::string& left) {
        MovieWriter writer(path("writing.mov"), GetParam().spec);
        ASSERT_EQ(writer.status, noErr);
        ASSERT_EQ(writer.add(sine(long(44100 * seconds), 2, 44100, 441, 0.5)), noErr);
        copyHead(path("writing.mov"), left, SIZE_MAX);
    }
};

TEST_P(LeftMovieTest, IsReadUpToItsLastSecondAndFlattenedIntoAFinishedMovie) {
    const std::string left = path("left.mov"), flat = path("flat.mov");
    writeAndLeave(4.0, left);
    EXPECT_GE(durationOf(left), 2.5) << "a left movie is not readable as it stands";
    ASSERT_EQ(flattenLeftMovie(left, flat), noErr);
    EXPECT_EQ(probeStream(flat, "codec_name"), GetParam().codec);
    EXPECT_NEAR(durationOf(flat), 4.0, 1.3);
    EXPECT_EQ(topLevelAtoms(flat).back(), "moov");
}

TEST_P(LeftMovieTest, ACutAnywhereKeepsTheWholeSamplesBeforeIt) {
    const std::string left = path("left.mov"), flat = path("flat.mov");
    writeAndLeave(4.0, left);
    const std::size_t size = readFile(left).size();
    double previous = 0.0;
    for (std::size_t cut : {size / 4, size / 2, size / 2 + 333, size * 3 / 4, size - 1}) {
        const std::string piece = path("piece.mov");
        copyHead(left, piece, cut);
        if (flattenLeftMovie(piece, flat) != noErr)
            continue; // nothing whole yet
        const double seconds = durationOf(flat);
        EXPECT_GT(seconds, 0.0) << "cut at " << cut;
        EXPECT_LE(seconds, 4.01) << "cut at " << cut;
        EXPECT_GE(seconds + 0.01, previous) << "a later cut keeps less, at " << cut;
        previous = seconds;
    }
    EXPECT_GE(previous, 2.0);
}

TEST_P(LeftMovieTest, AFinishedMovieIsLaidOutFlatWithItsIndexLast) {
    const std::string file = path("finished.mov");
    {
        MovieWriter writer(file, GetParam().spec);
        ASSERT_EQ(writer.add(sine(44100 * 3, 2, 44100, 441, 0.5)), noErr);
        ASSERT_EQ(writer.finish(), noErr);
    }
    const auto atoms = topLevelAtoms(file);
    EXPECT_EQ(std::count(atoms.begin(), atoms.end(), "moof"), 0) << ::testing::PrintToString(atoms);
    EXPECT_EQ(atoms.back(), "moov") << ::testing::PrintToString(atoms);
    EXPECT_NEAR(durationOf(file), 3.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LeftMovieTest,
    ::testing::Values(LeftCase{"Twos16", {kTwosComplement, 2, 44100, 44100, 16}, "pcm_s16be"},
                      LeftCase{"IMA4", {kIMACompression, 2, 44100, 44100, 16}, "adpcm_ima_qt"},
                      LeftCase{"AAC", {kMPEG4AudioFormat, 2, 44100, 44100, 16}, "aac"}),
    [](const auto& info) { return std::string(info.param.name); });

class LeftMovieExportTest : public TempDirTest {};

TEST_F(LeftMovieExportTest, ALeftAACMovieIsExportedUpToItsLastWholeSample) {
    if (!toolAvailable("ffprobe"))
        GTEST_SKIP() << "ffprobe not installed";
    const std::string left = path("left.mov"), out = path("out.m4a");
    {
        MovieWriter writer(path("writing.mov"), {kMPEG4AudioFormat, 2, 44100, 44100, 16});
        ASSERT_EQ(writer.add(sine(44100 * 4, 2, 44100, 441, 0.5)), noErr);
        copyHead(path("writing.mov"), left, readFile(path("writing.mov")).size() - 100);
    }
    short refNum = 0;
    ASSERT_EQ(OpenMovieFile(left.c_str(), &refNum, 1), noErr);
    Movie movie = nullptr;
    ASSERT_EQ(NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr), noErr);
    EXPECT_EQ(ConvertMovieToFile(movie, nullptr, out.c_str(), kQTFileTypeMP4, 0, smSystemScript,
                                 nullptr, createMovieFileDeleteCurFile, nullptr),
              noErr);
    CloseMovieFile(refNum);
    DisposeMovie(movie);
    EXPECT_EQ(probeStream(out, "codec_name"), "aac");
    EXPECT_EQ(probeTag(out, "major_brand"), "M4A ");
    EXPECT_NEAR(durationOf(out), 4.0, 1.3);
}

TEST_F(LeftMovieExportTest, WhatIsNoMovieGivesNoMovie) {
    const std::string junk = path("junk.mov");
    std::ofstream(junk) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\nhttp://127.0.0.1:9/a.ts\n";
    short refNum = 0;
    ASSERT_EQ(OpenMovieFile(junk.c_str(), &refNum, 1), noErr);
    Movie movie = nullptr;
    EXPECT_EQ(NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr), invalidMovie);
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(CloseMovieFile(refNum), noErr);
    EXPECT_EQ(OpenMovieFile(path("none.mov").c_str(), &refNum, 1), fnfErr);
}

} // namespace
