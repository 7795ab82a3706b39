#include "QuickTime/MovieExport.h"

#include "QuickTime/ComponentInstance.h"
#include "QuickTime/HandleBytes.h"
#include "QuickTime/MovieRecord.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

using QuickTimeMovies::reportProgress;
using QuickTimeMovies::setMoviesError;

namespace {

struct MovieExporterInstance : ComponentInstanceRecord {
    MovieExporterInstance() : ComponentInstanceRecord(MovieExportType, kQTFileTypeMP4) {}
    ~MovieExporterInstance() override { DisposeHandle(settings); }
    QTAtomContainer settings = nullptr;
};

// Whether the settings let the sound pass through (the only encoding the exporter does).
bool passesSoundThrough(const MovieExporterInstance* exporter) {
    if (exporter == nullptr || exporter->settings == nullptr)
        return true;
    QTAtom enso = QTFindChildByIndex(exporter->settings, kParentAtomIsContainer,
                                     kQTSettingsMovieExportEnableSound, 1, nullptr);
    if (enso == 0)
        return true;
    OSType value = 0;
    long size = 0;
    Ptr data = nullptr;
    if (QTGetAtomDataPtr(exporter->settings, enso, &size, &data) != noErr || size != 4)
        return false;
    value = (OSType(std::uint8_t(data[0])) << 24) | (OSType(std::uint8_t(data[1])) << 16) |
            (OSType(std::uint8_t(data[2])) << 8) | OSType(std::uint8_t(data[3]));
    return value == kQTSettingsSoundPassThrough;
}

struct RemuxContext {
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    std::unique_ptr<QuickTimeMovies::MovieFile> file; // the output's I/O
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    bool trailerWritten = false;
    bool complete = false; // the file is whole, with its movie resource
    ~RemuxContext() {
        if (headerWritten && !trailerWritten)
            av_write_trailer(output); // lets the muxer free what it holds
        av_packet_free(&packet);
        avformat_close_input(&input);
        if (file != nullptr)
            file->close();
        if (output != nullptr) {
            output->pb = nullptr;
            avformat_free_context(output);
        }
    }
};

OSErr openRemux(const char* source, const char* target, RemuxContext* ctx) {
    if (avformat_open_input(&ctx->input, source, nullptr, nullptr) < 0)
        return invalidMovie;
    if (avformat_alloc_output_context2(&ctx->output, nullptr, "ipod", target) < 0 ||
        (ctx->packet = av_packet_alloc()) == nullptr)
        return memFullErr;
    for (unsigned i = 0; i < ctx->input->nb_streams; ++i) {
        const AVStream* in = ctx->input->streams[i];
        if (in->codecpar->codec_id != AV_CODEC_ID_AAC)
            return noCodecErr; // the MPEG-4 audio file carries AAC only
        AVStream* out = avformat_new_stream(ctx->output, nullptr);
        if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return memFullErr;
        out->codecpar->codec_tag = 0;
        if (out->codecpar->frame_size == 0)
            out->codecpar->frame_size = 1024; // AAC frames
        out->time_base = in->time_base;
    }
    if (ctx->input->nb_streams == 0)
        return invalidMovie;
    if (OSErr err = QuickTimeMovies::MovieFile::create(target, &ctx->file); err != noErr)
        return err;
    ctx->file->setVariableSizes(true);
    ctx->output->pb = ctx->file->io();
    ctx->output->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(ctx->output, nullptr) < 0)
        return noCodecErr;
    ctx->headerWritten = true;
    return noErr;
}

// Copies every packet, reporting the share of the source read so far. When the disk fills, the
// packets copied until then are finished into a complete file, and the answer is dskFulErr.
OSErr copyPackets(Movie movie, RemuxContext* ctx) {
    const std::int64_t total = std::max<std::int64_t>(avio_size(ctx->input->pb), 1);
    double reported = 0.0;
    bool full = false;
    for (;;) {
        const int status = av_read_frame(ctx->input, ctx->packet);
        if (status == AVERROR_EOF)
            break;
        if (status < 0)
            return ioErr;
        const AVStream* in = ctx->input->streams[ctx->packet->stream_index];
        AVStream* out = ctx->output->streams[ctx->packet->stream_index];
        av_packet_rescale_ts(ctx->packet, in->time_base, out->time_base);
        ctx->packet->pos = -1;
        const std::int64_t position = avio_tell(ctx->input->pb);
        const auto bytes = std::uint64_t(ctx->packet->size);
        const std::int64_t duration = ctx->packet->duration;
        if (!ctx->file->makeRoomFor(1, bytes, duration)) {
            av_packet_unref(ctx->packet);
            full = true;
            break;
        }
        const int written = av_write_frame(ctx->output, ctx->packet);
        av_packet_unref(ctx->packet);
        if (written < 0)
            return QuickTimeMovies::MovieFile::statusOf(written);
        ctx->file->added(1, bytes, duration);
        const double fraction = double(position) / double(total);
        if (fraction - reported >= 0.01) {
            reported = fraction;
            if (reportProgress(movie, movieProgressUpdatePercent, fraction) != noErr)
                return userCanceledErr;
        }
    }
    ctx->trailerWritten = true;
    if (const int status = av_write_trailer(ctx->output); status < 0)
        return QuickTimeMovies::MovieFile::statusOf(status);
    if (OSErr err = ctx->file->close(); err != noErr)
        return err;
    ctx->complete = true;
    return full || ctx->file->full() ? dskFulErr : noErr;
}

} // namespace

namespace QuickTimeComponents {
ComponentInstanceRecord* newMovieExporter() {
    auto* exporter = new MovieExporterInstance();
    QTNewAtomContainer(&exporter->settings);
    return exporter;
}
} // namespace QuickTimeComponents

OSErr MovieExportGetSettingsAsAtomContainer(MovieExportComponent ci, QTAtomContainer* settings) {
    auto* exporter = QuickTimeComponents::instanceAs<MovieExporterInstance>(ci);
    if (exporter == nullptr)
        return badComponentInstance;
    if (settings == nullptr)
        return paramErr;
    if (exporter->settings == nullptr)
        return QTNewAtomContainer(settings);
    return QuickTimeHandles::newHandleWith(*exporter->settings, GetHandleSize(exporter->settings),
                                           settings);
}

OSErr MovieExportSetSettingsFromAtomContainer(MovieExportComponent ci, QTAtomContainer settings) {
    auto* exporter = QuickTimeComponents::instanceAs<MovieExporterInstance>(ci);
    if (exporter == nullptr)
        return badComponentInstance;
    if (settings == nullptr)
        return nilHandleErr;
    // A damaged container is refused whole (the finder checks every atom first).
    QTAtom any = 0;
    if (QTNextChildAnyType(settings, kParentAtomIsContainer, 0, &any) != noErr)
        return invalidAtomContainerErr;
    Handle copy = nullptr;
    if (OSErr err = QuickTimeHandles::newHandleWith(*settings, GetHandleSize(settings), &copy);
        err != noErr)
        return err;
    DisposeHandle(exporter->settings);
    exporter->settings = copy;
    return noErr;
}

OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, const char* outputFile, OSType fileType,
                         OSType, ScriptCode, short* resID, long, ComponentInstance userComp) {
    if (theMovie == nullptr)
        return setMoviesError(invalidMovie);
    if (onlyTrack != nullptr || outputFile == nullptr || *outputFile == '\0' ||
        fileType != kQTFileTypeMP4)
        return setMoviesError(paramErr);
    if (!theMovie->resourceWritten)
        return setMoviesError(invalidMovie);
    auto* exporter = QuickTimeComponents::instanceAs<MovieExporterInstance>(userComp);
    if (userComp != nullptr && exporter == nullptr)
        return setMoviesError(badComponentInstance);
    if (!passesSoundThrough(exporter))
        return setMoviesError(noCodecErr);
    if (resID != nullptr)
        *resID = 0;

    reportProgress(theMovie, movieProgressOpen, 0.0);
    OSErr err = noErr;
    bool complete = false;
    {
        RemuxContext ctx;
        err = openRemux(theMovie->path.c_str(), outputFile, &ctx);
        if (err == noErr)
            err = copyPackets(theMovie, &ctx);
        complete = ctx.complete;
    }
    // A file cut short by a full disk is kept, whole with what it holds; any other failure
    // leaves nothing.
    if (!complete)
        std::remove(outputFile);
    if (err == noErr)
        reportProgress(theMovie, movieProgressUpdatePercent, 1.0);
    reportProgress(theMovie, movieProgressClose, 1.0);
    return setMoviesError(err);
}
