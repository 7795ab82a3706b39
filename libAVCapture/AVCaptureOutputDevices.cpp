#include "AVCaptureOutputDevices.h"

#include <atomic>

namespace {

// The sound server resolves this name to whatever output is its default at the time.
CFStringRef ServerDefaultOutput(AVCaptureOutputKind) {
    return CFStringCreateWithCString(kCFAllocatorDefault, "@DEFAULT_SINK@", kCFStringEncodingUTF8);
}

std::atomic<AVCaptureOutputDeviceQuery> gQuery{ServerDefaultOutput};

} // namespace

void AVCapture_SetOutputDeviceQuery(AVCaptureOutputDeviceQuery query) {
    gQuery.store(query != nullptr ? query : ServerDefaultOutput);
}

CFStringRef AVCapture_CopyOutputDeviceUID(AVCaptureOutputKind kind) {
    return gQuery.load()(kind);
}
