#include "RecordAction/RAPopUpMenu.h"

bool RAPopUpMenu::selectItemWithRepresentedObject(const std::string& value) {
    for (int index = 0; index < numberOfItems(); ++index) {
        if (items[std::size_t(index)].representedObject == value) {
            selected = index;
            return true;
        }
    }
    return false;
}

std::string RAPopUpMenu::selectedRepresentedObject() const {
    if (selected < 0 || selected >= numberOfItems()) {
        return {};
    }
    return items[std::size_t(selected)].representedObject;
}
