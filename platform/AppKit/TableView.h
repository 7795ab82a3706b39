#pragma once
// A table of rows and identified columns, filled by a data source asked for each cell: a text,
// styled text or an image. Rows are selected by the user (several when allowed); a double click
// asks the data source whether the cell may be edited (cells never are edited here) and runs
// the double action; a column may carry a button image whose click runs an action for the
// row; the table's menu is its context menu. Main thread.

#include "AppKit/AttributedString.h"
#include "AppKit/Image.h"
#include "AppKit/Menu.h"
#include "AppKit/View.h"

#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace AppKit {

using CellValue =
    std::variant<std::monostate, std::string, AttributedString, std::shared_ptr<Image>>;

class TableView;

class TableDataSource {
public:
    virtual ~TableDataSource() = default;
    virtual int numberOfRows(TableView& table) = 0;
    virtual CellValue objectValue(TableView& table, const std::string& column, int row) = 0;
    // Asked on a double click; true would start editing, which this table never does.
    virtual bool shouldEdit(TableView&, const std::string&, int) { return false; }
};

struct TableColumn {
    std::string identifier;
    std::string title;
    float width = 100;
};

class TableView : public View {
public:
    explicit TableView(const Rect& frame);
    ~TableView() override;

    void addColumn(const TableColumn& column);
    const std::vector<TableColumn>& columns() const { return columns_; }
    // Shows the column's cells as buttons drawing image (pressed: the other image); a click
    // runs action with the row.
    void setButtonColumn(const std::string& column, std::shared_ptr<Image> image,
                         std::shared_ptr<Image> pressed, std::function<void(int)> action);
    void setHeaderVisible(bool visible);

    void setDataSource(TableDataSource* source) { source_ = source; }
    void reloadData();
    int numberOfRows() const;
    void setRowHeight(float height);
    float rowHeight() const { return rowHeight_; }
    // Each row in view as tall as its styled text needs, wrapped at its column's width, and
    // never lower than minimum; the rows follow scrolling and a change of the columns' widths.
    void setRowHeightFitsContents(float minimum);
    // The height of the row as laid out.
    float heightOfRow(int row) const;

    void setAllowsMultipleSelection(bool flag);
    // Selected rows in ascending order.
    std::vector<int> selectedRowIndexes() const;
    // The row selected last (the current row when it is selected); -1 when none is.
    int selectedRow() const;
    int numberOfSelectedRows() const { return int(selectedRowIndexes().size()); }
    void selectRowIndexes(const std::vector<int>& rows, bool extend);
    void deselectAll();
    void scrollRowToVisible(int row);
    // Whether the row lies, at least in part, inside the visible area.
    bool isRowVisible(int row) const;

    void setMenu(Menu* menu) { menu_ = menu; }
    Menu* menu() const { return menu_; }
    void setDoubleAction(std::function<void(int row)> action) { doubleAction_ = std::move(action); }

    CellValue cell(int column, int row);
    QTableView* qtTable() const { return table_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Model;
    class Delegate;
    struct ButtonColumn {
        std::string column;
        std::shared_ptr<Image> image;
        std::shared_ptr<Image> pressed;
        std::function<void(int)> action;
    };
    const ButtonColumn* buttonColumn(int column) const;
    void doubleClicked(const QModelIndex& index);
    void clicked(const QModelIndex& index);

    QTableView* table_;
    Model* model_;
    TableDataSource* source_ = nullptr;
    std::vector<TableColumn> columns_;
    std::vector<ButtonColumn> buttons_;
    void fitRowHeights();
    int fittedHeight(int row);

    float rowHeight_ = 17;
    bool fitsContents_ = false;
    bool fitting_ = false;
    static constexpr std::size_t kMaxFittedHeights = 4096;
    std::unordered_map<std::string, int> fittedHeights_;
    Menu* menu_ = nullptr;
    std::function<void(int)> doubleAction_;
};

} // namespace AppKit
