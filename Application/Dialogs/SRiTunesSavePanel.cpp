#include "SRiTunesSavePanel.h"

#include "AppKit/Application.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Value.h"
#include "SRPlaylistMenu.h"

#include <QLineEdit>

namespace {
using Foundation::localizedString;
} // namespace

std::unique_ptr<SRiTunesSavePanel> SRiTunesSavePanel::savePanel() {
    return std::make_unique<SRiTunesSavePanel>();
}

SRiTunesSavePanel::SRiTunesSavePanel(SourceFactory sources)
    : mSources(std::move(sources)), mFormatter([this](bool enabled) {
          if (mOKButton != nullptr) {
              mOKButton->setControlEnabled(enabled);
          }
      }) {
    const AppKit::Rect content(0, 0, 420, 160);
    mWindow = std::make_unique<AppKit::Window>(content, AppKit::kTitledWindowMask,
                                               AppKit::Window::Kind::Panel);
    mWindow->setTitle(localizedString("Save to iTunes"));
    auto* view = new AppKit::View(content);
    miTunesSaveImage = new AppKit::ImageView(AppKit::Rect(16, 76, 64, 64));
    auto* nameLabel = new AppKit::TextField(AppKit::Rect(96, 118, 90, 20), false);
    nameLabel->setStringValue(localizedString("File name:"));
    mFileNameTextField = new AppKit::TextField(AppKit::Rect(190, 116, 214, 24));
    auto* playlistLabel = new AppKit::TextField(AppKit::Rect(96, 84, 90, 20), false);
    playlistLabel->setStringValue(localizedString("Playlist:"));
    mPlaylistPopup = new AppKit::PopUpButton(AppKit::Rect(190, 80, 214, 26));
    mPlaylistPopup->addItem("Library", std::string());
    auto* cancelButton = new AppKit::Button(AppKit::Rect(218, 12, 90, 28));
    cancelButton->setTitle(localizedString("Cancel"));
    cancelButton->setKeyEquivalent("Escape");
    cancelButton->setAction([this](AppKit::Button&) { cancel(); });
    mOKButton = new AppKit::Button(AppKit::Rect(314, 12, 90, 28));
    mOKButton->setTitle(localizedString("OK"));
    mOKButton->setKeyEquivalent("Return");
    mOKButton->setAction([this](AppKit::Button&) { okay(); });
    mOKButton->setControlEnabled(false);
    for (AppKit::View* sub : std::initializer_list<AppKit::View*>{
             miTunesSaveImage, nameLabel, mFileNameTextField, playlistLabel, mPlaylistPopup,
             cancelButton, mOKButton}) {
        view->addSubview(sub);
    }
    mWindow->setContentView(view);
    if (auto* edit = qobject_cast<QLineEdit*>(mFileNameTextField->qtWidget())) {
        QObject::connect(edit, &QLineEdit::textEdited, [this] { nameEdited(); });
    }
}

SRiTunesSavePanel::~SRiTunesSavePanel() = default;

void SRiTunesSavePanel::nameEdited() {
    std::string proposed = mFileNameTextField->stringValue();
    std::string cleaned;
    if (!mFormatter.isPartialStringValid(proposed, &mShownName, &cleaned) && cleaned != proposed) {
        auto* edit = qobject_cast<QLineEdit*>(mFileNameTextField->qtWidget());
        int cursor = edit != nullptr ? edit->cursorPosition() : 0;
        int removed = int(proposed.size()) - int(cleaned.size());
        mFileNameTextField->setStringValue(cleaned);
        if (edit != nullptr) {
            edit->setCursorPosition(std::max(0, cursor - removed));
        }
    }
    mShownName = mFileNameTextField->stringValue();
}

void SRiTunesSavePanel::setImage(std::shared_ptr<AppKit::Image> image) {
    miTunesSaveImage->setImage(std::move(image));
}

bool SRiTunesSavePanel::runModalForSource(const std::string& source) {
    miTunesOkay = false;
    miTunesCommands = mSources ? mSources() : nullptr;
    updateiTunesMenuWithSource(source);
    if (auto* app = AppKit::Application::shared()) {
        mWindow->center(); // not where a new window starts, half off the screen's corner
        app->runModalForWindow(*mWindow);
    }
    miTunesCommands.reset();
    mFileNameTextField->setStringValue("");
    mShownName.clear();
    return miTunesOkay;
}

void SRiTunesSavePanel::close(bool okay) {
    mFileName = mFileNameTextField->stringValue();
    miTunesOkay = okay;
    if (auto* app = AppKit::Application::shared()) {
        app->stopModal();
    }
    mWindow->orderOut();
}

void SRiTunesSavePanel::okay() {
    close(true);
}

void SRiTunesSavePanel::cancel() {
    close(false);
}

std::string SRiTunesSavePanel::playlist() const {
    int index = mPlaylistPopup->indexOfSelectedItem();
    if (index < 0) {
        return {};
    }
    const std::string* name = mPlaylistPopup->representedObject(index).string();
    return name != nullptr ? *name : std::string();
}

void SRiTunesSavePanel::updateiTunesMenuWithSource(const std::string& source) {
    if (source.empty() || !miTunesCommands) {
        return;
    }
    auto names = miTunesCommands->playlists(source);
    if (!names) {
        return;
    }
    mPlaylistPopup->removeAllItems();
    for (const auto& item : SRPlaylistMenu::items(*names, "Library")) {
        if (item.separator) {
            mPlaylistPopup->addSeparator(item.playlist);
        } else {
            mPlaylistPopup->addItem(item.title, item.playlist);
        }
    }
    mPlaylistPopup->selectItemAtIndex(0);
}
