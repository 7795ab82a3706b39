#include "AppKit/FilePanels.h"

#include "AppKit/Application.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QListView>
#include <QTreeView>

#include <algorithm>

namespace AppKit {
namespace {

// The room Qt's own dialog leaves: a date, a size and a type beside a name.
constexpr int kPanelWidth = 780;
constexpr int kPanelHeight = 460;

// Called as the panel comes up: each detail column as wide as its widest text (a long name
// scrolls the rows sideways rather than being cut) and the list of places as wide as its
// widest entry.
void fitTexts(QFileDialog* dialog) {
    dialog->resize(std::max(dialog->width(), kPanelWidth),
                   std::max(dialog->height(), kPanelHeight));
    if (auto* tree = dialog->findChild<QTreeView*>("treeView")) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    if (auto* places = dialog->findChild<QListView*>("sidebar")) {
        places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth() + 8);
    }
}

} // namespace

SavePanel::SavePanel() : SavePanel(QFileDialog::AcceptSave) {}

SavePanel::SavePanel(QFileDialog::AcceptMode mode) : dialog_(new QFileDialog()) {
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog_->setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog_->setFileMode(QFileDialog::AnyFile);
    }
    window_ = std::make_unique<Window>(dialog_, Window::Kind::Panel);
    QObject::connect(dialog_, &QDialog::finished, dialog_,
                     [this](int result) { finished(result); });
}

SavePanel::~SavePanel() = default;

void SavePanel::setTitle(const std::string& title) {
    dialog_->setWindowTitle(QString::fromStdString(title));
}

void SavePanel::setPrompt(const std::string& prompt) {
    dialog_->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
}

void SavePanel::setDirectory(const std::string& path) {
    dialog_->setDirectory(QString::fromStdString(path));
}

void SavePanel::setRequiredFileType(const std::string& extension) {
    dialog_->setDefaultSuffix(QString::fromStdString(extension));
}

void SavePanel::setCanCreateDirectories(bool flag) {
    dialog_->setOption(QFileDialog::ReadOnly, !flag);
}

int SavePanel::runModal(const std::string& directory, const std::string& name) {
    if (!directory.empty()) {
        setDirectory(directory);
    }
    if (!name.empty()) {
        dialog_->selectFile(QString::fromStdString(name));
    }
    chosen_.clear();
    asSheet_ = false;
    fitTexts(dialog_);
    auto* app = Application::shared();
    if (app == nullptr) {
        return kFileHandlingPanelCancelButton;
    }
    int code = app->runModalForWindow(*window_);
    dialog_->hide();
    return code == kFileHandlingPanelOKButton ? code : kFileHandlingPanelCancelButton;
}

void SavePanel::beginSheet(Window& parent, const std::string& directory,
                           std::function<void(int)> didEnd) {
    if (!directory.empty()) {
        setDirectory(directory);
    }
    chosen_.clear();
    fitTexts(dialog_);
    auto* app = Application::shared();
    if (app == nullptr) {
        return;
    }
    asSheet_ = true;
    app->beginSheet(*window_, parent, std::move(didEnd));
}

void SavePanel::finished(int result) {
    // The name field's completion list is a window of its own: it would stay over the window
    // the panel came from.
    for (QCompleter* completer : dialog_->findChildren<QCompleter*>()) {
        if (completer->popup() != nullptr) {
            completer->popup()->hide();
        }
    }
    int code =
        result == QDialog::Accepted ? kFileHandlingPanelOKButton : kFileHandlingPanelCancelButton;
    if (code == kFileHandlingPanelOKButton) {
        for (const QString& file : dialog_->selectedFiles()) {
            chosen_.push_back(file.toStdString());
        }
    }
    auto* app = Application::shared();
    if (app == nullptr) {
        return;
    }
    if (asSheet_) {
        asSheet_ = false;
        app->endSheet(*window_, code);
    } else if (app->modalWindow() == window_.get()) {
        app->stopModalWithCode(code);
    }
}

std::string SavePanel::filename() const {
    return chosen_.empty() ? std::string() : chosen_.front();
}

OpenPanel::OpenPanel() : SavePanel(QFileDialog::AcceptOpen) {
    applyMode();
}

void OpenPanel::setCanChooseFiles(bool flag) {
    files_ = flag;
    applyMode();
}

void OpenPanel::setCanChooseDirectories(bool flag) {
    directories_ = flag;
    applyMode();
}

void OpenPanel::setAllowsMultipleSelection(bool flag) {
    multiple_ = flag;
    applyMode();
}

void OpenPanel::applyMode() {
    if (directories_ && !files_) {
        dialog()->setFileMode(QFileDialog::Directory);
        dialog()->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog()->setOption(QFileDialog::ShowDirsOnly, false);
        dialog()->setFileMode(multiple_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
}

} // namespace AppKit
