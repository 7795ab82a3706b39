#include "SRSessionEditorWindow.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/ImageView.h"
#include "AppKit/Workspace.h"
#include "SREditorPage.h"
#include "SRFormatPage.h"
#include "SRProcessingPage.h"
#include "SRSavingPage.h"
#include "SRSourcePage.h"
#include "Foundation/LocalizedString.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using Foundation::localizedString;
using SREditorControls::loc;

namespace {

// The radio warning when the application gives no warning dialog of its own.
bool radioWarning(bool* doNotShowAgain) {
    AppKit::Alert alert;
    alert.setMessageText(localizedString("Are you sure you wish to select the RadioSHARK?"));
    alert.setInformativeText(
        localizedString("Sonarel Pro may interfere with the RadioSHARK's software."));
    if (auto* app = AppKit::Application::shared(); app && app->applicationIconImage())
        alert.setIcon(app->applicationIconImage());
    alert.addButton(localizedString("OK"));
    alert.addButton(localizedString("Cancel"));
    auto* box = new QCheckBox(loc("Do not show again"));
    alert.box()->setCheckBox(box);
    const bool ok = alert.runModal() == AppKit::kAlertFirstButtonReturn;
    *doNotShowAgain = box->isChecked();
    return ok;
}

void mp3PlayerNotFound() {
    AppKit::runAlertPanel(
        localizedString("mp3 Player Not Found"),
        localizedString("Make sure an iTunes compatible mp3 player is plugged in."),
        localizedString("OK"), "", "");
}

} // namespace

SRSessionEditorWindow::SRSessionEditorWindow(SRSessionEditorController& editor,
                                             SRSessionEditorServices services)
    : mEditor(editor), mServices(std::move(services)) {
    mPanel = std::make_unique<AppKit::Window>(
        AppKit::Rect(0, 0, 520, 394), AppKit::kTitledWindowMask, AppKit::Window::Kind::Panel);
    mPanel->setTitle(localizedString("Session"));
    mPanel->setContentView(makeContent());
    if (mServices.mp3Dialog)
        mEditor.formatTab().setMP3DialogFactory(mServices.mp3Dialog);
    supplyHooks();
    mEditor.setHost(this);
    observeVolumes();
}

SRSessionEditorWindow::~SRSessionEditorWindow() {
    mVolumeObservers.clear();
    if (mEditor.host() == this)
        mEditor.setHost(nullptr);
    auto& hooks = mEditor.hooks();
    if (mSuppliedAlert)
        hooks.mp3PlayerAlert = {};
    if (mSuppliedRadioWarning)
        hooks.source.radioWarningDialog = {};
    if (mSuppliedPlayThru)
        hooks.source.playThruAvailable = {};
    if (SRSessionEditorEqualizer* eq = mServices.equalizer) {
        eq->setUpdateHandler({});
        eq->setPlayThruHandler({});
        mEditor.meters().setPlayingThruObserver({});
        // The equalizer's panel is the application's: it leaves with its owner, not with the tab.
        if (AppKit::View* view = eq->mainView(); view && view->superview())
            view->removeFromSuperview();
    }
    // The tab view goes with the editor, also from a host's window that took it.
    delete mTabs.data();
}

void SRSessionEditorWindow::observeVolumes() {
    Foundation::NotificationCenter& workspace = AppKit::Workspace::notificationCenter();
    for (const char* name :
         {AppKit::kWorkspaceDidMountNotification, AppKit::kWorkspaceDidUnmountNotification})
        mVolumeObservers.push_back(
            workspace.addObserver(name, nullptr, [this](const Foundation::Notification&) {
                mEditor.updateIpodConnected();
            }));
}

void SRSessionEditorWindow::supplyHooks() {
    auto& hooks = mEditor.hooks();
    if (!hooks.mp3PlayerAlert) {
        hooks.mp3PlayerAlert = mp3PlayerNotFound;
        mSuppliedAlert = true;
    }
    if (!hooks.source.radioWarningDialog) {
        hooks.source.radioWarningDialog = radioWarning;
        mSuppliedRadioWarning = true;
    }
    SRSessionEditorEqualizer* eq = mServices.equalizer;
    if (eq == nullptr)
        return;
    if (!hooks.source.playThruAvailable) {
        hooks.source.playThruAvailable = [eq](bool enabled) { eq->setPlayThruEnabled(enabled); };
        mSuppliedPlayThru = true;
    }
    mEditor.meters().setPlayingThruObserver([eq](bool on) { eq->setPlayingThru(on); });
    eq->setUpdateHandler(
        [this](const Foundation::Dictionary* update) { mEditor.meters().eqUpdated(update); });
    eq->setPlayThruHandler([this](bool on) {
        if (on)
            mEditor.meters().startPlayThru();
        else
            mEditor.meters().stopPlayThru();
        mEditor.updateContents();
    });
    eq->setWindow(mPanel.get());
}

AppKit::View* SRSessionEditorWindow::makeContent() {
    auto* content =
        new AppKit::ImageView(AppKit::Rect(0, 0, 520, 394), AppKit::Image::named("editor_bg"));
    // The one plain widget of the content view fills it and lays out the rest.
    auto* box = new QWidget(content);
    auto* layout = new QVBoxLayout(box);
    mDescription = new QLineEdit;
    mDescription->setObjectName("descriptionField");
    QObject::connect(mDescription, &QLineEdit::textEdited, mDescription, [this] {
        mEditor.controlTextDidChange(SRSessionEditorController::TextField::Description);
    });
    auto* top = new QFormLayout;
    top->addRow(loc("Description:"), mDescription);
    makeTabs();
    auto* buttons = new QDialogButtonBox;
    mCancel = buttons->addButton(loc("Cancel"), QDialogButtonBox::RejectRole);
    mOk = buttons->addButton(loc("OK"), QDialogButtonBox::AcceptRole);
    mOk->setDefault(true);
    mCancel->setShortcut(QKeySequence(Qt::Key_Escape)); // Escape is the dialog's Cancel
    QObject::connect(mOk, &QPushButton::clicked, mOk, [this] { mEditor.okay(); });
    QObject::connect(mCancel, &QPushButton::clicked, mCancel, [this] { mEditor.cancel(); });
    layout->addLayout(top);
    layout->addWidget(mTabs, 1);
    layout->addWidget(buttons);
    return content;
}

void SRSessionEditorWindow::makeTabs() {
    mTabs = new AppKit::TabView(AppKit::Rect(0, 0, 500, 300));
    auto chooser = [this](const std::string& context) { openChooser(context); };
    auto* source = new SRSourcePage(mEditor, mServices);
    auto* saving = new SRSavingPage(mEditor, mServices, chooser);
    auto* format = new SRFormatPage(mEditor);
    auto* processing = new SRProcessingPage(mEditor, chooser);
    mPages = {source, saving, format, processing};
    mSavingPage = saving;
    mTabs->addTab("SOURCE", localizedString("Source"), source);
    mTabs->addTab("SAVING", localizedString("Saving"), saving);
    mTabs->addTab("FORMAT", localizedString("Format"), format);
    mTabs->addTab("EFFECTS", localizedString("Effects"), makeEffectsPage());
    mTabs->addTab("PROCESSING", localizedString("Processing"), processing);
    QTabWidget* tabs = mTabs->qtTabs();
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int index) {
        if (!mShowing && mTabs)
            mEditor.tabDidSelect(mTabs->identifierAtIndex(index));
    });
}

AppKit::View* SRSessionEditorWindow::makeEffectsPage() {
    auto* page = new AppKit::View(AppKit::Rect(0, 0, 500, 300));
    if (mServices.equalizer != nullptr)
        if (AppKit::View* view = mServices.equalizer->mainView()) {
            if (view->superview() != nullptr)
                view->removeFromSuperview();
            // At the top of the tab, however tall the window makes it: the space a taller tab
            // gains goes below the panel, not above it.
            const AppKit::Size size = view->frame().size;
            view->setFrameOrigin(AppKit::Point{0, page->frame().size.height - size.height});
            view->setAutoresizingMask(AppKit::kViewMinYMargin);
            page->addSubview(view);
        }
    return page;
}

SRSourcePage* SRSessionEditorWindow::sourcePage() const {
    return mPages.empty() ? nullptr : static_cast<SRSourcePage*>(mPages.front().data());
}

SRSessionEditorForm SRSessionEditorWindow::form() const {
    SRSessionEditorForm f;
    if (const SRSession* session = mEditor.session()) {
        // What no control of the window holds (a tab a host took away, a missing equalizer or
        // chooser) is written back as the session holds it.
        f.leadTime = session->preProcessTime();
        f.preProcessorPath = session->preProcessor().value_or("");
        f.postProcessorPath = session->postProcessor().value_or("");
        f.quitOnStop = session->quitPreProcOnStop();
        f.preProcessorApp = session->preProcessorApp();
        f.postProcessorApp = session->postProcessorApp();
        f.prefix = session->prefix().value_or("");
        f.prefixEnabled = session->prefixEnabled();
        f.appNameEnabled = session->appNameEnabled();
        f.eqBands = session->manualEQ();
        f.eqPreset = session->eq();
        f.eqEnabled = session->eqEnabled();
        f.playlist = session->playlist().value_or("");
        f.saveFolder = session->saveFilePath().value_or("");
        f.addToPlaylist = session->addToPlaylist();
    }
    f.description = mDescription->text().toStdString();
    for (const auto& page : mPages)
        if (page)
            page->readForm(f);
    if (const SRSessionEditorEqualizer* eq = mServices.equalizer) {
        f.eqBands = eq->manualEQ();
        f.eqPreset = eq->selectedPreset();
        f.eqEnabled = eq->eqEnabled();
    }
    return f;
}

void SRSessionEditorWindow::showContents() {
    const SRSession* session = mEditor.session();
    if (session == nullptr)
        return;
    mShowing = true;
    for (const auto& page : mPages)
        if (page)
            page->show(*session);
    if (const auto& description = mEditor.display().description) {
        const QString text = QString::fromStdString(*description);
        if (mDescription->text() != text)
            mDescription->setText(text);
    }
    mShowing = false;
}

void SRSessionEditorWindow::showLocationMenu() {
    if (mSavingPage)
        mSavingPage->showLocationMenu();
}

void SRSessionEditorWindow::sessionWillBeEdited(SRSession& session) {
    if (SRSessionEditorEqualizer* eq = mServices.equalizer) {
        eq->setManualEQ(session.manualEQ());
        eq->loadPresetWithName(session.eq(), false);
        eq->setEQEnabled(session.eqEnabled());
    }
    if (SRSaveLocationChooser* chooser = mServices.saveLocationChooser) {
        chooser->setFolderPath(session.saveFilePath().value_or(""));
        chooser->setPlaylist(session.playlist().value_or(""));
        chooser->setSaveLocation(session.saveLocation());
    }
}

std::string SRSessionEditorWindow::selectedTabIdentifier() const {
    return mTabs ? mTabs->identifierAtIndex(mTabs->indexOfSelectedTab()) : "SOURCE";
}

bool SRSessionEditorWindow::selectFirstTab() {
    if (!mTabs || mTabs->numberOfTabs() == 0)
        return false;
    if (mTabs->indexOfSelectedTab() == 0)
        mEditor.tabDidSelect(mTabs->identifierAtIndex(0));
    else
        mTabs->selectTabAtIndex(0);
    return true;
}

SRSessionEditorHost::Frame SRSessionEditorWindow::windowFrame() const {
    const AppKit::Rect f = target().frame();
    return {f.origin.x, f.origin.y, f.size.width, f.size.height};
}

void SRSessionEditorWindow::setWindowFrame(const Frame& frame) {
    // The window keeps one size on every tab, so that a tab change neither jumps the window nor
    // moves its buttons: it grows, down from its top edge, to the tallest tab's height and never
    // shrinks for a shorter one.
    const double height = std::max({frame.height, tallestTabHeight(), windowFrame().height});
    const Frame f = SRSessionEditorController::frameForHeight(frame, height);
    target().setFrame(AppKit::Rect(float(f.x), float(f.y), float(f.width), float(f.height)));
}

double SRSessionEditorWindow::tallestTabHeight() const {
    double tallest = 0;
    for (int i = 0; mTabs && i < mTabs->numberOfTabs(); ++i) {
        const std::string identifier = mTabs->identifierAtIndex(i);
        tallest = std::max(
            {tallest, mEditor.heightForTab(identifier), double(heightNeededBy(identifier))});
    }
    return tallest;
}

float SRSessionEditorWindow::heightNeededBy(const std::string& identifier) const {
    // A host's window keeps its own minimum; the panel's rows around the tabs are known here.
    const int index = mTabs ? mTabs->indexOfTabWithIdentifier(identifier) : -1;
    if (mHostWindow != nullptr || index < 0)
        return 0;
    QTabWidget* tabs = mTabs->qtTabs();
    int pages = 0;
    for (int i = 0; i < tabs->count(); ++i)
        pages = std::max(pages, tabs->widget(i)->minimumSizeHint().height());
    const int tabBar = tabs->minimumSizeHint().height() - pages;
    const int aroundTabs =
        mPanel->contentView()->minimumSizeHint().height() - tabs->minimumSizeHint().height();
    return float(aroundTabs + tabBar + tabs->widget(index)->minimumSizeHint().height());
}

void SRSessionEditorWindow::endSheet() {
    auto* app = AppKit::Application::shared();
    for (AppKit::Window* window : app ? AppKit::Window::all() : std::vector<AppKit::Window*>{})
        if (app->attachedSheet(*window) == mPanel.get()) {
            app->endSheet(*mPanel, mEditor.isOkay() ? 1 : 0);
            break;
        }
    mPanel->orderOut();
}

void SRSessionEditorWindow::setWindow(AppKit::Window* window) {
    mHostWindow = window;
    if (mServices.equalizer != nullptr)
        mServices.equalizer->setWindow(window != nullptr ? window : mPanel.get());
}

void SRSessionEditorWindow::selectTab(const std::string& identifier) {
    if (mTabs)
        mTabs->selectTabAtIndex(mTabs->indexOfTabWithIdentifier(identifier));
}

AppKit::Window& SRSessionEditorWindow::sheetParent() const {
    AppKit::Window* shown = mTabs ? mTabs->window() : nullptr;
    return shown != nullptr ? *shown : *mPanel;
}

void SRSessionEditorWindow::openChooser(const std::string& context) {
    const SRSessionEditorController::Chooser request = mEditor.chooser(context);
    // An earlier chooser has ended by now (each is a sheet); it is released here rather than
    // from inside its own completion.
    mOpenPanel = std::make_unique<AppKit::OpenPanel>();
    AppKit::OpenPanel* shown = mOpenPanel.get();
    shown->setCanChooseFiles(!request.folders);
    shown->setCanChooseDirectories(request.folders);
    shown->setCanCreateDirectories(request.folders);
    shown->setPrompt(localizedString("Choose"));
    if (request.applications)
        shown->dialog()->setNameFilter(loc("Applications") + " (*.desktop *.app)");
    shown->beginSheet(sheetParent(), request.startFolder, [this, shown, context](int code) {
        shown->window().orderOut();
        chooserEnded(code, shown->filenames(), context);
    });
}

void SRSessionEditorWindow::chooserEnded(int code, const std::vector<std::string>& paths,
                                         const std::string& context) {
    const int returnCode = code == AppKit::kFileHandlingPanelOKButton ? 1 : 0;
    mEditor.openPanelDidEnd(returnCode, paths, context);
    // The chooser's folder is what OK writes: it follows the folder chosen here.
    const SRSession* session = mEditor.session();
    if (context == "saveFolder" && returnCode == 1 && session && mServices.saveLocationChooser)
        mServices.saveLocationChooser->setFolderPath(session->saveFilePath().value_or(""));
}
