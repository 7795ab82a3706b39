#include "PulseOutputKeeper.h"

#include <pulse/pulseaudio.h>

#include <mutex>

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

    ~Connection() {
        if (loop != nullptr) {
            pa_threaded_mainloop_lock(loop);
            dropReader();
            if (context != nullptr) {
                pa_context_set_state_callback(context, nullptr, nullptr);
                pa_context_set_subscribe_callback(context, nullptr, nullptr);
                pa_context_disconnect(context);
            }
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
        }
        if (context != nullptr) {
            pa_context_unref(context);
        }
        if (loop != nullptr) {
            pa_threaded_mainloop_free(loop);
        }
    }

    void setOutput(std::string name) {
        std::lock_guard<std::mutex> hold(outputLock);
        output = std::move(name);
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
        c->setOutput(c->reading);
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
        c->setOutput(c->reading);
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
        if (pa_operation* op =
                pa_context_get_sink_info_by_name(context, name.c_str(), SinkAnswer, c)) {
            pa_operation_unref(op);
        }
    }
}

// A new default output, or an output that came or went (the reader's may have gone with it).
void ServerChanged(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
    static_cast<Connection*>(userdata)->askDefaultOutput();
}

void ContextState(pa_context* context, void* userdata) {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        return;
    }
    auto* c = static_cast<Connection*>(userdata);
    pa_context_set_subscribe_callback(context, ServerChanged, c);
    if (pa_operation* op =
            pa_context_subscribe(context,
                                 static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                                     PA_SUBSCRIPTION_MASK_SINK),
                                 nullptr, nullptr)) {
        pa_operation_unref(op);
    }
    c->askDefaultOutput();
}

} // namespace

void PulseOutputKeeper::Connection::askDefaultOutput() {
    if (pa_operation* op = pa_context_get_server_info(context, ServerAnswer, this)) {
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
    pa_stream_set_state_callback(reader, ReaderState, this);
    pa_stream_set_read_callback(reader, DropWhatArrives, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kLatencyUsec, &sink.sample_spec));
    if (pa_stream_connect_record(reader, sink.monitor_source_name, &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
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
    if (pa_operation* op =
            pa_context_suspend_sink_by_name(context, reading.c_str(), 0, ResumeAnswer, this)) {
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
    c->context = pa_context_new(pa_threaded_mainloop_get_api(c->loop), "Sonarel Pro");
    if (c->context == nullptr) {
        return;
    }
    pa_context_set_state_callback(c->context, ContextState, c.get());
    if (pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(c->loop) < 0) {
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
