#include "AppKit/Menu.h"

#include "AppKit/Application.h"
#include "AppKit/View.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"

#include <QPixmap>

namespace AppKit {

MenuItem::MenuItem(const std::string& title, Action action, const std::string& keyEquivalent)
    : qaction_(std::make_unique<QAction>(QString::fromStdString(title))),
      represented_(std::make_unique<Foundation::Value>()), action_(std::move(action)) {
    if (!keyEquivalent.empty()) {
        qaction_->setShortcut(QKeySequence(QString::fromStdString(keyEquivalent)));
        qaction_->setShortcutContext(Qt::ApplicationShortcut);
    }
    QObject::connect(qaction_.get(), &QAction::triggered, qaction_.get(), [this] { perform(); });
}

std::unique_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_unique<MenuItem>("");
    item->separator_ = true;
    item->qaction_->setSeparator(true);
    return item;
}

MenuItem::~MenuItem() = default;

std::unique_ptr<MenuItem> MenuItem::copy() const {
    if (separator_) {
        return separator();
    }
    auto item = std::make_unique<MenuItem>(title(), action_, keyEquivalent());
    item->tag_ = tag_;
    *item->represented_ = *represented_;
    item->target_ = target_;
    item->setImage(image_);
    item->setState(state_);
    item->setEnabled(enabled_);
    return item;
}

void MenuItem::setRepresentedObject(Foundation::Value value) {
    *represented_ = std::move(value);
}

std::string MenuItem::title() const {
    return qaction_->text().toStdString();
}

void MenuItem::setTitle(const std::string& title) {
    qaction_->setText(QString::fromStdString(title));
}

void MenuItem::setToolTip(const std::string& text) {
    qaction_->setToolTip(QString::fromStdString(text));
}

std::string MenuItem::toolTip() const {
    // Without a tool tip of its own an action answers its title, and a menu shows none.
    const QString tip = qaction_->toolTip();
    return tip == qaction_->text() ? std::string() : tip.toStdString();
}

void MenuItem::setState(int state) {
    state_ = state;
    qaction_->setCheckable(state != kOffState);
    qaction_->setChecked(state == kOnState);
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (menu_ == nullptr || menu_->shown_) {
        qaction_->setEnabled(enabled);
    }
}

void MenuItem::showState(bool shown) {
    // While the menu is closed the action stays enabled so that its key equivalent reaches
    // perform(), which validates first.
    qaction_->setEnabled(shown ? enabled_ : true);
}

void MenuItem::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    qaction_->setIcon(image_ ? image_->icon() : QIcon());
}

std::string MenuItem::keyEquivalent() const {
    return qaction_->shortcut().toString().toStdString();
}

void MenuItem::setSubmenu(std::unique_ptr<Menu> submenu) {
    submenu_ = std::move(submenu);
    if (submenu_) {
        submenu_->supermenu_ = menu_;
        qaction_->setMenu(submenu_->qtMenu());
    } else {
        qaction_->setMenu(nullptr);
    }
}

bool MenuItem::validate() {
    if (separator_) {
        return false;
    }
    bool autoenables = menu_ == nullptr || menu_->autoenables_;
    if (autoenables) {
        bool enabled;
        if (submenu_) {
            enabled = true;
        } else if (target_ != nullptr) {
            enabled = target_->validateMenuItem(*this);
        } else if (auto* app = Application::shared()) {
            enabled = hasAction() && app->validateMenuItem(*this);
        } else {
            enabled = hasAction();
        }
        setEnabled(enabled);
    }
    return enabled_;
}

bool MenuItem::perform() {
    if (!validate() || !action_) {
        return false;
    }
    Action action = action_; // the action may replace or delete the item
    action(*this);
    return true;
}

Menu::Menu(const std::string& title)
    : qmenu_(std::make_unique<QMenu>(QString::fromStdString(title))) {
    QObject::connect(qmenu_.get(), &QMenu::aboutToShow, qmenu_.get(), [this] { aboutToShow(); });
    QObject::connect(qmenu_.get(), &QMenu::aboutToHide, qmenu_.get(), [this] { aboutToHide(); });
    qmenu_->setToolTipsVisible(true);
}

void Menu::popUpBelow(View& view) {
    qmenu_->popup(view.mapToGlobal(QPoint(0, view.height())));
}

Menu::~Menu() {
    if (shown_) {
        Foundation::RunLoop::main().leaveMode();
    }
    for (auto& item : items_) {
        qmenu_->removeAction(item->action());
    }
}

std::string Menu::title() const {
    return qmenu_->title().toStdString();
}

MenuItem* Menu::addItem(std::unique_ptr<MenuItem> item) {
    return insertItem(std::move(item), numberOfItems());
}

MenuItem* Menu::insertItem(std::unique_ptr<MenuItem> item, int index) {
    if (index < 0 || index > numberOfItems()) {
        index = numberOfItems();
    }
    item->menu_ = this;
    if (item->submenu_) {
        item->submenu_->supermenu_ = this;
    }
    QAction* before = index < numberOfItems() ? items_[std::size_t(index)]->action() : nullptr;
    qmenu_->insertAction(before, item->action());
    item->showState(shown_);
    MenuItem* raw = item.get();
    items_.insert(items_.begin() + index, std::move(item));
    return raw;
}

void Menu::removeItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) {
        return;
    }
    qmenu_->removeAction(items_[std::size_t(index)]->action());
    items_.erase(items_.begin() + index);
}

void Menu::removeAllItems() {
    while (!items_.empty()) {
        removeItemAtIndex(numberOfItems() - 1);
    }
}

MenuItem* Menu::itemAtIndex(int index) const {
    if (index < 0 || index >= numberOfItems()) {
        return nullptr;
    }
    return items_[std::size_t(index)].get();
}

MenuItem* Menu::itemWithTag(int tag) const {
    for (const auto& item : items_) {
        if (item->tag() == tag && !item->isSeparator()) {
            return item.get();
        }
    }
    return nullptr;
}

void Menu::update() {
    for (auto& item : items_) {
        item->validate();
    }
}

std::vector<QAction*> Menu::keyEquivalentActions() const {
    std::vector<QAction*> out;
    for (const auto& item : items_) {
        if (!item->action()->shortcut().isEmpty()) {
            out.push_back(item->action());
        }
        if (item->submenu()) {
            auto more = item->submenu()->keyEquivalentActions();
            out.insert(out.end(), more.begin(), more.end());
        }
    }
    return out;
}

void Menu::aboutToShow() {
    update();
    shown_ = true;
    for (auto& item : items_) {
        item->showState(true);
    }
    Foundation::RunLoop::main().enterMode(Foundation::RunLoopMode::EventTracking);
}

void Menu::aboutToHide() {
    if (!shown_) {
        return;
    }
    shown_ = false;
    for (auto& item : items_) {
        item->showState(false);
    }
    Foundation::RunLoop::main().leaveMode();
}

} // namespace AppKit
