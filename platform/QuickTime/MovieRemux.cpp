#include "QuickTime/MovieRemux.h"

#include "QuickTime/MovieFile.h"
#include "QuickTime/MovieRecord.h"

#include <cstddef>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace QuickTimeMovies {

namespace {

constexpr std::size_t kLargestMovieAllocation = std::size_t(256) << 20;

// Movie files are read as movies only: a file that only looks like some other format (a
// playlist naming other files or addresses) is never opened as that.
int openMovieInput(const std::string& path, AVFormatContext** input) {
    // A damaged or crafted movie's tables can claim counts that make the reader ask for
    // gigabytes at once; no buffer a movie of ours needs comes near this bound, so such a
    // request fails and the file is refused instead.
    static const bool bounded = [] {
        av_max_alloc(kLargestMovieAllocation);
        return true;
    }();
    (void)bounded;
    return avformat_open_input(input, path.c_str(), av_find_input_format("mov"), nullptr);
}

struct RemuxContext {
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    std::unique_ptr<MovieFile> file; // the output's I/O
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

OSErr openRemux(const std::string& source, const std::string& target, const RemuxOptions& options,
                RemuxContext* ctx) {
    if (openMovieInput(source, &ctx->input) < 0)
        return invalidMovie;
    if (avformat_alloc_output_context2(&ctx->output, nullptr, options.format, target.c_str()) < 0 ||
        (ctx->packet = av_packet_alloc()) == nullptr)
        return memFullErr;
    for (unsigned i = 0; i < ctx->input->nb_streams; ++i) {
        const AVStream* in = ctx->input->streams[i];
        if (in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return invalidMovie;
        const bool aac = in->codecpar->codec_id == AV_CODEC_ID_AAC;
        if (options.aacOnly && !aac)
            return noCodecErr;
        AVStream* out = avformat_new_stream(ctx->output, nullptr);
        if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return memFullErr;
        out->codecpar->codec_tag = 0;
        if (aac && out->codecpar->frame_size == 0)
            out->codecpar->frame_size = 1024; // AAC frames
        out->time_base = in->time_base;
    }
    if (ctx->input->nb_streams == 0)
        return invalidMovie;
    if (OSErr err = MovieFile::create(target, &ctx->file); err != noErr)
        return err;
    ctx->file->setVariableSizes(true);
    ctx->output->pb = ctx->file->io();
    ctx->output->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(ctx->output, nullptr) < 0)
        return noCodecErr;
    ctx->headerWritten = true;
    return noErr;
}

// The next packet of the source in ctx->packet: noErr, or eofErr at its end. A source that may
// be cut short ends at its first packet that cannot be read whole.
OSErr readPacket(const RemuxOptions& options, RemuxContext* ctx) {
    const int status = av_read_frame(ctx->input, ctx->packet);
    if (status == AVERROR_EOF)
        return eofErr;
    const bool cutShort = status < 0 || (ctx->packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    if (!cutShort)
        return noErr;
    av_packet_unref(ctx->packet);
    return options.toLastWholePacket ? eofErr : ioErr;
}

// Copies every packet, reporting the share of the source read so far. When the disk fills, the
// packets copied until then are finished into a complete file, and the answer is dskFulErr.
OSErr copyPackets(const RemuxOptions& options, RemuxContext* ctx) {
    const std::int64_t total = std::max<std::int64_t>(avio_size(ctx->input->pb), 1);
    double reported = 0.0;
    bool full = false;
    std::uint64_t copied = 0;
    for (;;) {
        const OSErr read = readPacket(options, ctx);
        if (read == eofErr)
            break;
        if (read != noErr)
            return read;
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
            return MovieFile::statusOf(written);
        ctx->file->added(1, bytes, duration);
        ++copied;
        const double fraction = double(position) / double(total);
        if (fraction - reported >= 0.01) {
            reported = fraction;
            if (reportProgress(options.progress, movieProgressUpdatePercent, fraction) != noErr)
                return userCanceledErr;
        }
    }
    if (copied == 0)
        return invalidMedia; // not one whole sample: no movie to write
    ctx->trailerWritten = true;
    if (const int status = av_write_trailer(ctx->output); status < 0)
        return MovieFile::statusOf(status);
    if (OSErr err = ctx->file->close(); err != noErr)
        return err;
    ctx->complete = true;
    return full || ctx->file->full() ? dskFulErr : noErr;
}

} // namespace

OSErr remuxMovieFile(const std::string& source, const std::string& target,
                     const RemuxOptions& options, bool* complete) {
    OSErr err = noErr;
    bool whole = false;
    {
        RemuxContext ctx;
        err = openRemux(source, target, options, &ctx);
        if (err == noErr)
            err = copyPackets(options, &ctx);
        whole = ctx.complete;
    }
    if (!whole)
        std::remove(target.c_str());
    if (complete != nullptr)
        *complete = whole;
    return err;
}

bool isReadableMovieFile(const std::string& path) {
    AVFormatContext* input = nullptr;
    if (openMovieInput(path, &input) < 0)
        return false;
    bool sound = input->nb_streams > 0;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        sound = sound && input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    avformat_close_input(&input);
    return sound;
}

} // namespace QuickTimeMovies
