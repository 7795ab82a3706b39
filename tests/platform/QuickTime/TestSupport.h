#pragma once
// Helpers of the toolbox tests: a temporary folder, reading files, running the outside tools
// that check written files, and test signals.

#include "Carbon/MacMemory.h"
#include "QuickTime/QuickTimeTypes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace qttest {

// Cases of the parameterised tests print as their name (a file brings this in with
// `using qttest::PrintTo;` beside its case structs).
template <class Case>
requires requires(const Case& c) {
    std::string(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

inline std::filesystem::path makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qt-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made == nullptr ? std::filesystem::path() : std::filesystem::path(made);
}

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempDir(); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

// A new handle holding the bytes; the caller disposes of it.
inline Handle handleWith(const void* bytes, size_t size) {
    Handle h = NewHandle(Size(size));
    if (h != nullptr && size > 0)
        std::memcpy(*h, bytes, size);
    return h;
}
inline Handle handleWith(const std::vector<std::uint8_t>& bytes) {
    return handleWith(bytes.data(), bytes.size());
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool toolAvailable(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's standard output, trailing newlines removed.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// One field of the first audio stream ("codec_name", "channels", "sample_rate", "duration").
inline std::string probeStream(const std::string& file, const std::string& field) {
    return run("ffprobe -v error -select_streams a:0 -show_entries stream=" + field +
               " -of default=nw=1:nk=1 '" + file + "'");
}
inline std::string probeFormat(const std::string& file, const std::string& field) {
    return run("ffprobe -v error -show_entries format=" + field + " -of default=nw=1:nk=1 '" +
               file + "'");
}

inline std::string probeTag(const std::string& file, const std::string& tag) {
    return run("ffprobe -v error -show_entries format_tags=" + tag + " -of default=nw=1:nk=1 '" +
               file + "'");
}

// The file's audio decoded by ffmpeg as interleaved samples of the given raw format ("s16le",
// "f32le").
inline std::vector<std::uint8_t> decodeWithFFmpeg(const std::string& file, const std::string& fmt,
                                                  const std::string& outPath) {
    run("ffmpeg -v error -y -i '" + file + "' -f " + fmt + " '" + outPath + "'");
    return readFile(outPath);
}

// Interleaved frames of a sine per channel, amplitude amp: channel c at freq * (c + 1), or at
// freq on every channel when not harmonics.
inline std::vector<float> sine(long frames, int channels, double rate, double freq, double amp,
                               bool harmonics = true) {
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f) * channels + c] = float(
                amp * std::sin(2.0 * M_PI * freq * (harmonics ? c + 1 : 1) * double(f) / rate));
    return out;
}

// Interleaved frames whose samples are exact 16-bit steps: frame f, channel c holds
// ((f * 37 + c * 1001) % 65536 - 32768) / 32768.
inline std::vector<float> ramp16(long frames, int channels) {
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f) * channels + c] =
                float(double((f * 37 + c * 1001) % 65536 - 32768) / 32768.0);
    return out;
}

inline std::int16_t expectedRamp16(long f, int c) {
    return std::int16_t((f * 37 + c * 1001) % 65536 - 32768);
}

inline std::string fourCC(OSType t) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((t >> (24 - 8 * i)) & 0xFF);
    return s;
}

} // namespace qttest
