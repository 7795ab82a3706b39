#pragma once
// The sessions window's table on screen: one row per session with the ENABLED, DESCRIPTION,
// START_TIME, DURATION and STATUS columns, showing an SRSessionsTable (the description in its
// three styles, the status as the named image) and reporting header clicks, check-box clicks
// and double clicks to it. The cells are asked of the table when they are drawn, so only the
// rows in sight cost anything. The table must outlive the widget. Main thread.

#include "SRSessionsTable.h"

#include "AppKit/Image.h"

#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTableView;

class SRSessionsWindowWidget : public QWidget {
public:
    // The column identifiers, left to right.
    static const std::vector<std::string>& columns();

    explicit SRSessionsWindowWidget(SRSessionsTable& table, QWidget* parent = nullptr);
    ~SRSessionsWindowWidget() override;

    // The application's named images for the STATUS column; none given or none by the name:
    // "Empty Image", else nothing.
    using ImageProvider = std::function<std::shared_ptr<AppKit::Image>(const std::string&)>;
    void setImageProvider(ImageProvider images);

    // Shows what the sessions hold now, with the sort indicator of the remembered column. The
    // selected rows that are still there stay selected.
    void reload();
    // The selected rows, ascending.
    std::vector<std::size_t> selectedRows() const;
    // Selects the row, not extending the selection.
    void selectRow(std::size_t row);
    // Called with the row of a double click (the edit action).
    void setDoubleAction(std::function<void(std::size_t row)> action) {
        doubleAction_ = std::move(action);
    }

    QTableView* tableView() const { return view_; }

    // A styled cell laid out as it is drawn: its lines, each a row of runs in their fonts.
    struct Piece {
        QString text;
        QFont font;
    };
    using Line = std::vector<Piece>;
    std::vector<Line> layOut(const std::vector<SRSessionsTable::StyledRun>& runs) const;
    // The height of the lines, with the cell's margins.
    static int heightOf(const std::vector<Line>& lines);
    const QFont& fontOf(SRSessionsTable::TextStyle style) const;

    // ---- for the view's model and delegate ----
    SRSessionsTable& table() const { return table_; }
    QIcon statusIcon(std::size_t row);

private:
    class Model;
    class Delegate;

    void headerClicked(int column);
    // Rows whose description has more lines than the two every row has room for.
    void fitTallRows();

    SRSessionsTable& table_;
    QTableView* view_ = nullptr;
    Model* model_ = nullptr;
    std::function<void(std::size_t)> doubleAction_;
    ImageProvider images_;
    // The text styles' fonts, looked up once.
    std::map<SRSessionsTable::TextStyle, QFont> fonts_;
    // The status icons by image name, made from the images once.
    std::map<std::string, QIcon> icons_;
    std::vector<int> tallRows_;
    int rowHeight_ = 0;
};
