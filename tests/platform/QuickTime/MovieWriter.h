#pragma once
// Writes a movie with one sound track the way the recorder does: converter, sound description
// (the recorder's own, with the codec's cookie as 'wave'), movie file, track, media, samples, movie
// resource.

#include "QuickTime/Movies.h"
#include "QuickTime/SoundConverter.h"
#include "QuickTime/SoundDescription.h"

#include "Recording/SRSoundDescription.h"

#include "ConverterDriver.h"

#include <string>
#include <vector>

namespace qttest {

struct MovieSpec {
    OSType format;
    short channels;
    unsigned inRate;
    unsigned outRate;
    short sampleSize;
};

class MovieWriter {
public:
    MovieWriter(const std::string& path, const MovieSpec& spec) : mSpec(spec) {
        SoundComponentData src = floatSource(2, spec.inRate);
        SoundComponentData dst =
            destination(spec.format, spec.channels, spec.outRate, spec.sampleSize);
        status = SoundConverterOpen(&src, &dst, &mConverter);
        if (status != noErr)
            return;
        SoundConverterSetInfo(mConverter, siClientAcceptsVBR, reinterpret_cast<void*>(1));
        CompressionInfo info{};
        SoundConverterGetInfo(mConverter, siCompressionFactor, &info);
        mInfo = info;
        desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescriptionV1)));
        SRFillSoundDescription(**reinterpret_cast<SoundDescriptionV1Handle>(desc), dst, info);
        Handle cookie = nullptr;
        SoundConverterGetInfo(mConverter, siDecompressionParams, &cookie);
        if (cookie != nullptr) {
            AddSoundDescriptionExtension(desc, cookie, FOUR_CHAR("wave"));
            SoundConverterSetInfo(mConverter, siCompressionParams, *cookie);
            DisposeHandle(cookie);
        }
        UnsignedFixed outRate = dst.sampleRate;
        SoundConverterGetInfo(mConverter, siCompressionOutputSampleRate, &outRate);
        SoundConverterBeginConversion(mConverter);
        status = CreateMovieFile(path.c_str(), FOUR_CHAR("TVOD"), smSystemScript,
                                 createMovieFileDontCreateResFile, &refNum, &movie);
        if (status != noErr)
            return;
        track = NewMovieTrack(movie, 0, 0, kFullVolume);
        media = NewTrackMedia(track, SoundMediaType, TimeScale(outRate >> 16), nullptr, 0);
        status = BeginMediaEdits(media);
    }

    OSErr add(const std::vector<float>& frames) {
        ConverterDriver driver(mConverter, 2);
        const bool vbr = mInfo.compressionID == variableCompression;
        return driver.encode(
            frames, 1024, [&](const std::uint8_t* b, unsigned long n, unsigned long f) {
                Ptr data = reinterpret_cast<Ptr>(const_cast<std::uint8_t*>(b));
                const OSErr err =
                    vbr ? AddMediaSample(media, &data, 0, n, mInfo.samplesPerPacket,
                                         reinterpret_cast<SampleDescriptionHandle>(desc), long(f),
                                         0, nullptr)
                        : AddMediaSample(media, &data, 0, n, 1,
                                         reinterpret_cast<SampleDescriptionHandle>(desc),
                                         long(f) * mInfo.samplesPerPacket, 0, nullptr);
                if (err != noErr)
                    sampleErrors++;
            });
    }

    OSErr finish() {
        if (OSErr err = EndMediaEdits(media); err != noErr)
            return err;
        if (OSErr err = InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1);
            err != noErr)
            return err;
        short resId = 0;
        return AddMovieResource(movie, refNum, &resId, nullptr);
    }

    ~MovieWriter() {
        if (desc != nullptr)
            RemoveSoundDescriptionExtension(desc, FOUR_CHAR("wave"));
        SoundConverterClose(mConverter);
        if (refNum != 0)
            CloseMovieFile(refNum);
        DisposeTrackMedia(media);
        DisposeMovieTrack(track);
        DisposeMovie(movie);
        DisposeHandle(reinterpret_cast<Handle>(desc));
    }

    OSErr status = noErr;
    Movie movie = nullptr;
    Track track = nullptr;
    Media media = nullptr;
    short refNum = 0;
    SoundDescriptionHandle desc = nullptr;
    int sampleErrors = 0; // media samples that could not be added

private:
    MovieSpec mSpec;
    SoundConverter mConverter = nullptr;
    CompressionInfo mInfo{};
};

} // namespace qttest
