#include "QuickTime/Movies.h"

#include "QuickTime/AudioEncoder.h"
#include "QuickTime/MovieRecord.h"
#include "QuickTime/MovieRemux.h"
#include "QuickTime/PacketLayout.h"
#include "QuickTime/SoundCompressorCatalog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

using QuickTimeMovies::setMoviesError;

namespace {

thread_local OSErr tMoviesError = noErr;

std::mutex gFilesLock;
std::map<short, MovieRecord*> gOpenFiles; // guarded by gFilesLock
short gNextRefNum = 1;                    // guarded by gFilesLock

// A movie is written in fragments, each with its own index, so that a file whose writer ends
// before finishing it stays readable up to its last fragment; finishing lays it out flat. A
// writer killed loses the fragment it was gathering: a quarter of a second at most.
constexpr const char* kFragmentedLayout = "frag_custom+empty_moov+skip_trailer";
constexpr int kFragmentsPerSecond = 4;

constexpr int kAACRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                             22050, 16000, 12000, 11025, 8000,  7350};

int nearestAACRate(int rate) {
    int best = kAACRates[0];
    for (int r : kAACRates)
        if (std::abs(r - rate) < std::abs(best - rate))
            best = r;
    return best;
}

// Whether the decompression parameters describe AAC at that rate and channel count.
bool cookieFits(const std::vector<std::uint8_t>& cookie, int rate, int channels) {
    if (cookie.size() < 2)
        return false;
    const int rateIndex = ((cookie[0] & 7) << 1) | (cookie[1] >> 7);
    const int channelConfig = (cookie[1] >> 3) & 0xF;
    return rateIndex < int(std::size(kAACRates)) && kAACRates[rateIndex] == rate &&
           channelConfig == channels;
}

std::vector<std::uint8_t> aacParameters(SoundDescriptionHandle desc, int rate, int channels) {
    Handle wave = nullptr;
    std::vector<std::uint8_t> cookie;
    if (GetSoundDescriptionExtension(desc, &wave, FOUR_CHAR("wave")) == noErr) {
        cookie.assign(*wave, *wave + GetHandleSize(wave));
        DisposeHandle(wave);
    }
    if (!cookieFits(cookie, rate, channels))
        cookie = QuickTimeCodecs::aacCookie(rate, channels);
    return cookie;
}

// Makes the track's stream from the first sample's description and writes the file's head.
OSErr startStream(MediaRecord* media, SoundDescriptionHandle desc) {
    MovieRecord* movie = media->track->movie;
    const SoundDescription& d = **desc;
    QuickTimeCodecs::FormatLayout layout{};
    if (OSErr err = QuickTimeCodecs::layoutFor(d.dataFormat, d.sampleSize, &layout); err != noErr)
        return err;
    int rate = int(d.sampleRate >> 16);
    if (layout.codecId == AV_CODEC_ID_AAC)
        rate = nearestAACRate(rate); // what the encoder ran at when the rate was not one of AAC's
    if (rate <= 0 || d.numChannels < 1 || d.numChannels > 8 || media->timeScale <= 0)
        return paramErr;
    AVStream* stream = avformat_new_stream(movie->output, nullptr);
    if (stream == nullptr)
        return memFullErr;
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AVCodecID(layout.codecId);
    par->sample_rate = rate;
    av_channel_layout_default(&par->ch_layout, d.numChannels);
    par->bits_per_coded_sample = d.sampleSize;
    par->block_align = int(layout.bytesPerPacket) * d.numChannels;
    par->frame_size = layout.samplesPerPacket > 1 ? int(layout.samplesPerPacket) : 0;
    if (par->codec_id == AV_CODEC_ID_AAC) {
        const auto cookie = aacParameters(desc, rate, d.numChannels);
        par->extradata =
            static_cast<std::uint8_t*>(av_mallocz(cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (par->extradata == nullptr)
            return memFullErr;
        std::copy(cookie.begin(), cookie.end(), par->extradata);
        par->extradata_size = int(cookie.size());
    }
    stream->time_base = AVRational{1, media->timeScale};
    AVDictionary* layoutOptions = nullptr;
    av_dict_set(&layoutOptions, "movflags", kFragmentedLayout, 0);
    const int header = avformat_write_header(movie->output, &layoutOptions);
    av_dict_free(&layoutOptions);
    if (header < 0)
        return badComponentType;
    media->stream = stream;
    media->format = d.dataFormat;
    media->compressionID = layout.compressionID;
    media->samplesPerPacket = layout.samplesPerPacket;
    media->bytesPerFrame = layout.bytesPerPacket * unsigned(d.numChannels);
    movie->headerWritten = true;
    movie->file->setVariableSizes(media->compressionID == variableCompression);
    return noErr;
}

OSErr writePacket(MediaRecord* media, const std::uint8_t* data, size_t size,
                  std::int64_t duration) {
    MovieRecord* movie = media->track->movie;
    AVPacket* packet = movie->packet;
    av_packet_unref(packet);
    packet->data = const_cast<std::uint8_t*>(data);
    packet->size = int(size);
    packet->stream_index = media->stream->index;
    const AVRational mediaBase{1, media->timeScale};
    packet->pts = packet->dts = av_rescale_q(media->duration, mediaBase, media->stream->time_base);
    packet->duration = av_rescale_q(duration, mediaBase, media->stream->time_base);
    const int status = av_write_frame(movie->output, packet);
    packet->data = nullptr;
    packet->size = 0;
    if (status < 0)
        return QuickTimeMovies::MovieFile::statusOf(status);
    media->duration += duration;
    return noErr;
}

// How the data of one call is cut into the packets the file keeps: one per variable packet,
// one per fixed block, one run of frames for uncompressed sound.
struct PacketCut {
    std::uint64_t count;
    std::int64_t duration; // of each packet
};

PacketCut cutOf(const MediaRecord* media, unsigned long size, TimeValue durationPerSample,
                long numberOfSamples) {
    if (media->compressionID == variableCompression)
        return {std::uint64_t(numberOfSamples), durationPerSample};
    if (media->compressionID == fixedCompression && media->samplesPerPacket > 1 &&
        media->bytesPerFrame != 0)
        return {size / media->bytesPerFrame, media->samplesPerPacket};
    return {1, std::int64_t(durationPerSample) * numberOfSamples};
}

OSErr writeSamples(MediaRecord* media, const std::uint8_t* data, unsigned long size,
                   TimeValue durationPerSample, long numberOfSamples) {
    if (media->compressionID == variableCompression) {
        std::vector<std::uint32_t> sizes{std::uint32_t(size)};
        if (numberOfSamples != 1 &&
            !QuickTimeCodecs::findPacketLayout(data, size, size_t(numberOfSamples), &sizes))
            return paramErr;
        for (std::uint32_t packetSize : sizes) {
            if (OSErr err = writePacket(media, data, packetSize, durationPerSample); err != noErr)
                return err;
            data += packetSize;
        }
        return noErr;
    }
    const std::int64_t total = std::int64_t(durationPerSample) * numberOfSamples;
    if (media->compressionID == fixedCompression && media->samplesPerPacket > 1) {
        const size_t block = media->bytesPerFrame;
        if (block == 0 || size % block != 0)
            return paramErr;
        for (size_t offset = 0; offset < size; offset += block)
            if (OSErr err = writePacket(media, data + offset, block, media->samplesPerPacket);
                err != noErr)
                return err;
        return noErr;
    }
    return writePacket(media, data, size, total);
}

// Writes the fragment gathered so far, with its index, and hands it to the file.
OSErr writeFragment(MediaRecord* media) {
    MovieRecord* movie = media->track->movie;
    const int status = av_write_frame(movie->output, nullptr);
    avio_flush(movie->output->pb);
    media->fragmentStart = media->duration;
    movie->file->fragmentWritten();
    if (status < 0)
        return QuickTimeMovies::MovieFile::statusOf(status);
    return movie->output->pb->error < 0
               ? QuickTimeMovies::MovieFile::statusOf(movie->output->pb->error)
               : noErr;
}

// Writes the samples of one call whole, or, once the disk is full, none of them.
OSErr storeSamples(MediaRecord* media, const std::uint8_t* data, unsigned long size,
                   TimeValue durationPerSample, long numberOfSamples) {
    QuickTimeMovies::MovieFile& file = *media->track->movie->file;
    const PacketCut cut = cutOf(media, size, durationPerSample, numberOfSamples);
    if (!file.makeRoomFor(cut.count, size, cut.duration))
        return dskFulErr;
    const OSErr err = writeSamples(media, data, size, durationPerSample, numberOfSamples);
    file.added(cut.count, size, cut.duration);
    file.holding(size);
    if (err != noErr)
        return err;
    if ((media->duration - media->fragmentStart) * kFragmentsPerSecond >=
        std::int64_t(media->timeScale))
        return writeFragment(media);
    return noErr;
}

// The fragments become one finished movie, its index after the samples. Without room for the
// copy the movie stays in fragments, whole and readable all the same.
void flattenInPlace(const std::string& path) {
    const std::string flat = path + ".flat";
    QuickTimeMovies::RemuxOptions options;
    options.format = "mov";
    bool complete = false;
    if (QuickTimeMovies::remuxMovieFile(path, flat, options, &complete) == noErr && complete &&
        std::rename(flat.c_str(), path.c_str()) == 0)
        return;
    std::remove(flat.c_str());
}

// Writes the movie resource when it is not written yet (and lets the writer go of what it
// holds); the status of the file's writes.
OSErr writeResource(MovieRecord* movie) {
    if (movie->output == nullptr || !movie->headerWritten || movie->resourceWritten)
        return noErr;
    const int status = av_write_trailer(movie->output);
    movie->resourceWritten = true;
    if (status < 0)
        return QuickTimeMovies::MovieFile::statusOf(status);
    return noErr;
}

void closeOutput(MovieRecord* movie) {
    if (movie->output == nullptr)
        return;
    // A file closed without its movie resource still gets one, so that the samples already
    // written are not lost.
    const bool unfinished = movie->headerWritten && !movie->resourceWritten;
    writeResource(movie);
    if (movie->file != nullptr)
        movie->file->close();
    movie->output->pb = nullptr;
    avformat_free_context(movie->output);
    movie->output = nullptr;
    movie->file.reset();
    if (unfinished || movie->flattenPending)
        flattenInPlace(movie->path);
    movie->flattenPending = false;
}

// Gives the open file its reference number.
short registerFile(MovieRecord* movie) {
    std::lock_guard<std::mutex> lock(gFilesLock);
    while (gOpenFiles.count(gNextRefNum) != 0 || gNextRefNum <= 0)
        gNextRefNum = short(gNextRefNum <= 0 ? 1 : gNextRefNum + 1);
    movie->resRefNum = gNextRefNum++;
    gOpenFiles[movie->resRefNum] = movie;
    return movie->resRefNum;
}

MovieRecord* movieOfRefNum(short resRefNum) {
    std::lock_guard<std::mutex> lock(gFilesLock);
    auto found = gOpenFiles.find(resRefNum);
    return found == gOpenFiles.end() ? nullptr : found->second;
}

} // namespace

namespace QuickTimeMovies {

OSErr setMoviesError(OSErr err) {
    tMoviesError = err;
    return err;
}

OSErr reportProgress(Movie movie, short message, double fraction) {
    if (movie == nullptr || movie->progress == nullptr)
        return noErr;
    const Fixed done = Fixed(std::clamp(fraction, 0.0, 1.0) * 65536.0);
    return movie->progress(movie, message, progressOpExportMovie, done, movie->progressRefcon);
}

} // namespace QuickTimeMovies

OSErr EnterMovies() {
    return setMoviesError(noErr);
}

OSErr ExitMoviesOnThread() {
    return noErr;
}

OSErr GetMoviesError() {
    return tMoviesError;
}

OSErr CreateMovieFile(const char* path, OSType, ScriptCode, long, short* resRefNum,
                      Movie* newmovie) {
    if (path == nullptr || *path == '\0' || resRefNum == nullptr || newmovie == nullptr)
        return setMoviesError(paramErr);
    auto movie = std::make_unique<MovieRecord>();
    movie->path = path;
    if (avformat_alloc_output_context2(&movie->output, nullptr, "mov", path) < 0)
        return setMoviesError(memFullErr);
    movie->packet = av_packet_alloc();
    OSErr opened = movie->packet == nullptr ? memFullErr : noErr;
    if (opened == noErr)
        opened = QuickTimeMovies::MovieFile::create(path, &movie->file);
    if (opened != noErr) {
        closeOutput(movie.get());
        av_packet_free(&movie->packet);
        return setMoviesError(opened);
    }
    movie->output->pb = movie->file->io();
    movie->output->flags |= AVFMT_FLAG_CUSTOM_IO;
    *resRefNum = registerFile(movie.get());
    *newmovie = movie.release();
    return setMoviesError(noErr);
}

OSErr OpenMovieFile(const char* path, short* resRefNum, SInt8) {
    if (path == nullptr || *path == '\0' || resRefNum == nullptr)
        return setMoviesError(paramErr);
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return setMoviesError(fnfErr);
    auto movie = std::make_unique<MovieRecord>();
    movie->path = path;
    movie->readFromFile = true;
    movie->resourceWritten = true;
    *resRefNum = registerFile(movie.release());
    return setMoviesError(noErr);
}

OSErr NewMovieFromFile(Movie* theMovie, short resRefNum, short* resId, StringPtr, short,
                       Boolean* dataRefWasChanged) {
    if (theMovie == nullptr)
        return setMoviesError(paramErr);
    MovieRecord* movie = movieOfRefNum(resRefNum);
    if (movie == nullptr || !movie->readFromFile || movie->handedOut)
        return setMoviesError(paramErr);
    if (!QuickTimeMovies::isReadableMovieFile(movie->path))
        return setMoviesError(invalidMovie);
    movie->handedOut = true;
    if (resId != nullptr)
        *resId = 128;
    if (dataRefWasChanged != nullptr)
        *dataRefWasChanged = false;
    *theMovie = movie;
    return setMoviesError(noErr);
}

Movie FlattenMovieData(Movie theMovie, long, const char* theFile, OSType, ScriptCode, long) {
    if (theMovie == nullptr || theFile == nullptr || *theFile == '\0') {
        setMoviesError(paramErr);
        return nullptr;
    }
    if (!theMovie->resourceWritten) {
        setMoviesError(invalidMovie);
        return nullptr;
    }
    QuickTimeMovies::RemuxOptions options;
    options.format = "mov";
    options.toLastWholePacket = theMovie->readFromFile;
    bool complete = false;
    const OSErr err = QuickTimeMovies::remuxMovieFile(theMovie->path, theFile, options, &complete);
    if (err != noErr) {
        // Only the whole movie is a flattened copy of it.
        if (complete)
            std::remove(theFile);
        setMoviesError(err);
        return nullptr;
    }
    auto flat = std::make_unique<MovieRecord>();
    flat->path = theFile;
    flat->readFromFile = true;
    flat->resourceWritten = true;
    flat->handedOut = true;
    setMoviesError(noErr);
    return flat.release();
}

OSErr AddMovieResource(Movie theMovie, short resRefNum, short* resId, ConstStr255Param) {
    if (theMovie == nullptr || movieOfRefNum(resRefNum) != theMovie)
        return setMoviesError(invalidMovie);
    if (resId != nullptr)
        *resId = 128;
    if (theMovie->resourceWritten)
        return setMoviesError(noErr);
    if (!theMovie->headerWritten || theMovie->output == nullptr)
        return setMoviesError(invalidMedia);
    const OSErr written = writeResource(theMovie);
    // The movie is complete: the space held back for its resource goes back to the disk.
    const OSErr closed = theMovie->file->close();
    theMovie->output->pb = nullptr;
    theMovie->flattenPending = true;
    return setMoviesError(written != noErr ? written : closed);
}

OSErr CloseMovieFile(short resRefNum) {
    MovieRecord* movie = nullptr;
    {
        std::lock_guard<std::mutex> lock(gFilesLock);
        auto found = gOpenFiles.find(resRefNum);
        if (found == gOpenFiles.end())
            return setMoviesError(paramErr);
        movie = found->second;
        gOpenFiles.erase(found);
    }
    closeOutput(movie);
    movie->resRefNum = 0;
    if (movie->readFromFile && !movie->handedOut)
        delete movie; // opened, but no movie was made of it
    return setMoviesError(noErr);
}

void DisposeMovie(Movie theMovie) {
    if (theMovie == nullptr)
        return;
    if (theMovie->resRefNum != 0)
        CloseMovieFile(theMovie->resRefNum);
    if (theMovie->track != nullptr)
        theMovie->track->movie = nullptr;
    av_packet_free(&theMovie->packet);
    delete theMovie;
}

void SetMovieActive(Movie theMovie, Boolean active) {
    if (theMovie != nullptr)
        theMovie->active = active != 0;
}

void SetMovieProgressProc(Movie theMovie, MovieProgressUPP p, long refcon) {
    if (theMovie == nullptr)
        return;
    theMovie->progress = p;
    theMovie->progressRefcon = refcon;
}

Track NewMovieTrack(Movie theMovie, Fixed, Fixed, short) {
    if (theMovie == nullptr) {
        setMoviesError(invalidMovie);
        return nullptr;
    }
    if (theMovie->track != nullptr || theMovie->headerWritten) {
        setMoviesError(paramErr);
        return nullptr;
    }
    theMovie->track = new TrackRecord{theMovie, nullptr};
    setMoviesError(noErr);
    return theMovie->track;
}

void DisposeMovieTrack(Track theTrack) {
    if (theTrack == nullptr)
        return;
    if (theTrack->movie != nullptr)
        theTrack->movie->track = nullptr;
    if (theTrack->media != nullptr)
        theTrack->media->track = nullptr;
    delete theTrack;
}

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType) {
    if (theTrack == nullptr || theTrack->movie == nullptr) {
        setMoviesError(invalidTrack);
        return nullptr;
    }
    if (mediaType != SoundMediaType || timeScale <= 0 || dataRef != nullptr ||
        theTrack->media != nullptr) {
        setMoviesError(paramErr);
        return nullptr;
    }
    theTrack->media = new MediaRecord();
    theTrack->media->track = theTrack;
    theTrack->media->timeScale = timeScale;
    setMoviesError(noErr);
    return theTrack->media;
}

void DisposeTrackMedia(Media theMedia) {
    if (theMedia == nullptr)
        return;
    if (theMedia->track != nullptr)
        theMedia->track->media = nullptr;
    delete theMedia;
}

OSErr BeginMediaEdits(Media theMedia) {
    if (theMedia == nullptr)
        return setMoviesError(invalidMedia);
    theMedia->editing = true;
    return setMoviesError(noErr);
}

OSErr EndMediaEdits(Media theMedia) {
    if (theMedia == nullptr)
        return setMoviesError(invalidMedia);
    theMedia->editing = false;
    return setMoviesError(noErr);
}

OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                     TimeValue durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long numberOfSamples, short, TimeValue* sampleTime) {
    if (theMedia == nullptr || theMedia->track == nullptr || theMedia->track->movie == nullptr)
        return setMoviesError(invalidMedia);
    MovieRecord* movie = theMedia->track->movie;
    if (!theMedia->editing || movie->output == nullptr || movie->resourceWritten)
        return setMoviesError(paramErr);
    if (dataIn == nullptr || *dataIn == nullptr || inOffset < 0 || size == 0 || size > 0x7FFFFFFF ||
        durationPerSample <= 0 || numberOfSamples <= 0)
        return setMoviesError(paramErr);
    if (theMedia->stream == nullptr) {
        if (sampleDescriptionH == nullptr || *sampleDescriptionH == nullptr)
            return setMoviesError(paramErr);
        const auto desc = reinterpret_cast<SoundDescriptionHandle>(sampleDescriptionH);
        if (OSErr err = startStream(theMedia, desc); err != noErr)
            return setMoviesError(err);
    }
    const TimeValue start = TimeValue(theMedia->duration);
    const auto* data = reinterpret_cast<const std::uint8_t*>(*dataIn + inOffset);
    if (OSErr err = storeSamples(theMedia, data, size, durationPerSample, numberOfSamples);
        err != noErr)
        return setMoviesError(err);
    if (sampleTime != nullptr)
        *sampleTime = start;
    return setMoviesError(noErr);
}

TimeValue GetMediaDuration(Media theMedia) {
    if (theMedia == nullptr)
        return 0;
    return TimeValue(std::min<std::int64_t>(theMedia->duration, INT32_MAX));
}

TimeScale GetMediaTimeScale(Media theMedia) {
    return theMedia == nullptr ? 0 : theMedia->timeScale;
}

OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate) {
    if (theTrack == nullptr || theTrack->media == nullptr)
        return setMoviesError(invalidTrack);
    if (trackStart != 0 || mediaTime != 0 || mediaRate != fixed1 || mediaDuration < 0 ||
        mediaDuration > GetMediaDuration(theTrack->media))
        return setMoviesError(paramErr);
    return setMoviesError(noErr);
}
