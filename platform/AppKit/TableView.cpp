#include "AppKit/TableView.h"

#include "AppKit/GraphicsContext.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cmath>
#include <set>

namespace AppKit {

class TableView::Model : public QAbstractTableModel {
public:
    explicit Model(TableView& table) : table_(table) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : table_.numberOfRows();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(table_.columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
            return {};
        }
        CellValue value = table_.cell(index.column(), index.row());
        auto* text = std::get_if<std::string>(&value);
        if (text != nullptr && table_.buttonColumn(index.column()) == nullptr) {
            return QString::fromStdString(*text);
        }
        // Styled text is drawn by the delegate; Qt gets its plain text for accessibility only.
        if (auto* styled = std::get_if<AttributedString>(&value);
            styled != nullptr && role == Qt::AccessibleTextRole) {
            return QString::fromStdString(styled->string());
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < int(table_.columns_.size())) {
            return QString::fromStdString(table_.columns_[std::size_t(section)].title);
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TableView& table_;
};

// Draws styled text and images in the table's y-up way; plain texts as Qt does.
class TableView::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TableView& table) : QStyledItemDelegate(&table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        CellValue value = table_.cell(index.column(), index.row());
        const ButtonColumn* button = table_.buttonColumn(index.column());
        if (std::holds_alternative<std::string>(value) && button == nullptr) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        QStyle* style = background.widget ? background.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, background.widget);
        painter->save();
        painter->translate(option.rect.topLeft());
        GraphicsContext context(*painter, float(option.rect.height()));
        Rect cell(0, 0, float(option.rect.width()), float(option.rect.height()));
        std::shared_ptr<Image> image;
        if (button != nullptr) {
            image = button->image;
        } else if (auto* held = std::get_if<std::shared_ptr<Image>>(&value)) {
            image = *held;
        }
        if (image) {
            Size s = image->size();
            context.drawImage(
                *image, Point{(cell.size.width - s.width) / 2, (cell.size.height - s.height) / 2});
        } else if (auto* styled = std::get_if<AttributedString>(&value)) {
            context.drawText(*styled, cell.insetBy(3, 2));
        }
        painter->restore();
    }

private:
    TableView& table_;
};

TableView::TableView(const Rect& frame) : View(frame) {
    table_ = new QTableView(this);
    model_ = new Model(*this);
    table_->setModel(model_);
    table_->setItemDelegate(new Delegate(*this));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setShowGrid(false);
    // Scrolled row by row, a row taller than what is left of the view at the end would stay cut
    // off: the last row is shown whole only when the view scrolls by pixels.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setGeometry(rect());
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    setRowHeight(rowHeight_);
    QObject::connect(table_, &QTableView::doubleClicked, table_,
                     [this](const QModelIndex& index) { doubleClicked(index); });
    QObject::connect(table_, &QTableView::clicked, table_,
                     [this](const QModelIndex& index) { clicked(index); });
    QObject::connect(table_, &QWidget::customContextMenuRequested, table_,
                     [this](const QPoint& at) {
                         if (menu_ != nullptr) {
                             menu_->qtMenu()->popup(table_->viewport()->mapToGlobal(at));
                         }
                     });
}

TableView::~TableView() {
    table_->setModel(nullptr);
    delete model_;
}

void TableView::addColumn(const TableColumn& column) {
    model_->reset();
    columns_.push_back(column);
    model_->reset();
    table_->setColumnWidth(int(columns_.size()) - 1, int(column.width));
}

void TableView::setButtonColumn(const std::string& column, std::shared_ptr<Image> image,
                                std::shared_ptr<Image> pressed, std::function<void(int)> action) {
    buttons_.push_back(
        ButtonColumn{column, std::move(image), std::move(pressed), std::move(action)});
}

void TableView::setHeaderVisible(bool visible) {
    table_->horizontalHeader()->setVisible(visible);
}

const TableView::ButtonColumn* TableView::buttonColumn(int column) const {
    if (column < 0 || column >= int(columns_.size())) {
        return nullptr;
    }
    for (const auto& b : buttons_) {
        if (b.column == columns_[std::size_t(column)].identifier) {
            return &b;
        }
    }
    return nullptr;
}

void TableView::reloadData() {
    std::vector<int> selected = selectedRowIndexes();
    model_->reset();
    std::vector<int> keep;
    for (int row : selected) {
        if (row < numberOfRows()) {
            keep.push_back(row);
        }
    }
    selectRowIndexes(keep, false);
    fitRowHeights();
}

int TableView::numberOfRows() const {
    return source_ ? std::max(0, source_->numberOfRows(const_cast<TableView&>(*this))) : 0;
}

CellValue TableView::cell(int column, int row) {
    if (source_ == nullptr || column < 0 || column >= int(columns_.size())) {
        return {};
    }
    return source_->objectValue(*this, columns_[std::size_t(column)].identifier, row);
}

void TableView::setRowHeight(float height) {
    rowHeight_ = height;
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(int(height));
}

void TableView::setRowHeightFitsContents(float minimum) {
    setRowHeight(minimum);
    fitsContents_ = true;
    // A wider or narrower column wraps the texts anew.
    QObject::connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_,
                     [this] { fitRowHeights(); });
    QObject::connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, table_,
                     [this] { fitRowHeights(); });
    fitRowHeights();
}

// Rows keep the fixed height unless their text needs more. Only the rows in view are laid out
// (again when the view scrolls or a column's width changes), and the heights of texts already
// laid out at a width are kept: a long log is not laid out anew at every entry.
void TableView::fitRowHeights() {
    if (!fitsContents_ || fitting_) {
        return;
    }
    fitting_ = true;
    if (fittedHeights_.size() > kMaxFittedHeights) {
        fittedHeights_.clear();
    }
    const int rows = numberOfRows();
    const int first = std::max(0, table_->rowAt(0));
    for (int row = first; row < rows; ++row) {
        const int height = fittedHeight(row);
        if (height != table_->rowHeight(row)) {
            table_->setRowHeight(row, height);
        }
        if (table_->rowViewportPosition(row) + height >= table_->viewport()->height()) {
            break;
        }
    }
    fitting_ = false;
}

int TableView::fittedHeight(int row) {
    int height = int(rowHeight_);
    for (int column = 0; column < int(columns_.size()); ++column) {
        CellValue value = cell(column, row);
        auto* styled = std::get_if<AttributedString>(&value);
        if (styled == nullptr) {
            continue;
        }
        // The inset of the drawing: 3 points each side, 2 above and below.
        const int width = std::max(1, table_->columnWidth(column) - 6);
        auto [at, added] =
            fittedHeights_.try_emplace(styled->string() + '\n' + std::to_string(width), 0);
        if (added) {
            at->second = int(std::ceil(styled->heightForWidth(float(width)))) + 4;
        }
        height = std::max(height, at->second);
    }
    return height;
}

void TableView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    fitRowHeights();
}

float TableView::heightOfRow(int row) const {
    return float(table_->rowHeight(row));
}

void TableView::setAllowsMultipleSelection(bool flag) {
    table_->setSelectionMode(flag ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
}

std::vector<int> TableView::selectedRowIndexes() const {
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    return std::vector<int>(rows.begin(), rows.end());
}

int TableView::selectedRow() const {
    auto rows = selectedRowIndexes();
    if (rows.empty()) {
        return -1;
    }
    QModelIndex current = table_->selectionModel()->currentIndex();
    if (current.isValid() && table_->selectionModel()->isRowSelected(current.row(), {})) {
        return current.row();
    }
    return rows.back();
}

void TableView::selectRowIndexes(const std::vector<int>& rows, bool extend) {
    auto* selection = table_->selectionModel();
    if (!extend) {
        selection->clearSelection();
    }
    int last = -1;
    for (int row : rows) {
        if (row < 0 || row >= numberOfRows()) {
            continue;
        }
        selection->select(model_->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        last = row;
    }
    if (last >= 0) {
        selection->setCurrentIndex(model_->index(last, 0), QItemSelectionModel::NoUpdate);
    }
}

void TableView::deselectAll() {
    table_->selectionModel()->clearSelection();
}

void TableView::scrollRowToVisible(int row) {
    if (row >= 0 && row < numberOfRows()) {
        // Rows just loaded are laid out (and the scroll range set) first, or the view could not
        // scroll as far as they reach.
        table_->doItemsLayout();
        table_->scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
    }
}

bool TableView::isRowVisible(int row) const {
    if (row < 0 || row >= numberOfRows()) {
        return false;
    }
    QRect r = table_->visualRect(model_->index(row, 0));
    return r.isValid() && table_->viewport()->rect().intersects(r);
}

void TableView::doubleClicked(const QModelIndex& index) {
    if (!index.isValid() || index.column() >= int(columns_.size())) {
        return;
    }
    if (source_ != nullptr) {
        source_->shouldEdit(*this, columns_[std::size_t(index.column())].identifier, index.row());
    }
    if (doubleAction_) {
        doubleAction_(index.row());
    }
}

void TableView::clicked(const QModelIndex& index) {
    if (const ButtonColumn* button = buttonColumn(index.column()); button && button->action) {
        button->action(index.row());
    }
}

} // namespace AppKit
