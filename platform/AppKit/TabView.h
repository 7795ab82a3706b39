#pragma once
// A tab view: tabs, each with an identifier, a label and a view (owned by the tab view), that
// can be inserted, removed and selected. Main thread.

#include "AppKit/View.h"

#include <QTabWidget>
#include <string>

namespace AppKit {

class TabView : public View {
public:
    explicit TabView(const Rect& frame);

    // Inserts a tab at index (clamped); the tab view owns view.
    void insertTab(const std::string& identifier, const std::string& label, View* view, int index);
    void addTab(const std::string& identifier, const std::string& label, View* view);
    // Removes the tab and deletes its view.
    void removeTabAtIndex(int index);
    int numberOfTabs() const { return tabs_->count(); }
    std::string identifierAtIndex(int index) const;
    int indexOfTabWithIdentifier(const std::string& identifier) const;
    View* viewAtIndex(int index) const;
    void selectTabAtIndex(int index);
    int indexOfSelectedTab() const { return tabs_->currentIndex(); }

    QTabWidget* qtTabs() const { return tabs_; }

private:
    QTabWidget* tabs_;
};

} // namespace AppKit
