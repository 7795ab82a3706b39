// The session's encoder settings reaching the movie and MPEG-4 files the controller delivers:
// the bit rate of the session's record, read back from the file with ffprobe.
#include "ControllerFixture.h"

#include <cstdlib>

namespace ctltest {
namespace {

struct EncodingCase {
    const char* name;
    const char* format;
    const char* extension;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionEncoding : public ControllerTest, public ::testing::WithParamInterface<EncodingCase> {
protected:
    // Records three seconds of the microphone with the session's bit rate (kbit/s) and answers
    // the delivered file's audio bit rate as ffprobe reads it, in kbit/s.
    double recordAt(std::uint32_t kbps, const std::string& prefix) {
        auto s = session("mic", prefix);
        s->setFileFormat(std::string(GetParam().format));
        AudioSettings settings;
        s->getAudioSettings(&settings);
        settings.bitRate = kbps;
        s->setAudioSettings(settings);
        SRSession::storeDefaultSession(*s, defaults);
        controller->updateAudioInput();
        post(kSR_Record);
        EXPECT_EQ(controller->currentState(), krec);
        for (int i = 0; i < 3; ++i)
            captureAudio(1.0);
        post(kSR_Stop);
        finish();
        const std::string file = recordings() + "/" + prefix + GetParam().extension;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        const std::string rate = run("ffprobe -v error -select_streams a:0 -show_entries "
                                     "stream=bit_rate -of default=nw=1:nk=1 '" +
                                     file + "'");
        return std::atof(rate.c_str()) / 1000.0;
    }
    static std::string run(const std::string& command) {
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
        return out;
    }
};

TEST_P(SessionEncoding, FileTakesTheSessionsBitRate) {
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe is not installed";
    makeController();
    const double low = recordAt(48, "low");
    const double high = recordAt(256, "high");
    EXPECT_LE(low, 48 * 1.2);
    EXPECT_GT(high, 2.5 * low);
}

INSTANTIATE_TEST_SUITE_P(Formats, SessionEncoding,
                         ::testing::Values(EncodingCase{"movie", "mov", ".mov"},
                                           EncodingCase{"mpeg4", "mpeg4", ".m4a"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ctltest
