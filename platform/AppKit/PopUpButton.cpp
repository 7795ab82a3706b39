#include "AppKit/PopUpButton.h"

#include "Foundation/Value.h"

namespace AppKit {

struct PopUpButton::Item {
    Foundation::Value represented;
    int tag = 0;
};

namespace {
const Foundation::Value kNone;
}

PopUpButton::PopUpButton(const Rect& frame) : View(frame), combo_(new QComboBox(this)) {
    combo_->setGeometry(rect());
    QObject::connect(combo_, &QComboBox::activated, combo_, [this](int) {
        if (action_) {
            Action action = action_;
            action(*this);
        }
    });
}

PopUpButton::~PopUpButton() = default;

void PopUpButton::addItem(const std::string& title) {
    addItem(title, Foundation::Value(), 0);
}

void PopUpButton::addItemWithTag(const std::string& title, int tag) {
    addItem(title, Foundation::Value(), tag);
}

void PopUpButton::addItem(const std::string& title, Foundation::Value representedObject, int tag) {
    combo_->addItem(QString::fromStdString(title));
    items_.push_back(Item{std::move(representedObject), tag});
}

void PopUpButton::addSeparator() {
    addSeparator(Foundation::Value());
}

void PopUpButton::addSeparator(Foundation::Value representedObject) {
    combo_->insertSeparator(combo_->count());
    items_.push_back(Item{std::move(representedObject), 0});
}

bool PopUpButton::isSeparator(int index) const {
    return index >= 0 && index < numberOfItems() &&
           combo_->itemData(index, Qt::AccessibleDescriptionRole).toString() == "separator";
}

void PopUpButton::insertItem(const std::string& title, int index) {
    index = std::clamp(index, 0, numberOfItems());
    combo_->insertItem(index, QString::fromStdString(title));
    items_.insert(items_.begin() + index, Item{});
}

void PopUpButton::removeItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) {
        return;
    }
    combo_->removeItem(index);
    items_.erase(items_.begin() + index);
}

void PopUpButton::removeAllItems() {
    combo_->clear();
    items_.clear();
}

int PopUpButton::numberOfItems() const {
    return int(items_.size());
}

std::string PopUpButton::itemTitle(int index) const {
    return combo_->itemText(index).toStdString();
}

void PopUpButton::setItemTitle(int index, const std::string& title) {
    combo_->setItemText(index, QString::fromStdString(title));
}

const Foundation::Value& PopUpButton::representedObject(int index) const {
    if (index < 0 || index >= numberOfItems()) {
        return kNone;
    }
    return items_[std::size_t(index)].represented;
}

void PopUpButton::setRepresentedObject(int index, Foundation::Value value) {
    if (index >= 0 && index < numberOfItems()) {
        items_[std::size_t(index)].represented = std::move(value);
    }
}

int PopUpButton::tag(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[std::size_t(index)].tag : 0;
}

int PopUpButton::indexOfItemWithTitle(const std::string& title) const {
    return combo_->findText(QString::fromStdString(title), Qt::MatchExactly);
}

int PopUpButton::indexOfSelectedItem() const {
    return combo_->currentIndex();
}

void PopUpButton::selectItemAtIndex(int index) {
    combo_->setCurrentIndex(index >= 0 && index < numberOfItems() ? index : -1);
}

std::string PopUpButton::titleOfSelectedItem() const {
    return combo_->currentText().toStdString();
}

} // namespace AppKit
