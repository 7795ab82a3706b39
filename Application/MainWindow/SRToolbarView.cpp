#include "SRToolbarView.h"

#include "AppKit/Application.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString labelFor(const std::string& identifier, const SRToolbarItem* item) {
    if (item != nullptr && !item->label.empty()) {
        return QString::fromStdString(item->label);
    }
    if (identifier == kSRToolbarSeparatorItem) {
        return QObject::tr("Separator");
    }
    if (identifier == kSRToolbarSpaceItem) {
        return QObject::tr("Space");
    }
    return QObject::tr("Flexible Space");
}

} // namespace

SRToolbarView::SRToolbarView(SRToolbarController& controller, QWidget* parent)
    : QToolBar(parent), controller_(controller) {
    setObjectName(QString::fromStdString(kSRSessionToolbarIdentifier));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setMovable(false);
    controller_.setChangeHandler([this] { reload(); });
    controller_.setRunPalette([this] { runCustomizationPalette(); });
    // The items are validated after each thing the user does, as the platform does.
    qApp->installEventFilter(this);
    reload();
}

SRToolbarView::~SRToolbarView() {
    qApp->removeEventFilter(this);
    controller_.setChangeHandler({});
    controller_.setRunPalette({});
}

void SRToolbarView::reload() {
    clear();
    actions_.clear();
    for (const std::string& identifier : controller_.itemIdentifiers()) {
        if (identifier == kSRToolbarSeparatorItem) {
            addSeparator();
            continue;
        }
        if (identifier == kSRToolbarSpaceItem || identifier == kSRToolbarFlexibleSpaceItem) {
            auto* space = new QWidget(this);
            if (identifier == kSRToolbarFlexibleSpaceItem) {
                space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            } else {
                space->setFixedWidth(16);
            }
            addWidget(space);
            continue;
        }
        SRToolbarItem* item = controller_.itemForItemIdentifier(identifier);
        if (item == nullptr) {
            continue;
        }
        QAction* action = addAction(QString::fromStdString(item->label));
        action->setToolTip(QString::fromStdString(item->toolTip));
        if (item->image && item->image->hasPixels()) {
            action->setIcon(QIcon(QPixmap::fromImage(item->image->bitmap())));
        }
        std::string id = identifier;
        connect(action, &QAction::triggered, this, [this, id] {
            SRToolbarItem* pressed = controller_.itemForItemIdentifier(id);
            if (pressed != nullptr && controller_.validateToolbarItem(*pressed) &&
                pressed->action) {
                pressed->action();
            }
        });
        actions_[identifier] = action;
    }
    setVisible(controller_.isVisible());
    refreshEnabledStates();
}

void SRToolbarView::refreshEnabledStates() {
    controller_.validateVisibleItems();
    for (auto& [identifier, action] : actions_) {
        if (SRToolbarItem* item = controller_.itemForItemIdentifier(identifier)) {
            action->setEnabled(item->enabled);
        }
    }
}

QAction* SRToolbarView::actionForIdentifier(const std::string& identifier) const {
    auto found = actions_.find(identifier);
    return found == actions_.end() ? nullptr : found->second;
}

bool SRToolbarView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::WindowActivate:
    case QEvent::Show:
        refreshEnabledStates();
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}

void SRToolbarView::runCustomizationPalette() {
    auto* dialog = new QDialog();
    dialog->setWindowTitle(tr("Customize Toolbar"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(tr("Tick the items the toolbar shows."), dialog));
    auto* list = new QListWidget(dialog);
    const auto& shown = controller_.itemIdentifiers();
    auto fill = [&](const std::vector<std::string>& ticked) {
        list->clear();
        for (const std::string& identifier : controller_.allowedItemIdentifiers()) {
            auto* row = new QListWidgetItem(
                labelFor(identifier, controller_.itemForItemIdentifier(identifier)), list);
            row->setData(Qt::UserRole, QString::fromStdString(identifier));
            bool on = std::find(ticked.begin(), ticked.end(), identifier) != ticked.end();
            row->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    };
    fill(shown);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* defaults = buttons->addButton(tr("Use Default Set"), QDialogButtonBox::ResetRole);
    layout->addWidget(buttons);

    AppKit::Window window(dialog);
    auto* app = AppKit::Application::shared();
    connect(defaults, &QPushButton::clicked, dialog,
            [&] { fill(controller_.defaultItemIdentifiers()); });
    connect(buttons, &QDialogButtonBox::accepted, dialog, [app] { app->stopModalWithCode(1); });
    connect(buttons, &QDialogButtonBox::rejected, dialog, [app] { app->stopModalWithCode(0); });
    if (app == nullptr || app->runModalForWindow(window) != 1) {
        return;
    }
    // Ticked items keep the order they had in the bar; newly ticked ones follow.
    std::vector<std::string> ticked;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            ticked.push_back(list->item(i)->data(Qt::UserRole).toString().toStdString());
        }
    }
    std::vector<std::string> arrangement;
    for (const std::string& identifier : shown) {
        if (std::find(ticked.begin(), ticked.end(), identifier) != ticked.end() &&
            std::find(arrangement.begin(), arrangement.end(), identifier) == arrangement.end()) {
            arrangement.push_back(identifier);
        }
    }
    for (const std::string& identifier : ticked) {
        if (std::find(arrangement.begin(), arrangement.end(), identifier) == arrangement.end()) {
            arrangement.push_back(identifier);
        }
    }
    controller_.setItemIdentifiers(arrangement);
}
