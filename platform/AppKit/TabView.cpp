#include "AppKit/TabView.h"

#include <QVariant>
#include <algorithm>

namespace AppKit {

namespace {
constexpr const char* kIdentifier = "appkitTabIdentifier";
}

TabView::TabView(const Rect& frame) : View(frame), tabs_(new QTabWidget(this)) {
    tabs_->setGeometry(rect());
}

void TabView::insertTab(const std::string& identifier, const std::string& label, View* view,
                        int index) {
    index = std::clamp(index, 0, numberOfTabs());
    view->setProperty(kIdentifier, QString::fromStdString(identifier));
    tabs_->insertTab(index, view, QString::fromStdString(label));
}

void TabView::addTab(const std::string& identifier, const std::string& label, View* view) {
    insertTab(identifier, label, view, numberOfTabs());
}

void TabView::removeTabAtIndex(int index) {
    if (index < 0 || index >= numberOfTabs()) {
        return;
    }
    QWidget* page = tabs_->widget(index);
    tabs_->removeTab(index);
    delete page;
}

std::string TabView::identifierAtIndex(int index) const {
    QWidget* page = tabs_->widget(index);
    return page ? page->property(kIdentifier).toString().toStdString() : std::string();
}

int TabView::indexOfTabWithIdentifier(const std::string& identifier) const {
    for (int i = 0; i < numberOfTabs(); ++i) {
        if (identifierAtIndex(i) == identifier) {
            return i;
        }
    }
    return -1;
}

View* TabView::viewAtIndex(int index) const {
    return dynamic_cast<View*>(tabs_->widget(index));
}

void TabView::selectTabAtIndex(int index) {
    if (index >= 0 && index < numberOfTabs()) {
        tabs_->setCurrentIndex(index);
    }
}

} // namespace AppKit
