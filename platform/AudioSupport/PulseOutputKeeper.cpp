#include "PulseOutputKeeper.h"

#include "CoreAudio/PulseCallback.h"
#include "CoreAudio/PulseDeadline.h"

#include <pulse/pulseaudio.h>

#include <mutex>
#include <vector>

namespace {

// What the reader asks of the output: about as prompt as the tap itself.
constexpr pa_usec_t kLatencyUsec = 20000;
// An output this far ahead when the reader comes has rendered for nobody: asking for less
// does not take that back, so it is set back to real time at once.
constexpr pa_usec_t kFarAheadUsec = 100000;

} // namespace

struct PulseOutputKeeper::Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* reader = nullptr;
    std::string reading;      // the output whose monitor the reader is connected to, or ""
    std::string output;       // the same once the output is prompt, or ""
    bool setBack = false;     // the output is far ahead: set it back once the reader is in place
    bool settingBack = false; // the set-back is on its way; data until then does not count
    mutable std::mutex outputLock;
    // After the server went away: the next attempt to connect again, and the connections that
    // failed, released outside their own call-backs.
    CoreAudio::PulseRetryPauses pauses;
    pa_time_event* retry = nullptr;
    std::vector<pa_context*> failed;

    ~Connection() {
        if (loop != nullptr) {
            pa_threaded_mainloop_lock(loop);
            dropReader();
            if (retry != nullptr) {
                pa_threaded_mainloop_get_api(loop)->time_free(retry);
            }
            if (context != nullptr) {
                pa_context_set_state_callback(context, nullptr, nullptr);
                pa_context_set_subscribe_callback(context, nullptr, nullptr);
                pa_context_disconnect(context);
            }
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
        }
        releaseFailed();
        if (context != nullptr) {
            pa_context_unref(context);
        }
        if (loop != nullptr) {
            pa_threaded_mainloop_free(loop);
        }
    }

    void releaseFailed() {
        for (pa_context* gone : failed) {
            pa_context_unref(gone);
        }
        failed.clear();
    }

    void setOutput(std::string name) {
        std::lock_guard<std::mutex> hold(outputLock);
        output = std::move(name);
    }

    // The output is prompt: the reader is corked. Its latency still holds the output to it,
    // and no data wakes this process any more.
    void keep() {
        setOutput(reading);
        if (reader != nullptr) {
            if (pa_operation* op = pa_stream_cork(reader, 1, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
        }
    }

    // The calls below run on the connection's thread, or with its loop locked.
    void dropReader() {
        if (reader != nullptr) {
            pa_stream_set_state_callback(reader, nullptr, nullptr);
            pa_stream_set_read_callback(reader, nullptr, nullptr);
            pa_stream_disconnect(reader);
            pa_stream_unref(reader);
            reader = nullptr;
        }
        reading.clear();
        setBack = settingBack = false;
        setOutput("");
    }

    bool connect();
    void serverGone(pa_context* gone);
    void askDefaultOutput();
    void readMonitorOf(const pa_sink_info& sink);
    void setOutputBack();
};

namespace {

using Connection = PulseOutputKeeper::Connection;

// The first data after the connection means the output has used up what it rendered ahead
// before and now renders as promptly as the reader asks.
void DropWhatArrives(pa_stream* stream, std::size_t, void* userdata) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    bool any = false;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 &&
           bytes > 0) {
        pa_stream_drop(stream);
        any = true;
    }
    auto* c = static_cast<Connection*>(userdata);
    if (any && !c->setBack && !c->settingBack && c->output.empty()) {
        c->keep();
    }
}

// The reader's short latency is in force once it is ready; an output far ahead can be set
// back then and stays prompt.
void ReaderState(pa_stream* stream, void* userdata) {
    auto* c = static_cast<Connection*>(userdata);
    if (pa_stream_get_state(stream) == PA_STREAM_READY && c->setBack) {
        c->setOutputBack();
    }
}

void ResumeAnswer(pa_context*, int success, void* userdata) {
    auto* c = static_cast<Connection*>(userdata);
    c->settingBack = false;
    if (success != 0) {
        c->keep();
    }
}

void SinkAnswer(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    if (eol == 0 && info != nullptr) {
        static_cast<Connection*>(userdata)->readMonitorOf(*info);
    }
}

void ServerAnswer(pa_context* context, const pa_server_info* info, void* userdata) {
    auto* c = static_cast<Connection*>(userdata);
    const std::string name =
        info != nullptr && info->default_sink_name != nullptr ? info->default_sink_name : "";
    const bool alive = c->reader != nullptr && PA_STREAM_IS_GOOD(pa_stream_get_state(c->reader));
    if (name == c->reading && (alive || name.empty())) {
        return;
    }
    c->dropReader();
    if (!name.empty()) {
        if (pa_operation* op = pa_context_get_sink_info_by_name(
                context, name.c_str(), CoreAudio::PulseBoundary<SinkAnswer>::call, c)) {
            pa_operation_unref(op);
        }
    }
}

// A new default output, or an output that came or went (the reader's may have gone with it).
void ServerChanged(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
    static_cast<Connection*>(userdata)->askDefaultOutput();
}

void ContextState(pa_context* context, void* userdata) {
    auto* c = static_cast<Connection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) {
        c->serverGone(context);
        return;
    }
    if (state != PA_CONTEXT_READY) {
        return;
    }
    c->pauses.reset();
    pa_context_set_subscribe_callback(context, CoreAudio::PulseBoundary<ServerChanged>::call, c);
    if (pa_operation* op =
            pa_context_subscribe(context,
                                 static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                                     PA_SUBSCRIPTION_MASK_SINK),
                                 nullptr, nullptr)) {
        pa_operation_unref(op);
    }
    c->askDefaultOutput();
}

void RetryDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata) {
    auto* c = static_cast<Connection*>(userdata);
    api->time_free(event);
    c->retry = nullptr;
    c->releaseFailed();
    c->connect();
}

} // namespace

// A new connection; false when it failed at once (the next attempt is then on its way).
bool PulseOutputKeeper::Connection::connect() {
    pa_context* made = pa_context_new(pa_threaded_mainloop_get_api(loop), "Sonarel Pro");
    if (made == nullptr) {
        return false;
    }
    context = made;
    pa_context_set_state_callback(made, CoreAudio::PulseBoundary<ContextState>::call, this);
    if (pa_context_connect(made, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        serverGone(made); // nothing more when its state call-back has said so already
        return false;
    }
    return true;
}

// On the connection's thread: the server went away (or never answered). The output is no
// longer kept; a new connection is tried after a pause, while attempts are left.
void PulseOutputKeeper::Connection::serverGone(pa_context* gone) {
    if (gone == nullptr || gone != context) {
        return; // a connection given up already
    }
    dropReader();
    pa_context_set_state_callback(gone, nullptr, nullptr);
    pa_context_set_subscribe_callback(gone, nullptr, nullptr);
    failed.push_back(gone);
    context = nullptr;
    const pa_usec_t pause = pauses.next();
    if (pause != PA_USEC_INVALID && retry == nullptr) {
        retry = pa_context_rttime_new(gone, pa_rtclock_now() + pause,
                                      CoreAudio::PulseBoundary<RetryDue>::call, this);
    }
}

void PulseOutputKeeper::Connection::askDefaultOutput() {
    if (pa_operation* op = pa_context_get_server_info(
            context, CoreAudio::PulseBoundary<ServerAnswer>::call, this)) {
        pa_operation_unref(op);
    }
}

void PulseOutputKeeper::Connection::readMonitorOf(const pa_sink_info& sink) {
    if ((sink.flags & PA_SINK_HARDWARE) != 0 || sink.monitor_source_name == nullptr ||
        sink.name == nullptr) {
        return;
    }
    reader = pa_stream_new(context, "System audio standby", &sink.sample_spec, &sink.channel_map);
    if (reader == nullptr) {
        return;
    }
    pa_stream_set_state_callback(reader, CoreAudio::PulseBoundary<ReaderState>::call, this);
    pa_stream_set_read_callback(reader, CoreAudio::PulseBoundary<DropWhatArrives>::call, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kLatencyUsec, &sink.sample_spec));
    // The reader stays on the monitor: a server moves a stream that may move to a new default
    // input, and a reader moved onto an input would keep it running for nobody (a recording
    // from it could begin seconds late) while the output went unkept. When the monitor goes,
    // so does the reader, and the default output is looked up again.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(reader, sink.monitor_source_name, &attr, flags) < 0) {
        pa_stream_unref(reader);
        reader = nullptr;
        return;
    }
    reading = sink.name;
    setBack = sink.state != PA_SINK_SUSPENDED && sink.latency > kFarAheadUsec;
}

void PulseOutputKeeper::Connection::setOutputBack() {
    // A virtual output starts again from the present when it resumes, and renders only as far
    // ahead as its readers ask; the server handles the two requests in order.
    setBack = false;
    settingBack = true;
    if (pa_operation* op =
            pa_context_suspend_sink_by_name(context, reading.c_str(), 1, nullptr, nullptr)) {
        pa_operation_unref(op);
    }
    if (pa_operation* op = pa_context_suspend_sink_by_name(
            context, reading.c_str(), 0, CoreAudio::PulseBoundary<ResumeAnswer>::call, this)) {
        pa_operation_unref(op);
    } else {
        settingBack = false;
    }
}

PulseOutputKeeper::PulseOutputKeeper() {
    auto c = std::make_unique<Connection>();
    c->loop = pa_threaded_mainloop_new();
    if (c->loop == nullptr) {
        return;
    }
    if (!c->connect() || pa_threaded_mainloop_start(c->loop) < 0) {
        return;
    }
    connection_ = std::move(c);
}

PulseOutputKeeper::~PulseOutputKeeper() = default;

std::string PulseOutputKeeper::keptOutput() const {
    if (!connection_) {
        return "";
    }
    std::lock_guard<std::mutex> hold(connection_->outputLock);
    return connection_->output;
}
