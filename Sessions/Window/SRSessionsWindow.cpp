#include "SRSessionsWindow.h"

#include "AppKit/Screen.h"
#include "Foundation/LocalizedString.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using Foundation::localizedString;

namespace {

constexpr AppKit::Rect kDefaultFrame{0, 0, 560, 340};

struct MenuEntry {
    const char* title;
    int tag;
};

// The contextual menu, top to bottom; a zero tag is a separator.
constexpr MenuEntry kMenuEntries[] = {
    {"Record Now", SRSessionsTable::kRecordNowTag},
    {"Timed Recording", SRSessionsTable::kTimedRecordingTag},
    {nullptr, 0},
    {"New", SRSessionsTable::kNewTag},
    {"Edit", SRSessionsTable::kEditTag},
    {"Clone", SRSessionsTable::kCloneTag},
    {"Delete", SRSessionsTable::kDeleteTag},
    {nullptr, 0},
    {"Schedule", SRSessionsTable::kScheduleTag},
    {"Unschedule", SRSessionsTable::kUnscheduleTag},
    {"Share", SRSessionsTable::kShareTag},
};

} // namespace

SRSessionsWindow::SRSessionsWindow(SRSessionsTable& table) {
    auto* widget = new QWidget(nullptr, Qt::Window);
    widget->setObjectName("sessionsWindow");
    widget->setWindowTitle(QString::fromStdString(localizedString("Sessions")));
    layout_ = new QVBoxLayout(widget);
    table_ = new SRSessionsWindowWidget(table, widget);
    layout_->addWidget(table_);

    auto* buttons = new QHBoxLayout;
    delete_ = new QPushButton(QString::fromStdString(localizedString("Delete")), widget);
    delete_->setObjectName("deleteButton");
    // Enabled only a while after the application is activated (the controller decides).
    delete_->setEnabled(false);
    buttons->addWidget(delete_);
    buttons->addStretch();
    layout_->addLayout(buttons);
    QObject::connect(delete_, &QPushButton::clicked, widget,
                     [this] { perform(SRSessionsTable::kDeleteTag); });

    buildMenu();
    autosaveColumns();
    table_->setDoubleAction([this](std::size_t) { perform(SRSessionsTable::kEditTag); });

    window_ = std::make_unique<AppKit::Window>(widget, AppKit::Window::Kind::Window);
    window_->setFrame(kDefaultFrame, false);
    window_->setClosesOnEscape(true);
}

SRSessionsWindow::~SRSessionsWindow() = default;

void SRSessionsWindow::buildMenu() {
    QTableView* view = table_->tableView();
    menu_ = new QMenu(view);
    menu_->setObjectName("sessionsContextualMenu");
    for (const MenuEntry& entry : kMenuEntries) {
        if (!entry.title) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(localizedString(entry.title)));
        action->setData(entry.tag);
        QObject::connect(action, &QAction::triggered, menu_,
                         [this, tag = entry.tag] { perform(tag); });
    }
    QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this] { validateMenu(); });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, menu_,
                     [this, view](QPoint at) { menu_->popup(view->viewport()->mapToGlobal(at)); });
}

void SRSessionsWindow::autosaveColumns() {
    QHeaderView* header = table_->tableView()->horizontalHeader();
    const std::string key = std::string("NSTableView Columns ") + kColumnsAutosaveName;
    if (const auto stored = Foundation::UserDefaults::standard().dataForKey(key))
        header->restoreState(
            QByteArray(reinterpret_cast<const char*>(stored->data()), qsizetype(stored->size())));
    const auto keep = [header, key] {
        const QByteArray state = header->saveState();
        Foundation::UserDefaults::standard().setData(key,
                                                     Foundation::Bytes(state.begin(), state.end()));
    };
    QObject::connect(header, &QHeaderView::sectionResized, header, keep);
    QObject::connect(header, &QHeaderView::sectionMoved, header, keep);
}

void SRSessionsWindow::validateMenu() {
    for (QAction* action : menu_->actions())
        if (!action->isSeparator())
            action->setEnabled(!validate_ || validate_(action->data().toInt()));
}

void SRSessionsWindow::perform(int tag) const {
    if (perform_)
        perform_(tag);
}

void SRSessionsWindow::setToolbar(QWidget* toolbar) {
    if (toolbar_ == toolbar)
        return;
    toolbar_ = toolbar;
    if (toolbar)
        layout_->insertWidget(0, toolbar);
}

bool SRSessionsWindow::frameIsOnScreen(const AppKit::Rect& frame) {
    const AppKit::Rect inner = frame.insetBy(kOnScreenInset, kOnScreenInset);
    for (const AppKit::Screen& screen : AppKit::Screen::screens())
        if (inner.intersects(screen.frame))
            return true;
    return false;
}

void SRSessionsWindow::setWindowPos(Foundation::UserDefaults& defaults, bool firstRun) {
    const auto saved = defaults.stringForKey(kWindowRectKey);
    const auto frame = saved ? AppKit::rectFromString(*saved) : std::nullopt;
    if (frame && !frame->isEmpty()) {
        window_->setFrame(*frame, false);
        if (frameIsOnScreen(*frame) && !firstRun)
            return;
    }
    window_->center();
}

void SRSessionsWindow::storeState(Foundation::UserDefaults& defaults) const {
    defaults.setString(kWindowRectKey, AppKit::stringFromRect(window_->frame()));
    defaults.setBool(kWindowVisibleKey, window_->isVisible());
}
