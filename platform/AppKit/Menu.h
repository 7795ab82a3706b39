#pragma once
// Menus and their items, on QMenu and QAction. An item has a title, a tag, a represented
// object, a check mark state, an image, a key equivalent, an action and a validator. Before a
// menu is shown, and before an item's key equivalent runs its action, the item's validator
// (or, without one, the application object) decides whether it is enabled and may set its
// check mark. While a menu is open the main run loop runs in its event-tracking mode.
// Main thread.

#include "AppKit/Image.h"
#include "Foundation/ValueFwd.h"

#include <QAction>
#include <QMenu>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AppKit {

class Menu;
class MenuItem;
class View;

class MenuValidator {
public:
    virtual ~MenuValidator() = default;
    virtual bool validateMenuItem(MenuItem& item) = 0;
};

enum ControlStateValue { kOffState = 0, kOnState = 1, kMixedState = -1 };

class MenuItem {
public:
    using Action = std::function<void(MenuItem&)>;

    // keyEquivalent in Qt's key-sequence text ("Ctrl+Q"); empty for none.
    explicit MenuItem(const std::string& title, Action action = {},
                      const std::string& keyEquivalent = {});
    static std::unique_ptr<MenuItem> separator();
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;
    // A new item with the same title, tag, represented object, image, action, validator and
    // key equivalent (no submenu).
    std::unique_ptr<MenuItem> copy() const;

    std::string title() const;
    void setTitle(const std::string& title);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const Foundation::Value& representedObject() const { return *represented_; }
    void setRepresentedObject(Foundation::Value value);
    int state() const { return state_; }
    void setState(int state);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& image() const { return image_; }
    std::string keyEquivalent() const;
    // Shown while the pointer rests on the item.
    void setToolTip(const std::string& text);
    std::string toolTip() const;
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return bool(action_); }
    // The object asked in validation; not owned.
    void setTarget(MenuValidator* target) { target_ = target; }
    MenuValidator* target() const { return target_; }
    bool isSeparator() const { return separator_; }

    // The submenu (owned by the item).
    void setSubmenu(std::unique_ptr<Menu> submenu);
    Menu* submenu() const { return submenu_.get(); }
    Menu* menu() const { return menu_; }

    // Validates the item, then runs its action when it is enabled (what a click or the key
    // equivalent does). Returns whether the action ran.
    bool perform();
    // Asks the validator (or the application object) and stores the answer in the item.
    bool validate();

    QAction* qtAction() const { return action(); }

private:
    friend class Menu;
    QAction* action() const { return qaction_.get(); }
    void showState(bool shown);

    std::unique_ptr<QAction> qaction_;
    int tag_ = 0;
    // Held apart so that users of menus need only the names of the value types.
    std::unique_ptr<Foundation::Value> represented_;
    int state_ = kOffState;
    bool enabled_ = true;
    bool separator_ = false;
    std::shared_ptr<Image> image_;
    Action action_;
    MenuValidator* target_ = nullptr;
    std::unique_ptr<Menu> submenu_;
    Menu* menu_ = nullptr;
};

class Menu {
public:
    explicit Menu(const std::string& title = {});
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    std::string title() const;
    MenuItem* addItem(std::unique_ptr<MenuItem> item);
    MenuItem* insertItem(std::unique_ptr<MenuItem> item, int index);
    void removeItemAtIndex(int index);
    void removeAllItems();
    int numberOfItems() const { return int(items_.size()); }
    MenuItem* itemAtIndex(int index) const;
    MenuItem* itemWithTag(int tag) const;
    const std::vector<std::unique_ptr<MenuItem>>& items() const { return items_; }
    Menu* supermenu() const { return supermenu_; }

    // Whether validation decides the items' enabled state (the default); when off, each item
    // keeps what setEnabled gave it.
    void setAutoenablesItems(bool flag) { autoenables_ = flag; }
    bool autoenablesItems() const { return autoenables_; }
    // Validates every item now (what happens before the menu is shown).
    void update();

    // Opens the menu under the view, its left edge at the view's (a menu button's click).
    void popUpBelow(View& view);

    // Every action of the menu and its submenus that has a key equivalent.
    std::vector<QAction*> keyEquivalentActions() const;

    QMenu* qtMenu() const { return qmenu_.get(); }

private:
    friend class MenuItem;
    void aboutToShow();
    void aboutToHide();

    std::unique_ptr<QMenu> qmenu_;
    std::vector<std::unique_ptr<MenuItem>> items_;
    Menu* supermenu_ = nullptr;
    bool autoenables_ = true;
    bool shown_ = false;
};

} // namespace AppKit
