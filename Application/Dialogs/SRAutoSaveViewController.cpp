#include "SRAutoSaveViewController.h"

#include "AppKit/Application.h"
#include "AppKit/FilePanels.h"
#include "AppKit/Workspace.h"
#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Value.h"
#include "SRPlaylistMenu.h"
#include "SRSaveFolderList.h"

#include <QIcon>
#include <QPixmap>

namespace {
using Foundation::localizedString;

AppKit::View* makeChoiceView(const std::string& label, AppKit::TextField** labelField,
                             AppKit::PopUpButton** popup) {
    auto* view = new AppKit::View(AppKit::Rect(0, 0, 400, 30));
    *labelField = new AppKit::TextField(AppKit::Rect(0, 5, 110, 20), false);
    (*labelField)->setStringValue(label);
    *popup = new AppKit::PopUpButton(AppKit::Rect(115, 2, 280, 26));
    view->addSubview(*labelField);
    view->addSubview(*popup);
    view->setAutoresizingMask(AppKit::kViewMinYMargin); // at the top of a taller parent
    return view;
}
// The text the selected item carries; none without a selection or a text.
std::optional<std::string> selectedText(const AppKit::PopUpButton& popup) {
    int index = popup.indexOfSelectedItem();
    const std::string* text = index < 0 ? nullptr : popup.representedObject(index).string();
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}
} // namespace

SRAutoSaveViewController::SRAutoSaveViewController(Foundation::UserDefaults& defaults,
                                                   SourceFactory sources)
    : mDefaults(defaults) {
    miTunesCommands = sources ? sources() : nullptr;
    mFolderView = makeChoiceView(localizedString("Save in:"), &mFolderListLabel, &mFolderListPopup);
    miTunesView = makeChoiceView(localizedString("Playlist:"), &mPlaylistLabel, &mPlaylistPopup);
    mFolderListPopup->setAction([this](AppKit::PopUpButton& popup) {
        if (popup.indexOfSelectedItem() == otherItemIndex()) {
            chooseSaveFolderClicked();
        } else {
            changeFolderPath();
        }
    });
    mPlaylistPopup->setAction([this](AppKit::PopUpButton&) { changePlaylist(); });
    mActiveObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        AppKit::kApplicationDidBecomeActiveNotification, nullptr,
        [this](const Foundation::Notification&) { setSaveLocation(mLocation); });
}

SRAutoSaveViewController::~SRAutoSaveViewController() {
    // The views go with their controller, wherever they are shown: their controls call it.
    delete mFolderView.data();
    delete miTunesView.data();
}

void SRAutoSaveViewController::setSaveLocation(const std::optional<std::string>& location) {
    mLocation = location;
    if (!location || location->empty()) {
        updateFoldersMenu();
        showFolderListView();
    } else {
        updatePlaylistMenuWithSource(*location);
        showiTunesView();
    }
}

void SRAutoSaveViewController::setParentView(AppKit::View* parent) {
    mParentView = parent;
    for (AppKit::View* view : {mFolderView.data(), miTunesView.data()}) {
        if (view != nullptr && view->superview() != nullptr) {
            view->removeFromSuperview();
        }
    }
    if (parent != nullptr) {
        AppKit::View* shown = (!mLocation || mLocation->empty()) ? mFolderView : miTunesView;
        if (shown != nullptr) {
            parent->addSubview(shown);
        }
    }
}

void SRAutoSaveViewController::showView(AppKit::View* shown, AppKit::View* other) {
    if (other != nullptr && other->superview() != nullptr) {
        other->removeFromSuperview();
    }
    if (shown != nullptr && shown->superview() == nullptr && mParentView) {
        mParentView->addSubview(shown);
    }
}

void SRAutoSaveViewController::showFolderListView() {
    showView(mFolderView, miTunesView);
}

void SRAutoSaveViewController::showiTunesView() {
    showView(miTunesView, mFolderView);
}

void SRAutoSaveViewController::setEnabled(bool enabled) {
    mEnabled = enabled;
    mFolderListPopup->setControlEnabled(enabled);
    mPlaylistPopup->setControlEnabled(enabled);
    const AppKit::Color color = enabled ? AppKit::Color::black() : AppKit::Color{0.5, 0.5, 0.5, 1};
    mFolderListLabel->setTextColor(color);
    mPlaylistLabel->setTextColor(color);
}

void SRAutoSaveViewController::changeFolderPath() {
    if (auto path = selectedText(*mFolderListPopup)) {
        setFolderPath(*path);
    }
}

void SRAutoSaveViewController::changePlaylist() {
    if (auto name = selectedText(*mPlaylistPopup)) {
        setPlaylist(*name);
    }
}

void SRAutoSaveViewController::updateFoldersMenu() {
    mFolderListPopup->removeAllItems();
    int selected = -1;
    for (const std::string& path :
         SRSaveFolderList::folders(SRSaveFolderList::recentFolders(mDefaults), mFolderPath)) {
        const std::string expanded = Foundation::FileManager::expandTilde(path);
        mFolderListPopup->addItem(SRSaveFolderList::displayName(expanded), path);
        if (auto icon = AppKit::Workspace::iconForFile(expanded); icon && icon->hasPixels()) {
            mFolderListPopup->qtCombo()->setItemIcon(
                mFolderListPopup->numberOfItems() - 1,
                QIcon(QPixmap::fromImage(
                    icon->bitmap().scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
        }
        if (path == mFolderPath) {
            selected = mFolderListPopup->numberOfItems() - 1;
        }
    }
    mFolderListPopup->addSeparator();
    mFolderListPopup->addItem(localizedString("Other..."));
    mFolderListPopup->selectItemAtIndex(selected);
}

void SRAutoSaveViewController::updatePlaylistMenuWithSource(const std::string& source) {
    if (!miTunesCommands) {
        return;
    }
    auto names = miTunesCommands->playlists(source);
    if (!names) {
        return;
    }
    mPlaylistPopup->removeAllItems();
    int selected = -1;
    for (const auto& item : SRPlaylistMenu::items(*names, localizedString("Library"))) {
        if (item.separator) {
            mPlaylistPopup->addSeparator();
            continue;
        }
        mPlaylistPopup->addItem(item.title, item.playlist);
        if (item.playlist == mPlaylist) {
            selected = mPlaylistPopup->numberOfItems() - 1;
        }
    }
    mPlaylistPopup->selectItemAtIndex(selected);
}

void SRAutoSaveViewController::chooseSaveFolderClicked() {
    AppKit::Window* window = mParentView ? mParentView->window() : nullptr;
    if (window == nullptr) {
        updateFoldersMenu();
        return;
    }
    auto panel = std::make_shared<AppKit::OpenPanel>();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setCanCreateDirectories(true);
    panel->setPrompt(localizedString("Choose"));
    mPanel = panel;
    panel->beginSheet(*window, Foundation::FileManager::expandTilde(mFolderPath),
                      [this, panel](int code) {
                          panel->window().orderOut();
                          openPanelDidEnd(code, panel->filename());
                          mPanel.reset();
                      });
}

void SRAutoSaveViewController::openPanelDidEnd(int returnCode, const std::string& chosenPath) {
    if (returnCode == AppKit::kFileHandlingPanelOKButton && !chosenPath.empty()) {
        setFolderPath(chosenPath);
        SRSaveFolderList::rememberChosenFolder(mDefaults, chosenPath);
    }
    updateFoldersMenu();
}
