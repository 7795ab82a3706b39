#pragma once
// The sessions window's table on screen: one row per session with the ENABLED, DESCRIPTION,
// START_TIME, DURATION and STATUS columns, showing an SRSessionsTable (the description in its
// three styles, the status as the named image) and reporting header clicks, check-box clicks
// and double clicks to it. The table must outlive the widget. Main thread.

#include "Window/SRSessionsTable.h"

#include "AppKit/Image.h"

#include <QWidget>

#include <functional>
#include <memory>

class QTableWidget;

class SRSessionsWindowWidget : public QWidget {
public:
    // The column identifiers, left to right.
    static const std::vector<std::string>& columns();

    explicit SRSessionsWindowWidget(SRSessionsTable& table, SRSessionsEnvironment& env,
                                    QWidget* parent = nullptr);
    ~SRSessionsWindowWidget() override;

    // The application's named images for the STATUS column; none given or none by the name:
    // "Empty Image", else nothing.
    using ImageProvider = std::function<std::shared_ptr<AppKit::Image>(const std::string&)>;
    void setImageProvider(ImageProvider images) { images_ = std::move(images); }

    // Shows what the sessions hold now, with the sort indicator of the remembered column.
    void reload();
    // The selected rows, ascending.
    std::vector<std::size_t> selectedRows() const;
    // Selects the row, not extending the selection.
    void selectRow(std::size_t row);
    // Called with the row of a double click (the edit action).
    void setDoubleAction(std::function<void(std::size_t row)> action) {
        doubleAction_ = std::move(action);
    }

    QTableWidget* tableView() const { return view_; }

private:
    void headerClicked(int column);
    void itemChanged(int row, int column);
    void showStyledCell(int row, int column, const std::vector<SRSessionsTable::StyledRun>& runs);
    std::shared_ptr<AppKit::Image> statusImage(std::size_t row) const;

    SRSessionsTable& table_;
    SRSessionsEnvironment& env_;
    QTableWidget* view_ = nullptr;
    std::function<void(std::size_t)> doubleAction_;
    ImageProvider images_;
    bool reloading_ = false;
};
