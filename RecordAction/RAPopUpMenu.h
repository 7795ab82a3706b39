#pragma once
// What a pop-up button of the action's view holds: its items (title and represented object)
// and the selected one. The action keeps its menus here so that it works without a view;
// the view shows them. Main thread.

#include <string>
#include <vector>

struct RAPopUpMenu {
    struct Item {
        std::string title;
        std::string representedObject;
    };

    std::vector<Item> items;
    int selected = -1; // -1 when nothing is selected

    int numberOfItems() const { return int(items.size()); }
    // Selects the first item whose represented object is value; leaves the selection when
    // there is none. Whether one was found.
    bool selectItemWithRepresentedObject(const std::string& value);
    // The selected item's represented object, empty when nothing is selected.
    std::string selectedRepresentedObject() const;
};
