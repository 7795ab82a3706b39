#include "AudioSupport.h"
#include "AudioSupportSteppedWriter.h"
#include "AudioSupportUserClient.h"
#include "PulseMonitorSource.h"
#include "PulseOutputKeeper.h"

#include <functional>
#include <mutex>

namespace {

using SourceMaker = std::function<std::unique_ptr<AudioSupportSource>()>;

class AudioSupportService : public IOKitService {
public:
    explicit AudioSupportService(SourceMaker maker) : maker_(std::move(maker)) {}

    IOReturn newUserClient(std::uint32_t type, std::shared_ptr<IOKitUserClient>* client) override {
        if (type != 0) {
            return kIOReturnBadArgument;
        }
        std::unique_ptr<AudioSupportSource> source = maker_();
        if (IOReturn refused = source->admit(AudioSupportStep::Open)) {
            return refused;
        }
        *client = std::make_shared<AudioSupportUserClient>(std::move(source));
        return kIOReturnSuccess;
    }

private:
    SourceMaker maker_;
};

std::mutex gLock;
std::uint64_t gRegistration = 0;
// While the sound server's service is offered, its default output stays prompt, so that a
// capture receives what plays from the moment it begins.
std::unique_ptr<PulseOutputKeeper> gKeeper;

void Replace(SourceMaker maker, std::unique_ptr<PulseOutputKeeper> keeper) {
    std::lock_guard<std::mutex> hold(gLock);
    if (gRegistration != 0) {
        IOKitUnregisterService(gRegistration);
    }
    gRegistration = IOKitRegisterService(kAudioSupportClassName,
                                         std::make_shared<AudioSupportService>(std::move(maker)));
    gKeeper = std::move(keeper);
}

} // namespace

bool AudioSupport_Register() {
    if (!PulseMonitorSource::ServerHasMonitor()) {
        return AudioSupport_IsRegistered();
    }
    Replace([] { return std::make_unique<PulseMonitorSource>(); },
            std::make_unique<PulseOutputKeeper>());
    return true;
}

void AudioSupport_RegisterSteppedWriter(std::shared_ptr<AudioSupportSteppedWriter> writer) {
    Replace([writer] { return AudioSupportSteppedWriter::MakeSource(writer); }, nullptr);
}

void AudioSupport_Unregister() {
    std::lock_guard<std::mutex> hold(gLock);
    if (gRegistration != 0) {
        IOKitUnregisterService(gRegistration);
        gRegistration = 0;
    }
    gKeeper.reset();
}

std::string AudioSupport_KeptOutput() {
    std::lock_guard<std::mutex> hold(gLock);
    return gKeeper ? gKeeper->keptOutput() : "";
}

bool AudioSupport_IsRegistered() {
    std::lock_guard<std::mutex> hold(gLock);
    return gRegistration != 0;
}
