#pragma once
// The recording controller's values as the controller window, the menus and the toolbar read
// them. It exists from the application object's start and sees the recording controller once
// it has been made; without one (the common library did not start) it answers the idle state
// and zero. Main thread.

#include "Application/MainWindow/SRAppRoles.h"
#include "Recording/SRRecController.h"

#include <memory>

class SRAppRecordingStatus final : public SRRecordingStatus {
public:
    // The application object's slot of the recording controller, which outlives this object.
    explicit SRAppRecordingStatus(const std::unique_ptr<SRRecController>& controller)
        : mController(controller) {}

    SRRecState state() const;
    std::uint32_t currentState() const override { return std::uint32_t(state()); }
    std::uint32_t amountRecorded() const override;
    std::uint32_t timeRecorded() const override;
    float progress() const override;
    float leftLevel() const override;
    float rightLevel() const override;

private:
    const std::unique_ptr<SRRecController>& mController;
};
