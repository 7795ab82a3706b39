#pragma once
// The panel shown while a helper application (the music library, the calendar) is not ready:
// the alert panel with the helper's image, title and message and an "OK" button, run as an
// application-modal window until the bridge closes it, the user answers or the deadline
// passes. It runs in the application's own event loop, so every window goes on drawing and
// answering while it waits. "OK" closes it (the music-library bridge then asks again at once);
// Escape ends the wait for good. Main thread.

#include "AppKit/Image.h"
#include "Sessions/Calendar/SRiCalCommands.h"
#include "SRUtilsWindows.h"
#include "Foundation/Timer.h"
#include "Utils/SRiTunesCommands.h"

#include <functional>
#include <memory>
#include <string>

class SRWaitingPanel final : public SRiTunesWaitingPanel, public SRiCalWaitingPanel {
public:
    // How a run ended.
    enum class End { Okay, Cancelled, Closed, TimedOut };
    using Images = std::function<std::shared_ptr<AppKit::Image>(const std::string& name)>;

    // images: the resource images by name (empty: the platform's named images).
    explicit SRWaitingPanel(Images images = {});
    ~SRWaitingPanel() override;

    // The music library's wait, with its image; false when the user ended the wait.
    bool runModal(const std::string& title, const std::string& message,
                  Foundation::Date deadline) override;
    // The calendar's wait.
    void runModal(const std::string& title, const std::string& message, const std::string& image,
                  Foundation::Date deadline) override;
    void close() override;

    // The panel while it runs, else nullptr (for tests).
    AppKit::Window* window() const { return mAlert.panel.get(); }
    End lastEnd() const { return mLastEnd; }
    // Installs a panel of this kind as the one every new bridge shows.
    static void installForBridges(Images images = {});

private:
    End run(const std::string& title, const std::string& message, const std::string& image,
            Foundation::Date deadline);
    void finish(End end);

    Images mImages;
    SRUtils::AlertPanel mAlert;
    std::shared_ptr<Foundation::Timer> mDeadline;
    bool mRunning = false;
    End mLastEnd = End::Closed;
};
