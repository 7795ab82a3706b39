#pragma once
// The sessions window's table on screen: one row per session with the ENABLED, DESCRIPTION,
// START_TIME, DURATION and STATUS columns, showing an SRSessionsTable and reporting header
// clicks, check-box clicks and double clicks to it. The table must outlive the widget. Main
// thread.

#include "Window/SRSessionsTable.h"

#include <QWidget>

#include <functional>

class QTableWidget;

class SRSessionsWindowWidget : public QWidget {
public:
    // The column identifiers, left to right.
    static const std::vector<std::string>& columns();

    explicit SRSessionsWindowWidget(SRSessionsTable& table, SRSessionsEnvironment& env,
                                    QWidget* parent = nullptr);
    ~SRSessionsWindowWidget() override;

    // Shows what the sessions hold now, with the sort indicator of the remembered column.
    void reload();
    // The selected rows, ascending.
    std::vector<std::size_t> selectedRows() const;
    // Called with the row of a double click (the edit action).
    void setDoubleAction(std::function<void(std::size_t row)> action) {
        doubleAction_ = std::move(action);
    }

    QTableWidget* tableView() const { return view_; }

private:
    void headerClicked(int column);
    void itemChanged(int row, int column);

    SRSessionsTable& table_;
    SRSessionsEnvironment& env_;
    QTableWidget* view_ = nullptr;
    std::function<void(std::size_t)> doubleAction_;
    bool reloading_ = false;
};
