#pragma once
// The sessions toolbar as Qt draws it: one button per item of the arrangement (spaces and
// separators as such), enabled as the controller validates them whenever the user has acted,
// hidden while the toolbar is hidden; and the customization palette, a modal panel in which
// the user picks the allowed items to show or goes back to the default set. Main thread.

#include "SRToolbarController.h"

#include <QToolBar>
#include <map>

class QAction;

class SRToolbarView : public QToolBar {
public:
    // The controller outlives the view; the view gives the controller its palette.
    explicit SRToolbarView(SRToolbarController& controller, QWidget* parent = nullptr);
    ~SRToolbarView() override;

    // Rebuilds the buttons from the arrangement and shows or hides the bar.
    void reload();
    // Asks the controller and shows its answers.
    void refreshEnabledStates();
    // The button of an item shown now; nullptr when the item is not in the bar.
    QAction* actionForIdentifier(const std::string& identifier) const;

    // The palette, run modal through the application; applies the choice on OK.
    void runCustomizationPalette();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SRToolbarController& controller_;
    std::map<std::string, QAction*> actions_;
};
