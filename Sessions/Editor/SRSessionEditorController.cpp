#include "SRSessionEditorController.h"

#include "Sessions/Calendar/SRiCalCommands.h"
#include "SRRecentSaveLocations.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtils.h"
#include "Utils/SRiTunesCommands.h"

#include <cstdlib>
#include <filesystem>

#include <mutex>
#include <set>

namespace {

constexpr const char* kDefaultRecordingsFolder = "~/Music/Sonarel Pro Recordings";

// Editors listening for device-list changes. One hardware registration serves them all (the
// hardware removes a listener by procedure alone), made for the first and removed with the last.
struct DeviceListListeners {
    std::mutex lock;
    std::set<SRSessionEditorController*> live;
};

DeviceListListeners& deviceListListeners() {
    static DeviceListListeners listeners;
    return listeners;
}

std::string expandTilde(const std::string& path) {
    if (path.empty() || path.front() != '~')
        return path;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + path.substr(1);
}

} // namespace

SRSessionEditorController::SRSessionEditorController(Foundation::UserDefaults& defaults,
                                                     Hooks hooks,
                                                     const SRApplicationCatalog& catalog)
    : mDefaults(defaults), mCatalog(catalog), mHooks(std::move(hooks)), mMeters(defaults),
      mSource(defaults, mMeters, sourceHooks()),
      mSaving([this] { updateContents(); }, [this] { return mp3PlayerCount(); },
              [this] {
                  if (mHooks.mp3PlayerAlert)
                      mHooks.mp3PlayerAlert();
              }),
      mOpenWith(catalog), mFormat([this] { updateContents(); }), mProcessing(catalog) {
    mMeters.setRefreshAll([this] { updateContents(); });
    mMeters.setLogWarning([this](const std::string& title, const std::string& message) {
        logWarning(title, message);
    });
    if (!mHooks.updateCalendarEvent) {
        mHooks.updateCalendarEvent = [](SRSession& session) {
            SRiCalCommands calendar;
            calendar.updateiCalWithSession(session);
        };
    }
    if (!mHooks.now)
        mHooks.now = [] { return std::time(nullptr); };
}

void SRSessionEditorController::logWarning(const std::string& title, const std::string& message) {
    if (mHooks.source.logWarning)
        mHooks.source.logWarning(title, message);
    else
        SRAppServices::shared().logWarning(title, message);
}

// The tab asks the editor's hooks when it needs them, so a host may supply them later.
SRSourceTab::Hooks SRSessionEditorController::sourceHooks() {
    SRSourceTab::Hooks source;
    source.refreshAll = [this] { updateContents(); };
    source.sizeSourceTab = [this] { adjustInputSourceHeight(); };
    source.kextAvailable = [this] {
        const auto& available = mHooks.source.kextAvailable;
        return available ? available() : SRUtils::isKextAvailable();
    };
    source.logWarning = [this](const std::string& title, const std::string& message) {
        logWarning(title, message);
    };
    source.radioWarningDialog = [this](bool* doNotShowAgain) {
        const auto& dialog = mHooks.source.radioWarningDialog;
        return dialog ? dialog(doNotShowAgain) : true;
    };
    source.playThruAvailable = [this](bool available) {
        if (mHooks.source.playThruAvailable)
            mHooks.source.playThruAvailable(available);
    };
    return source;
}

SRiTunesCommands& SRSessionEditorController::iTunes() {
    if (!miTunesCommands)
        miTunesCommands = std::make_unique<SRiTunesCommands>();
    return *miTunesCommands;
}

std::optional<std::string> SRSessionEditorController::connectedIpod() {
    return mHooks.ipodConnected ? mHooks.ipodConnected() : iTunes().ipodConnected();
}

int SRSessionEditorController::mp3PlayerCount() {
    return mHooks.mp3Players ? mHooks.mp3Players()
                             : int(iTunes().numDevicesConnected(SRSavingTab::kLocationDevice));
}

SRSessionEditorController::~SRSessionEditorController() {
    removeDeviceListListener();
    mMeters.stopGainMeters();
}

void SRSessionEditorController::attachSession(SRSession* session) {
    mMeters.setSession(session);
    mSource.setSession(session);
    mSaving.setSession(session);
    mFormat.setSession(session);
    mProcessing.setSession(session);
}

void SRSessionEditorController::awakeFromNib() {
    mFirstDisplay = true;
    updateIpodConnected();
    if (SRSession::storeNewDefaultSessionIfAbsent(mDefaults))
        mDefaults.synchronize();
    mShownSession = SRSession::defaultSession(mDefaults);
    mOkay = false;
    if (!mDefaults.arrayForKey(kSRRecentSaveLocations))
        mDefaults.setObject(kSRRecentSaveLocations,
                            Foundation::Value(Foundation::Array{kDefaultRecordingsFolder}));
    mOpenWith.loadHelperApplicationMenu(mDefaults);
    mSource.updateAudioDeviceMenu();
}

void SRSessionEditorController::editSession(std::shared_ptr<SRSession> session) {
    mSession = std::move(session);
    attachSession(mSession.get());
    mSource.updateAudioDeviceMenu();
    mOpenWith.loadHelperApplicationMenu(mDefaults);
    // A session's application missing from the list joins it here, so that the first display
    // already shows it chosen (and the open-file box ticked with it).
    mOpenWith.updateCreatorMenu(*mSession, nullptr);
    if (mHost != nullptr)
        mHost->sessionWillBeEdited(*mSession);
    addDeviceListListener();
    updateContents();
    if (mFirstDisplay)
        adjustInputSourceHeight();
    else
        resetTabView();
}

void SRSessionEditorController::writeForm(bool okay) {
    if (!mSession || mHost == nullptr)
        return;
    const SRSessionEditorForm form = mHost->form();
    SRSession& s = *mSession;
    s.setDesc(form.description);
    s.setPreProcessTime(form.leadTime);
    s.setPreProcessor(form.preProcessorPath);
    s.setPostProcessor(form.postProcessorPath);
    s.setQuitPreProcOnStop(form.quitOnStop);
    s.setPrefix(form.prefix);
    s.setPrefixEnabled(form.prefixEnabled);
    s.setAppNameEnabled(form.appNameEnabled);
    s.setPreProcessorApp(form.preProcessorApp);
    s.setPostProcessorApp(form.postProcessorApp);
    s.setManualEQ(form.eqBands);
    s.setEQ(form.eqPreset);
    if (!okay)
        return;
    // What the box showed is kept: a recording is not opened with an application nobody saw.
    if (!mDisplay.openFileChecked)
        s.setOpenFileEnabled(false);
    s.setEQEnabled(form.eqEnabled);
    s.setPlaylist(form.playlist);
    s.setSaveFilePath(form.saveFolder);
    s.setAddToPlaylist(form.addToPlaylist);
}

void SRSessionEditorController::endEditing() {
    mSession.reset();
    attachSession(nullptr);
    if (mHost != nullptr)
        mHost->endSheet();
}

void SRSessionEditorController::okay() {
    removeDeviceListListener();
    mMeters.stopGainMeters();
    writeForm(true);
    mOpenWith.store(mDefaults);
    if (mSession && mSession->eventID() && mHooks.updateCalendarEvent)
        mHooks.updateCalendarEvent(*mSession);
    mOkay = true;
    endEditing();
}

void SRSessionEditorController::cancel() {
    mMeters.stopGainMeters();
    removeDeviceListListener();
    mOkay = false;
    endEditing();
}

void SRSessionEditorController::updateContents() {
    if (!mSession)
        return;
    mSaving.setIpodConnected(connectedIpod());
    mDisplay.source = mSource.updateSourceTab();
    mDisplay.saving = mSaving.updateSavingTab(mHooks.now());
    mDisplay.openWithItems = mOpenWith.updateCreatorMenu(*mSession, &mDisplay.openWithSelected);
    mDisplay.openFileChecked = mSession->openFileEnabled() && mDisplay.openWithSelected;
    mDisplay.format = mFormat.updateFormatTab();
    mDisplay.processing = mProcessing.updateProcessingTab();
    mDisplay.description = mSession->sessionDesc();
    if (mHost != nullptr)
        mHost->showContents();
}

void SRSessionEditorController::updateIpodConnected() {
    mSaving.setIpodConnected(connectedIpod());
    mSaving.updateLocationMenu(mDisplay.saving);
    if (mHost != nullptr)
        mHost->showLocationMenu();
}

double SRSessionEditorController::heightForTab(const std::string& identifier) const {
    if (identifier == "SOURCE") {
        const bool input = mSession && mSession->recFromMicAudio();
        return (input ? mInputAudioHeight : mMacAudioHeight) + (mFirstDisplay ? 22.0 : 0.0);
    }
    if (identifier == "SAVING" || identifier == "EFFECTS")
        return 350;
    if (identifier == "FORMAT" || identifier == "GENERAL")
        return 293;
    if (identifier == "PROCESSING")
        return 405;
    return 375;
}

SRSessionEditorHost::Frame
SRSessionEditorController::frameForHeight(SRSessionEditorHost::Frame frame, double height) {
    frame.y = frame.y + frame.height - height;
    frame.height = height;
    return frame;
}

void SRSessionEditorController::setHeight(double height) {
    if (mHost != nullptr)
        mHost->setWindowFrame(frameForHeight(mHost->windowFrame(), height));
}

void SRSessionEditorController::adjustInputSourceHeight() {
    setHeight(heightForTab("SOURCE"));
    mFirstDisplay = false;
}

void SRSessionEditorController::tabDidSelect(const std::string& identifier) {
    writeForm(false);
    if (identifier == "SOURCE") {
        if (!mMeters.runningGainMeters())
            mMeters.runGainMeters();
        adjustInputSourceHeight();
        return;
    }
    setHeight(heightForTab(identifier));
}

void SRSessionEditorController::resetTabView() {
    const std::string selected = mHost != nullptr ? mHost->selectedTabIdentifier() : "SOURCE";
    if (selected == "SOURCE")
        adjustInputSourceHeight();
    else if (mHost == nullptr || !mHost->selectFirstTab())
        tabDidSelect("SOURCE");
}

bool SRSessionEditorController::validateMenuItem(const MenuItem& item) const {
    if (item.inSaveLocationMenu && item.representedObject == SRSavingTab::kLocationIPod)
        return mSaving.ipodConnected().has_value();
    if (item.tag == SRSourceTab::kMacAudio || item.tag == SRSourceTab::kBoth) {
        const auto& available = mHooks.source.kextAvailable;
        return available ? available() : SRUtils::isKextAvailable();
    }
    if (item.inSaveLocationMenu)
        return true;
    return item.tag != SRSourceTab::kHeadingTag;
}

void SRSessionEditorController::controlTextDidChange(TextField field) {
    if (!mSession || mHost == nullptr)
        return;
    const SRSessionEditorForm form = mHost->form();
    mSession->setPrefix(form.prefix);
    mSession->setDesc(form.description);
    mSession->setPreProcessor(form.preProcessorPath);
    mSession->setPostProcessor(form.postProcessorPath);
    if (field == TextField::PreProcessor)
        mProcessing.setProcessorFile(SRProcessingTab::Processor::Pre, form.preProcessorPath);
    else if (field == TextField::PostProcessor)
        mProcessing.setProcessorFile(SRProcessingTab::Processor::Post, form.postProcessorPath);
    updateContents();
}

void SRSessionEditorController::openPanelDidEnd(int returnCode,
                                                const std::vector<std::string>& paths,
                                                const std::string& context) {
    if (returnCode == 1 && !paths.empty() && mSession) {
        const std::string path = expandTilde(paths.front());
        using Processor = SRProcessingTab::Processor;
        if (context == "saveFolder") {
            mSession->setSaveFilePath(path);
            SRSavingTab::rememberSaveLocation(mDefaults, path);
        } else if (context == "preProcessor") {
            mProcessing.setProcessorFile(Processor::Pre, path);
        } else if (context == "postProcessor") {
            mProcessing.setProcessorFile(Processor::Post, path);
        } else if (context == "addHelper" || context == "openFileHelper") {
            const std::string identifier = mCatalog.identifierOrCreator(path);
            if (!identifier.empty()) {
                mSession->setOpenWithApp(identifier);
                mOpenWith.addHelper(identifier);
                if (context == "openFileHelper")
                    mSession->setOpenFileEnabled(true);
            }
        } else if (context == "preProcessorApp") {
            mProcessing.setProcessorAppFromPath(Processor::Pre, path);
        } else if (context == "postProcessorApp") {
            mProcessing.setProcessorAppFromPath(Processor::Post, path);
        }
    }
    updateContents();
}

void SRSessionEditorController::addDeviceListListener() {
    auto& listeners = deviceListListeners();
    std::lock_guard guard(listeners.lock);
    if (listeners.live.contains(this))
        return;
    if (listeners.live.empty())
        AudioHardwareAddPropertyListener(kAudioHardwarePropertyDevices, deviceListListener,
                                         nullptr);
    listeners.live.insert(this);
}

void SRSessionEditorController::removeDeviceListListener() {
    auto& listeners = deviceListListeners();
    std::lock_guard guard(listeners.lock);
    if (listeners.live.erase(this) != 0 && listeners.live.empty())
        AudioHardwareRemovePropertyListener(kAudioHardwarePropertyDevices, deviceListListener);
}

OSStatus SRSessionEditorController::deviceListListener(AudioHardwarePropertyID, void*) {
    Foundation::performOnMainThread(
        [] {
            std::set<SRSessionEditorController*> editors;
            {
                auto& listeners = deviceListListeners();
                std::lock_guard guard(listeners.lock);
                editors = listeners.live;
            }
            for (SRSessionEditorController* editor : editors) {
                // An editor may have stopped listening (or gone) since the copy was taken.
                bool live = false;
                {
                    auto& listeners = deviceListListeners();
                    std::lock_guard guard(listeners.lock);
                    live = listeners.live.contains(editor);
                }
                if (live)
                    editor->deviceListChanged(0);
            }
        },
        false);
    return noErr;
}

void SRSessionEditorController::deviceListChanged(std::uint64_t) {
    mSource.updateAudioDeviceMenu();
    adjustInputSourceHeight();
    updateContents();
}

std::string SRSessionEditorController::applicationsFolder() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::error_code ec;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start) + "/applications";
        if (end > start && std::filesystem::is_directory(folder, ec))
            return folder;
        start = end + 1;
    }
    return "/usr/share/applications";
}

SRSessionEditorController::Chooser
SRSessionEditorController::chooser(const std::string& context) const {
    Chooser c;
    c.context = context;
    if (context == "saveFolder") {
        c.folders = true;
        c.startFolder = expandTilde(mSession ? mSession->saveFilePath().value_or("") : "");
    } else if (context == "addHelper" || context == "openFileHelper" ||
               context == "preProcessorApp" || context == "postProcessorApp") {
        c.applications = true;
        c.startFolder = applicationsFolder();
    }
    return c;
}

void SRSessionEditorController::changeFileHelper(const std::optional<std::string>& identifier) {
    if (mSession && identifier)
        mSession->setOpenWithApp(*identifier);
}

bool SRSessionEditorController::openFileClicked(bool checked) {
    if (!mSession)
        return true;
    const bool chosen = mDisplay.openWithSelected.has_value();
    mSession->setOpenFileEnabled(checked && chosen);
    updateContents();
    return !checked || chosen;
}

void SRSessionEditorController::clearHelperMenu() {
    mOpenWith.clearHelperMenu(mDefaults);
    updateContents();
}
