// The generic output unit: the end of a graph that its caller pulls with AudioUnitRender.
// It converts like the format converter; starting and stopping only mark it running.

#include "AudioToolbox/ConvertingUnit.h"
#include "AudioToolbox/Units.h"

#include <atomic>

namespace AudioToolboxDetail {
namespace {

class GenericOutputUnit final : public ConvertingUnit {
public:
    using ConvertingUnit::ConvertingUnit;
    bool isOutputUnit() const override { return true; }
    OSStatus start() override {
        mRunning = true;
        return noErr;
    }
    OSStatus stop() override {
        mRunning = false;
        return noErr;
    }

private:
    std::atomic<bool> mRunning{false};
};

} // namespace

AUBase* NewGenericOutputUnit(const AudioComponentDescription& description) {
    return new GenericOutputUnit(description, 1);
}

} // namespace AudioToolboxDetail
