#include "SRVersionNotice.h"

#include "AppKit/Application.h"
#include "AppKit/Workspace.h"
#include "Foundation/LocalizedString.h"
#include "core/Record.h"
#include "net/Net.h"
#include "net/TrackerVersion.h"

namespace {

class TrackerVersionQuery : public SRVersionQuery {
public:
    bool transportConfigured() override { return Net_IsTransportConfigured(0); }
    void request(const std::string& product) override {
        Tracker_RequestVersion(nullptr, product.c_str());
    }
    std::optional<std::string> answeredVersion(const std::string& product) override {
        Record* reply = Tracker_GetVersionResult(nullptr, product.c_str());
        if (reply == nullptr) {
            return std::nullopt;
        }
        const char* version = Record_GetValue(reply, "$VERSION", nullptr);
        if (version == nullptr) {
            return std::nullopt;
        }
        return std::string(version);
    }
};

std::shared_ptr<AppKit::Image> applicationIcon() {
    if (auto* app = AppKit::Application::shared(); app && app->applicationIconImage()) {
        return app->applicationIconImage();
    }
    return AppKit::Image::named("NSApplicationIcon");
}

} // namespace

std::unique_ptr<SRVersionQuery> makeTrackerVersionQuery() {
    return std::make_unique<TrackerVersionQuery>();
}

SRVersionNotice::SRVersionNotice(Options options, Foundation::UserDefaults& defaults)
    : mOptions(std::move(options)), mDefaults(defaults) {
    if (!mOptions.query) {
        mOptions.query = makeTrackerVersionQuery();
    }
    if (!mOptions.openURL) {
        mOptions.openURL = AppKit::Workspace::openURL;
    }
}

SRVersionNotice::~SRVersionNotice() {
    Foundation::RunLoop::main().cancelPerforms(this);
    if (mVersionCheckTimer) {
        mVersionCheckTimer->invalidate();
    }
}

bool SRVersionNotice::beginVersionCheck() {
    if (!mOptions.query->transportConfigured()) {
        return false;
    }
    mOptions.query->request(kSRApplicationName);
    return true;
}

void SRVersionNotice::scheduleVersionCheck() {
    if (mVersionCheckTimer) {
        mVersionCheckTimer->invalidate();
    }
    mVersionCheckTimer = Foundation::RunLoop::main().scheduleTimer(
        kSRVersionCheckInterval, true, Foundation::RunLoopMode::Default,
        [this](Foundation::Timer&) { performVersionCheck(); });
}

std::optional<std::string> SRVersionNotice::newVersionAvailable() {
    auto version = mOptions.query->answeredVersion(kSRApplicationName);
    if (!version) {
        return std::nullopt;
    }
    if (mVersionCheckTimer) {
        mVersionCheckTimer->invalidate();
    }
    if (*version == mOptions.ownVersion) {
        return std::nullopt;
    }
    return version;
}

void SRVersionNotice::performVersionCheck() {
    if (mOptions.currentState && mOptions.currentState() != kidl) {
        return;
    }
    auto version = newVersionAvailable();
    if (!version) {
        return;
    }
    auto silenced = mDefaults.stringForKey(kSRDoNotShowVersionCheckAgain);
    if (silenced && *silenced == *version) {
        return;
    }
    mDialog = std::make_unique<SRWarningDialog>();
    mDialog->setImage(applicationIcon());
    mDialog->beginWarningWithTitle(
        Foundation::localizedString("A New Version of Sonarel Pro is Available."),
        Foundation::localizedString("New versions contain new useful features as well as bug "
                                    "fixes.  Click OK to get the new version."),
        Foundation::localizedString("Do not show again"),
        [this](SRWarningDialog& dialog, int code) { warningDidEnd(dialog, code); });
}

void SRVersionNotice::warningDidEnd(SRWarningDialog& dialog, int returnCode) {
    auto version = newVersionAvailable();
    if (dialog.checkBoxState() && version) {
        mDefaults.setString(kSRDoNotShowVersionCheckAgain, *version);
    }
    if (returnCode == SRWarningDialog::kOK) {
        mOptions.openURL(kSRUpdatePage);
    }
    // The dialog is still in its own button's call; let it go afterwards.
    Foundation::RunLoop::main().performAfterDelay(
        this, 0, [this] { mDialog.reset(); }, Foundation::kCommonModes);
}
