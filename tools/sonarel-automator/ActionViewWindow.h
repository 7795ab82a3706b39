#pragma once
// The window `show` opens: the action's view above a Done button. Closing the window (by the
// button or the window's own close) ends the editing; the parameters are then the action's.
// Main thread, with a QApplication.

#include "Automator/AMBundleAction.h"

#include <QWidget>

namespace AutomatorTool {

class ActionViewWindow : public QWidget {
public:
    // Makes the action's view through its provider (which must not be null), then tells the
    // action it has been set up.
    ActionViewWindow(Automator::AMBundleAction& action, Automator::AMViewProvider& provider,
                     const QString& title);

    // The action's own view inside the window.
    QWidget* actionView() const { return view_; }

private:
    QWidget* view_;
};

} // namespace AutomatorTool
