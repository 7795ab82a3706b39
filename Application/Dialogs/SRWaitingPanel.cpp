#include "SRWaitingPanel.h"

#include "AppKit/Application.h"
#include "Foundation/RunLoop.h"

#include <QEvent>
#include <QKeyEvent>
#include <algorithm>

namespace {
// The music library's picture on its waiting panel.

// Escape on the panel ends the wait.
class EscapeKey : public QObject {
public:
    EscapeKey(QObject* parent, std::function<void()> pressed)
        : QObject(parent), mPressed(std::move(pressed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            mPressed();
            return true;
        }
        return false;
    }

private:
    std::function<void()> mPressed;
};
} // namespace

SRWaitingPanel::SRWaitingPanel(Images images) : mImages(std::move(images)) {
    if (!mImages) {
        mImages = [](const std::string& name) { return AppKit::Image::named(name); };
    }
}

SRWaitingPanel::~SRWaitingPanel() {
    if (mDeadline) {
        mDeadline->invalidate();
    }
}

void SRWaitingPanel::installForBridges(Images images) {
    SRiTunesCommands::setDefaultWaitingPanel(
        [images] { return std::make_shared<SRWaitingPanel>(images); });
    SRiCalCommands::setDefaultWaitingPanel(
        [images] { return std::make_shared<SRWaitingPanel>(images); });
}

bool SRWaitingPanel::runModal(const std::string& title, const std::string& message,
                              Foundation::Date deadline) {
    return run(title, message, kSRiTunesImage, deadline) != End::Cancelled;
}

void SRWaitingPanel::runModal(const std::string& title, const std::string& message,
                              const std::string& image, Foundation::Date deadline) {
    run(title, message, image, deadline);
}

SRWaitingPanel::End SRWaitingPanel::run(const std::string& title, const std::string& message,
                                        const std::string& image, Foundation::Date deadline) {
    auto* app = AppKit::Application::shared();
    if (app == nullptr || mRunning) {
        return End::Closed;
    }
    mAlert =
        SRUtils::alertPanelWithTitle(title, message, mImages(image), [this] { finish(End::Okay); });
    // Owned by the panel's widget; the key reaches it from whichever control has the focus.
    mAlert.panel->widget()->installEventFilter(
        new EscapeKey(mAlert.panel->widget(), [this] { finish(End::Cancelled); }));
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    const double seconds = std::max(0.0, deadline.timeIntervalSince(loop.now()));
    mDeadline = loop.scheduleTimer(seconds, false, Foundation::kCommonModes,
                                   [this](Foundation::Timer&) { finish(End::TimedOut); });
    mRunning = true;
    mLastEnd = End::Closed;
    app->runModalForWindow(*mAlert.panel);
    mRunning = false;
    if (mDeadline) {
        mDeadline->invalidate();
        mDeadline.reset();
    }
    mAlert.panel->orderOut();
    mAlert = SRUtils::AlertPanel{};
    return mLastEnd;
}

void SRWaitingPanel::finish(End end) {
    if (!mRunning) {
        return;
    }
    mLastEnd = end;
    mRunning = false;
    if (auto* app = AppKit::Application::shared()) {
        app->stopModalWithCode(AppKit::kModalResponseStop);
    }
}

void SRWaitingPanel::close() {
    finish(End::Closed);
}
