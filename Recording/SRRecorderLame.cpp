// The MP3 side of the recorder: LAME's parameters and tags at the start, the info tag at the end.

#include "SRRecorder.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char year[16] = {};
    std::strftime(year, sizeof year, "%Y", &local);
    return year;
}

// Applies the settings; the first non-zero answer of a setter.
int configureLame(lame_t lame, const AudioSettings& settings, UnsignedFixed inputRate) {
    int s = lame_set_num_channels(lame, 2);
    if (s == 0)
        s = lame_set_in_samplerate(lame, int(inputRate >> 16));
    if (s == 0)
        s = lame_set_out_samplerate(lame, int(settings.sampleRate >> 16));
    if (s == 0 && settings.numChannels == 2)
        s = lame_set_mode(lame, STEREO);
    else if (s == 0 && settings.numChannels == 1)
        s = lame_set_mode(lame, MONO);
    if (s == 0) {
        switch (settings.encodingType) {
        case 0:
            s = lame_set_VBR(lame, vbr_off);
            break;
        case 1:
            // LAME takes the average rate of ABR from its own setting, not from the bit rate.
            s = lame_set_VBR(lame, vbr_abr);
            if (s == 0)
                s = lame_set_VBR_mean_bitrate_kbps(lame, int(settings.bitRate));
            break;
        case 2:
            s = lame_set_VBR(lame, vbr_rh);
            break;
        default:
            break;
        }
    }
    if (s == 0)
        s = lame_set_brate(lame, int(settings.bitRate));
    if (s == 0)
        s = lame_set_quality(lame, int(settings.encoderQuality));
    return s;
}

} // namespace

OSStatus SRRecorder::setUpLame(const AudioSettings& settings,
                               const AudioStreamBasicDescription& input) {
    mLame = lame_init();
    if (mLame == nullptr)
        return 1;
    if (int s = configureLame(mLame, settings, mInputRate); s != 0)
        return OSStatus(s);
    if (lame_init_params(mLame) == -1)
        return -1;
    id3tag_set_artist(mLame, kSRApplicationName);
    id3tag_set_year(mLame, currentYear().c_str());
    id3tag_set_comment(mLame, kSRMakerWebAddress);
    id3tag_set_genre(mLame, "Sound Clip");

    mAudioFileFRef = ::open(mDestFilePath.c_str(), O_RDWR | O_CLOEXEC);
    if (mAudioFileFRef < 0)
        return fnfErr;
    _converter = SRConverter::initWithLAME(mLame, settings, settings, mAudioFileFRef);
    if (_converter == nullptr)
        return 1;
    _converter->setOutputFile(mAudioFileFRef);
    _converter->setSizeLimit(mSizeLimit);
    if (OSStatus s = _converter->setUpMixerWithFormat(input, input); s != noErr)
        return s;
    _converter->setDelegate(weak_from_this());
    _converter->runLameWith(_ringBuffer);
    return noErr;
}

void SRRecorder::finishLame() {
    // A file whose writing failed keeps LAME's placeholder frame: its counts would not match.
    if (_converter->failure() == noErr) {
        const int fd = ::open(mDestFilePath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            if (FILE* file = ::fdopen(fd, "r+")) {
                lame_mp3_tags_fid(mLame, file);
                std::fclose(file);
            } else {
                ::close(fd);
            }
        }
    }
    lame_close(mLame);
    mLame = nullptr;
}
