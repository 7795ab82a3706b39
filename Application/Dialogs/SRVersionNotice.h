#pragma once
// The new-version notice: at start-up the product-version query goes out (when TCP/IP is
// configured); a repeating 5 s timer of the default run-loop mode then looks, while the
// recorder is idle, whether the answer has come. An answer naming another version than ours,
// and not silenced with "Do not show again", brings up the modeless warning that offers the
// update page. The timer stops at the first answer read, so the notice shows at most once per
// run. Main thread.

#include "Foundation/RunLoop.h"
#include "Foundation/Timer.h"
#include "Foundation/UserDefaults.h"
#include "Recording/SRRecState.h"
#include "SRWarningDialog.h"
#include "Utils/SRProductInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

inline constexpr const char* kSRDoNotShowVersionCheckAgain = "DoNotShowVersionCheckAgain";
// Where the notice's OK takes the user.
inline constexpr const char* kSRUpdatePage = "https://www.sonarel.example/download/";
inline constexpr double kSRVersionCheckInterval = 5.0;

// The product-version query as the notice uses it; the default one is the tracker client's.
class SRVersionQuery {
public:
    virtual ~SRVersionQuery() = default;
    virtual bool transportConfigured() = 0;
    virtual void request(const std::string& product) = 0;
    // The "$VERSION" of the product's answer; none while there is none.
    virtual std::optional<std::string> answeredVersion(const std::string& product) = 0;
};
std::unique_ptr<SRVersionQuery> makeTrackerVersionQuery();

class SRVersionNotice {
public:
    struct Options {
        std::unique_ptr<SRVersionQuery> query;
        // The recording controller's state code (SRRecState; kidl when idle).
        std::function<std::uint32_t()> currentState;
        std::function<bool(const std::string& url)> openURL;
        std::string ownVersion = kSRApplicationVersion;
    };
    SRVersionNotice(Options options,
                    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard());
    ~SRVersionNotice();
    SRVersionNotice(const SRVersionNotice&) = delete;
    SRVersionNotice& operator=(const SRVersionNotice&) = delete;

    // Sends the query when the transport is configured; whether it went out.
    bool beginVersionCheck();
    // Schedules the repeating check on the main run loop (default mode).
    void scheduleVersionCheck();
    bool isChecking() const { return mVersionCheckTimer && mVersionCheckTimer->isValid(); }
    // The newest version when an answer has come and differs from ours; stops the timer once
    // an answer with a version is there.
    std::optional<std::string> newVersionAvailable();
    // One tick of the timer: the decision and the dialog.
    void performVersionCheck();
    // The dialog's ending: 1 for OK, 0 for Cancel.
    void warningDidEnd(SRWarningDialog& dialog, int returnCode);
    // The dialog while it is up.
    SRWarningDialog* dialog() const { return mDialog.get(); }

private:
    Options mOptions;
    Foundation::UserDefaults& mDefaults;
    std::shared_ptr<Foundation::Timer> mVersionCheckTimer;
    std::unique_ptr<SRWarningDialog> mDialog;
};
