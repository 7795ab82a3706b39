#pragma once
// A pop-up button: a list of items (title, tag, represented object) of which one is selected;
// choosing one runs the action. Main thread.

#include "AppKit/View.h"
#include "Foundation/ValueFwd.h"

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

namespace AppKit {

class PopUpButton : public View {
public:
    using Action = std::function<void(PopUpButton&)>;

    explicit PopUpButton(const Rect& frame);
    ~PopUpButton() override;

    // An item with no represented object (a null value) and tag 0.
    void addItem(const std::string& title);
    void addItem(const std::string& title, Foundation::Value representedObject, int tag = 0);
    // An item with no represented object and that tag.
    void addItemWithTag(const std::string& title, int tag);
    void insertItem(const std::string& title, int index);
    // A line between items: it has no title and cannot be chosen.
    void addSeparator();
    void addSeparator(Foundation::Value representedObject);
    bool isSeparator(int index) const;
    void removeItemAtIndex(int index);
    void removeAllItems();
    int numberOfItems() const;

    std::string itemTitle(int index) const;
    void setItemTitle(int index, const std::string& title);
    const Foundation::Value& representedObject(int index) const;
    void setRepresentedObject(int index, Foundation::Value value);
    int tag(int index) const;
    int indexOfItemWithTitle(const std::string& title) const;

    // -1 when nothing is selected.
    int indexOfSelectedItem() const;
    void selectItemAtIndex(int index);
    std::string titleOfSelectedItem() const;

    void setAction(Action action) { action_ = std::move(action); }
    void setControlEnabled(bool enabled) { setEnabled(enabled); }
    QComboBox* qtCombo() const { return combo_; }

private:
    struct Item;
    QComboBox* combo_;
    std::vector<Item> items_;
    Action action_;
};

} // namespace AppKit
