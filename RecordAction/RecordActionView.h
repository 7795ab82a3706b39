#pragma once
// The recording action's view: a source pop-up, a format pop-up, the save location with a
// folder chooser and the recording length in minutes. It shows the action's menus and time
// entry and hands the user's choices to the action. Main thread, with a QApplication.

#include "Automator/AMBundleAction.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class RecordAction;
class SRTimeViewWidget;
struct RAPopUpMenu;

class RecordActionView : public QWidget {
public:
    explicit RecordActionView(RecordAction& action, QWidget* parent = nullptr);

    // Shows what the action holds now (the host calls the action's set-up after making the
    // view, so the view refreshes itself when it is first shown).
    void refresh();

    QComboBox* sourcePopUp() const { return source_; }
    QComboBox* formatPopUp() const { return format_; }
    QLineEdit* saveLocationField() const { return location_; }
    SRTimeViewWidget* timeView() const { return time_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static void fill(QComboBox* box, const RAPopUpMenu& menu);

    RecordAction& action_;
    QComboBox* source_;
    QComboBox* format_;
    QLineEdit* location_;
    SRTimeViewWidget* time_;
};

// Makes the view for a host that shows the action.
class RecordActionViewProvider : public Automator::AMViewProvider {
public:
    explicit RecordActionViewProvider(RecordAction& action) : action_(action) {}
    QWidget* makeView() override;

private:
    RecordAction& action_;
};
