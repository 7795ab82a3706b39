#include "PulseMonitorSource.h"
#include "AudioSupportMixer.h"
#include "CoreAudio/PulseCallback.h"
#include "CoreAudio/PulseDeadline.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kProbeSeconds = 3;
// How long each step of starting may wait for the server's answer.
constexpr pa_usec_t kAnswerLimit = 3 * PA_USEC_PER_SEC;
// A stream this far ahead of a silent one mixes without it rather than waiting. A loaded
// server can deliver one output's monitor a good fraction of a second after another's, and
// mixing without a stream that is only late shifts its audio against the others; the blocks
// held back then go out at once, so the lead stays well inside the ring beyond the quarter
// the consumer may still have to read.
constexpr std::size_t kMaxLeadBlocks = 32;

} // namespace

struct PulseMonitorSource::Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::vector<pa_stream*> streams;
    // None until the client's buffers are mapped; what arrives before is dropped.
    AudioSupportRing* ring = nullptr;
    std::unique_ptr<AudioSupportMixer> mixer;
    std::string monitorName; // filled by the sink-info answer
    // Set once every stream records, cleared before they are disconnected: a stream that ends
    // meanwhile lost its output.
    bool capturing = false;
    bool lostBeforeRing = false;      // an output went away before the ring was there
    std::uint64_t fragmentFrames = 0; // the largest fragment any stream was granted

    ~Connection() {
        if (loop != nullptr) {
            pa_threaded_mainloop_stop(loop);
        }
        for (pa_stream* s : streams) {
            if (s != nullptr) {
                pa_stream_unref(s);
            }
        }
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop != nullptr) {
            pa_threaded_mainloop_free(loop);
        }
    }

    // Called on the connection's thread after any stream got data.
    void pump() {
        mixer->drain([this](const float* block) {
            if (ring != nullptr) {
                ring->writeBlock(block);
            }
        });
    }
};

namespace {

void SignalOnState(pa_context* context, void* userdata) {
    auto* c = static_cast<PulseMonitorSource::Connection*>(userdata);
    (void)context;
    pa_threaded_mainloop_signal(c->loop, 0);
}

void StreamStateChanged(pa_stream* stream, void* userdata) {
    auto* c = static_cast<PulseMonitorSource::Connection*>(userdata);
    if (c->capturing && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        // Its output (or the server) went away. A capture records only the chosen outputs, so
        // it ends here rather than go on with whatever the server would put in their place.
        c->capturing = false;
        if (c->ring != nullptr) {
            c->ring->markSourceGone();
        } else {
            c->lostBeforeRing = true;
        }
    }
    pa_threaded_mainloop_signal(c->loop, 0);
}

bool WaitContextReady(PulseMonitorSource::Connection* c) {
    return CoreAudio::PulseWaitContextReady(c->loop, c->context, kAnswerLimit,
                                            [] { return false; });
}

void SinkMonitorAnswer(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* c = static_cast<PulseMonitorSource::Connection*>(userdata);
    if (eol == 0 && info != nullptr && info->monitor_source_name != nullptr) {
        c->monitorName = info->monitor_source_name;
    }
    if (eol != 0) {
        pa_threaded_mainloop_signal(c->loop, 0);
    }
}

// The monitor source of the sink with this name, or "" when there is none.
std::string MonitorOf(PulseMonitorSource::Connection* c, const std::string& sink) {
    c->monitorName.clear();
    pa_operation* op = pa_context_get_sink_info_by_name(
        c->context, sink.c_str(), CoreAudio::PulseBoundary<SinkMonitorAnswer>::call, c);
    if (!CoreAudio::PulseWaitOperation(c->loop, c->context, kAnswerLimit, op,
                                       [] { return false; })) {
        c->monitorName.clear();
    }
    return c->monitorName;
}

void ReadStream(pa_stream* stream, std::size_t, void* userdata) {
    auto* c = static_cast<PulseMonitorSource::Connection*>(userdata);
    const auto at = std::find(c->streams.begin(), c->streams.end(), stream);
    if (at == c->streams.end()) {
        return;
    }
    const std::size_t index = std::size_t(at - c->streams.begin());
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
        if (bytes == 0) {
            break;
        }
        c->mixer->append(index, static_cast<const float*>(data), bytes / sizeof(float));
        pa_stream_drop(stream);
    }
    c->pump();
}

bool ConnectStream(PulseMonitorSource::Connection* c, pa_stream** s, const std::string& monitor,
                   const AudioSupportConfig& config, std::size_t blockSamples) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, config.rateHz(),
                        static_cast<std::uint8_t>(config.channels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, config.channels, PA_CHANNEL_MAP_DEFAULT);
    *s = pa_stream_new(c->context, "System audio", &spec, &map);
    if (*s == nullptr) {
        return false;
    }
    pa_stream_set_state_callback(*s, CoreAudio::PulseBoundary<StreamStateChanged>::call, c);
    pa_stream_set_read_callback(*s, CoreAudio::PulseBoundary<ReadStream>::call, c);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(blockSamples * sizeof(float));
    // Not moved to another source when the output goes away: the stream fails instead.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(*s, monitor.c_str(), &attr, flags) < 0) {
        return false;
    }
    pa_stream* stream = *s;
    CoreAudio::PulseWaitUntil(c->loop, c->context, kAnswerLimit, [stream] {
        return pa_stream_get_state(stream) != PA_STREAM_CREATING;
    });
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        return false;
    }
    // What the server granted may be more than was asked: the ring is sized for it.
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream);
    const std::uint64_t frameBytes = std::uint64_t(config.channels) * sizeof(float);
    if (granted != nullptr && granted->fragsize != static_cast<std::uint32_t>(-1)) {
        c->fragmentFrames =
            std::max<std::uint64_t>(c->fragmentFrames, granted->fragsize / frameBytes);
    }
    return true;
}

} // namespace

PulseMonitorSource::PulseMonitorSource() = default;
PulseMonitorSource::~PulseMonitorSource() {
    stop();
}

namespace {

// The server connection with one recording stream per distinct monitor of the configured
// outputs, or none when the server or an output cannot be reached.
std::unique_ptr<PulseMonitorSource::Connection> Connect(const AudioSupportConfig& config) {
    auto c = std::make_unique<PulseMonitorSource::Connection>();
    c->loop = pa_threaded_mainloop_new();
    if (c->loop == nullptr) {
        return nullptr;
    }
    c->context = pa_context_new(pa_threaded_mainloop_get_api(c->loop), "Sonarel Pro");
    if (c->context == nullptr) {
        return nullptr;
    }
    pa_context_set_state_callback(c->context, CoreAudio::PulseBoundary<SignalOnState>::call,
                                  c.get());
    if (pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(c->loop) < 0) {
        return nullptr;
    }
    pa_threaded_mainloop_lock(c->loop);
    bool ok = WaitContextReady(c.get());
    std::vector<std::string> monitors;
    for (const std::string& uid : config.devices) {
        std::string monitor = ok ? MonitorOf(c.get(), uid) : "";
        if (!monitor.empty() &&
            std::find(monitors.begin(), monitors.end(), monitor) == monitors.end()) {
            monitors.push_back(monitor);
        }
    }
    ok = ok && !monitors.empty();
    // Every stream exists before the first one can deliver, so the read call-back never sees
    // the list change.
    const std::size_t blockSamples =
        std::size_t(AudioSupportGeometry{}.blockFrames) * config.channels;
    c->streams.resize(monitors.size(), nullptr);
    c->mixer = std::make_unique<AudioSupportMixer>(monitors.size(), blockSamples, kMaxLeadBlocks);
    for (std::size_t i = 0; ok && i < monitors.size(); ++i) {
        ok = ConnectStream(c.get(), &c->streams[i], monitors[i], config, blockSamples);
    }
    c->capturing = ok;
    pa_threaded_mainloop_unlock(c->loop);
    return ok ? std::move(c) : nullptr;
}

} // namespace

AudioSupportGeometry PulseMonitorSource::geometry(const AudioSupportConfig& config) {
    stop();
    connection_ = Connect(config);
    if (!connection_) {
        return AudioSupportGeometry{};
    }
    pa_threaded_mainloop_lock(connection_->loop);
    const std::uint64_t fragment = connection_->fragmentFrames;
    pa_threaded_mainloop_unlock(connection_->loop);
    return AudioSupportGeometry::ForFragment(fragment);
}

IOReturn PulseMonitorSource::start(AudioSupportRing* ring) {
    if (!connection_) {
        connection_ = Connect(ring->layout().config);
    }
    if (!connection_) {
        return kIOReturnNoDevice;
    }
    pa_threaded_mainloop_lock(connection_->loop);
    const bool lost = connection_->lostBeforeRing;
    if (!lost) {
        connection_->ring = ring;
    }
    pa_threaded_mainloop_unlock(connection_->loop);
    if (lost) {
        stop();
        return kIOReturnNoDevice;
    }
    return kIOReturnSuccess;
}

void PulseMonitorSource::stop() {
    if (connection_) {
        pa_threaded_mainloop_lock(connection_->loop);
        connection_->capturing = false;
        for (pa_stream* s : connection_->streams) {
            if (s != nullptr) {
                pa_stream_set_read_callback(s, nullptr, nullptr);
                pa_stream_disconnect(s);
            }
        }
        pa_threaded_mainloop_unlock(connection_->loop);
        connection_.reset(); // joins the connection's thread before the ring goes
    }
}

namespace {

struct Probe {
    bool done = false;
    bool hasSink = false;
};

void ProbeServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* p = static_cast<Probe*>(userdata);
    p->hasSink =
        info != nullptr && info->default_sink_name != nullptr && info->default_sink_name[0] != '\0';
    p->done = true;
}

} // namespace

bool PulseMonitorSource::ServerHasMonitor() {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) {
        return false;
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Sonarel Pro");
    Probe probe;
    bool asked = false;
    if (context != nullptr &&
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kProbeSeconds);
        while (!probe.done && std::chrono::steady_clock::now() < deadline) {
            pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            if (state == PA_CONTEXT_READY && !asked) {
                pa_operation* op = pa_context_get_server_info(
                    context, CoreAudio::PulseBoundary<ProbeServerInfo>::call, &probe);
                if (op == nullptr) {
                    break;
                }
                pa_operation_unref(op);
                asked = true;
            }
            if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0) {
                break;
            }
        }
        pa_context_disconnect(context);
    }
    if (context != nullptr) {
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return probe.hasSink;
}
