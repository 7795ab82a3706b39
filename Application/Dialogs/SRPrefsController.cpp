#include "SRPrefsController.h"

#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/NotificationCenter.h"
#include "SRPrefsDeviceItem.h"
#include "SRUtilsWindows.h"

#include <algorithm>

namespace {
using Foundation::localizedString;
constexpr const char* kGeneralTab = "GENERAL";
constexpr int kEditorTabLeftOut = 4;
constexpr float kContentWidth = 560;
constexpr float kContentHeight = 460;
// Around the tab view: the margin at its top and sides, and the strip of the buttons below.
constexpr float kMargin = 10;
constexpr float kButtonStrip = 50;
constexpr unsigned kFills = AppKit::kViewWidthSizable | AppKit::kViewHeightSizable;
// The rows of the "General" tab keep their distance from its top.
constexpr unsigned kRow = AppKit::kViewMinYMargin;
constexpr float kGeneralWidth = 520;
constexpr float kGeneralHeight = 360;
// Below its lowest row (the device pop-up at 180) the tab needs no more than a margin.
constexpr float kGeneralMinHeight = kGeneralHeight - 180 + 20;

AppKit::Button* checkBox(AppKit::View* parent, float y, const std::string& title) {
    auto* box = new AppKit::Button(AppKit::Rect(20, y, 400, 20), AppKit::Button::Type::Switch);
    box->setTitle(title);
    box->setAutoresizingMask(kRow);
    parent->addSubview(box);
    return box;
}
} // namespace

AppKit::Rect SRPrefsController::tabFrame() const {
    const AppKit::Rect area = mBackgroundView->bounds();
    return AppKit::Rect(kMargin, kButtonStrip, area.size.width - 2 * kMargin,
                        area.size.height - kButtonStrip - kMargin);
}

void SRPrefsController::fitMinimumSize() {
    // What the tallest and widest tab needs, with the tab bar, the margins and the buttons.
    const QSize tabs = mTabView->minimumSizeHint();
    mWindow->setContentMinSize(
        AppKit::Size{std::max(kContentWidth, float(tabs.width()) + 2 * kMargin),
                     std::max(kContentHeight, float(tabs.height()) + kButtonStrip + kMargin)});
}

SRPrefsController::SRPrefsController(Foundation::UserDefaults& defaults,
                                     EditorFactory editorFactory, SRPrefsModel::DeviceLister lister)
    : mModel(defaults, std::move(lister)), mEditorFactory(std::move(editorFactory)) {
    const AppKit::Rect content(0, 0, kContentWidth, kContentHeight);
    mWindow = std::make_unique<AppKit::Window>(content, AppKit::kTitledWindowMask |
                                                            AppKit::kResizableWindowMask);
    mWindow->setTitle(localizedString("Preferences"));
    auto* view = new AppKit::View(content);
    mBackgroundView = new KVBackgroundImageView(content);
    mBackgroundView->setAutoresizingMask(kFills);
    view->addSubview(mBackgroundView);
    mTabView = new AppKit::TabView(tabFrame());
    mTabView->setAutoresizingMask(kFills);
    mBackgroundView->addSubview(mTabView);
    auto* cancelButton = new AppKit::Button(AppKit::Rect(kContentWidth - 200, 12, 90, 28));
    cancelButton->setTitle(localizedString("Cancel"));
    cancelButton->setKeyEquivalent("Escape");
    cancelButton->setAction([this](AppKit::Button&) { cancel(); });
    auto* okButton = new AppKit::Button(AppKit::Rect(kContentWidth - 104, 12, 90, 28));
    okButton->setTitle(localizedString("OK"));
    okButton->setKeyEquivalent("Return");
    okButton->setAction([this](AppKit::Button&) { okay(); });
    for (AppKit::Button* button : {cancelButton, okButton}) {
        button->setAutoresizingMask(AppKit::kViewMinXMargin); // bottom right
        view->addSubview(button);
    }
    mWindow->setContentView(view);
    buildGeneralView();
    fitMinimumSize();
    mModel.awakeFromNib();
    showOptions();
    showDevices();
}

SRPrefsController::~SRPrefsController() {
    if (auto* app = AppKit::Application::shared(); app && app->delegate() == this) {
        app->setDelegate(mPrevDelegate);
    }
}

void SRPrefsController::buildGeneralView() {
    mGeneralPrefsView = new AppKit::View(AppKit::Rect(0, 0, kGeneralWidth, kGeneralHeight));
    mGeneralPrefsView->setMinimumSize(int(kGeneralWidth), int(kGeneralMinHeight));
    mAlwaysVisible = checkBox(mGeneralPrefsView, 320,
                              localizedString("Controller window floats above other windows"));
    mAnimateStatus =
        checkBox(mGeneralPrefsView, 292, localizedString("Animate the status display"));
    mCopyToiTunesButton =
        checkBox(mGeneralPrefsView, 264, localizedString("Copy recordings to iTunes"));
    auto* scratchLabel = new AppKit::TextField(AppKit::Rect(20, 224, 150, 20), false);
    scratchLabel->setStringValue(localizedString("Temporary files:"));
    mScratchFileField = new AppKit::TextField(AppKit::Rect(175, 224, 230, 20), false);
    auto* chooseButton = new AppKit::Button(AppKit::Rect(410, 218, 96, 28));
    chooseButton->setTitle(localizedString("Choose..."));
    chooseButton->setAction([this](AppKit::Button&) { chooseScratchFolderClicked(); });
    auto* deviceLabel = new AppKit::TextField(AppKit::Rect(20, 184, 150, 20), false);
    deviceLabel->setStringValue(localizedString("Play through to:"));
    mDevicePopup = new AppKit::PopUpButton(AppKit::Rect(175, 180, 300, 26));
    mDevicePopup->setAction([this](AppKit::PopUpButton&) { changePlayThruDevice(); });
    for (AppKit::View* sub : std::initializer_list<AppKit::View*>{
             scratchLabel, mScratchFileField, chooseButton, deviceLabel, mDevicePopup}) {
        sub->setAutoresizingMask(kRow);
        mGeneralPrefsView->addSubview(sub);
    }
}

void SRPrefsController::embedEditor() {
    mEditorEmbedded = true;
    if (mEditorFactory) {
        mSessionEditorController = mEditorFactory();
    }
    AppKit::TabView* editorTabs =
        mSessionEditorController ? mSessionEditorController->mainView() : nullptr;
    if (editorTabs != nullptr) {
        mSessionEditorController->setWindow(mWindow.get());
        mSessionEditorController->setMicAudioHeight(kMicAudioHeight);
        mSessionEditorController->setMacAudioHeight(kMacAudioHeight);
        if (editorTabs->superview() != nullptr) {
            editorTabs->removeFromSuperview();
        }
        delete mTabView;
        mTabView = editorTabs;
        mTabView->setFrame(tabFrame());
        mTabView->setAutoresizingMask(kFills);
        mBackgroundView->setImage(AppKit::Image::named("prefs_bg"));
        mBackgroundView->addSubview(mTabView);
        if (mTabView->numberOfTabs() > kEditorTabLeftOut) {
            mTabView->removeTabAtIndex(kEditorTabLeftOut);
        }
    }
    mTabView->insertTab(kGeneralTab, localizedString("General"), mGeneralPrefsView, 0);
    fitMinimumSize();
}

void SRPrefsController::showOptions() {
    SRUtils::setCheckBox(*mAlwaysVisible, mModel.floatWindow);
    SRUtils::setCheckBox(*mAnimateStatus, mModel.animateStatus);
    SRUtils::setCheckBox(*mCopyToiTunesButton, mModel.copyToiTunes);
    mScratchFileField->setStringValue(mModel.scratchDisplayName());
    mScratchFileField->setToolTipText(mModel.scratchPath().value_or(""));
}

void SRPrefsController::readOptions() {
    mModel.floatWindow = SRUtils::checkBoxState(*mAlwaysVisible);
    mModel.animateStatus = SRUtils::checkBoxState(*mAnimateStatus);
    mModel.copyToiTunes = SRUtils::checkBoxState(*mCopyToiTunesButton);
}

void SRPrefsController::showDevices() {
    mDevicePopup->removeAllItems();
    for (const auto& item : mModel.deviceItems()) {
        if (item.separator) {
            mDevicePopup->addSeparator();
        } else {
            mDevicePopup->addItem(item.title, item.device);
        }
    }
    mDevicePopup->selectItemAtIndex(mModel.selectedDevice());
}

void SRPrefsController::showPreferences() {
    if (!mEditorEmbedded) {
        embedEditor();
    }
    // The copy-to-iTunes box keeps what it showed last; the model follows it.
    mModel.copyToiTunes = SRUtils::checkBoxState(*mCopyToiTunesButton);
    mModel.open();
    showOptions();
    auto* app = AppKit::Application::shared();
    if (app != nullptr) {
        mPrevDelegate = app->delegate();
        app->setDelegate(this);
    }
    Foundation::NotificationCenter::defaultCenter().post(kSRControllerFloatSuspend);
    if (mSessionEditorController) {
        mSessionEditorController->editSession(mModel.editingSession());
    }
    if (app != nullptr) {
        app->activateIgnoringOtherApps();
    }
    showDevices();
    mTabView->selectTabAtIndex(0);
    mWindow->center();
    if (app != nullptr) {
        app->runModalForWindow(*mWindow);
    }
}

void SRPrefsController::end(bool okay) {
    auto* app = AppKit::Application::shared();
    if (app != nullptr) {
        app->setDelegate(mPrevDelegate);
    }
    if (mSessionEditorController) {
        okay ? mSessionEditorController->okay() : mSessionEditorController->cancel();
    }
    if (app != nullptr) {
        app->stopModal();
    }
    mWindow->orderOut();
}

void SRPrefsController::okay() {
    end(true);
    readOptions();
    mModel.okay();
}

void SRPrefsController::cancel() {
    end(false);
    mModel.cancel();
}

void SRPrefsController::setScratchPath(const std::string& path) {
    mModel.setScratchPath(path);
    showOptions();
}

void SRPrefsController::chooseScratchFolderClicked() {
    auto* app = AppKit::Application::shared();
    if (app == nullptr) {
        return;
    }
    readOptions();
    mPanel = std::make_shared<AppKit::OpenPanel>();
    mPanel->setCanChooseFiles(false);
    mPanel->setCanChooseDirectories(true);
    mPanel->setCanCreateDirectories(true);
    mPanel->setPrompt(localizedString("Choose"));
    auto panel = mPanel;
    mPanel->beginSheet(*mWindow, mModel.scratchPath().value_or(""), [this, panel](int code) {
        panel->window().orderOut();
        openPanelDidEnd(code, panel->filename());
    });
}

void SRPrefsController::openPanelDidEnd(int returnCode, const std::string& path) {
    if (returnCode == AppKit::kFileHandlingPanelOKButton && !path.empty()) {
        setScratchPath(path);
    }
}

void SRPrefsController::changePlayThruDevice() {
    mModel.changePlayThruDevice(mDevicePopup->indexOfSelectedItem());
    if (!mSessionEditorController) {
        return;
    }
    bool playingThru = mSessionEditorController->isPlayingThru();
    mSessionEditorController->stopGainMeters();
    mSessionEditorController->runGainMeters();
    if (playingThru) {
        mSessionEditorController->startPlayThru();
    }
}
