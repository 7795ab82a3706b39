#include "SRSessionsWindowWidget.h"

#include "AppKit/AttributedString.h"
#include "Foundation/LocalizedString.h"
#include "SessionModel/SRSession.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelection>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEnabledColumn = 0;
constexpr int kDescriptionColumn = 1;
constexpr int kStatusColumn = 4;
constexpr int kEnabledWidth = 28;
constexpr int kDescriptionWidth = 200;
// Room left of a styled cell's text and above and below its lines.
constexpr int kTextMargin = 3;
constexpr int kLineMargin = 2;

const char* const kTitles[] = {"", "Description", "Start Time", "Duration", "Status"};

// The lines' height: each as high as its tallest font (an empty line as its own font).
float linesHeight(const std::vector<SRSessionsWindowWidget::Line>& lines) {
    float height = 0;
    for (const auto& line : lines) {
        float tallest = 0;
        for (const auto& piece : line)
            if (!piece.text.isEmpty() || line.size() == 1)
                tallest = std::max(tallest, float(QFontMetricsF(piece.font).height()));
        height += tallest;
    }
    return height;
}

} // namespace

// The sessions as the view asks for them: the check box, the cells' plain text (and the font
// of a cell in one style), the status image.
class SRSessionsWindowWidget::Model : public QAbstractTableModel {
public:
    explicit Model(SRSessionsWindowWidget& widget) : QAbstractTableModel(&widget), w_(widget) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(w_.table().sessions().size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const auto& sessions = w_.table().sessions();
        if (!index.isValid() || std::size_t(index.row()) >= sessions.size())
            return {};
        const std::size_t row = std::size_t(index.row());
        switch (index.column()) {
        case kEnabledColumn:
            if (role == Qt::CheckStateRole)
                return sessions[row]->enabled() ? Qt::Checked : Qt::Unchecked;
            return {};
        case kStatusColumn:
            if (role == Qt::DecorationRole)
                return w_.statusIcon(row);
            if (role == Qt::UserRole)
                return QString::fromStdString(
                    w_.table().statusImageName(row).value_or("Empty Image"));
            return {};
        default:
            break;
        }
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::FontRole)
            return {};
        const auto runs = w_.table().cellRuns(row, columns()[std::size_t(index.column())]);
        if (role == Qt::FontRole)
            return runs.size() == 1 ? QVariant(w_.fontOf(runs.front().style)) : QVariant();
        QString text;
        for (const auto& run : runs)
            text += QString::fromStdString(run.text);
        return text;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::CheckStateRole || index.column() != kEnabledColumn ||
            index.row() >= rowCount({}))
            return false;
        w_.table().setEnabled(std::size_t(index.row()), value.toInt() == Qt::Checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return index.column() == kEnabledColumn ? flags | Qt::ItemIsUserCheckable : flags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= int(std::size(kTitles)))
            return QAbstractTableModel::headerData(section, orientation, role);
        // The check-box column needs no title; the identifiers are not for the user to read.
        const char* title = kTitles[section];
        return QString::fromStdString(*title ? Foundation::localizedString(title) : "");
    }

    // What the sessions hold now: a new row count starts the view afresh, the same count only
    // redraws.
    bool refresh() {
        const int rows = rowCount({});
        if (rows != shownRows) {
            beginResetModel();
            shownRows = rows;
            endResetModel();
            return true;
        }
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount({}) - 1));
        return false;
    }
    // The rows the view was last told of.
    int shownRows = 0;

private:
    SRSessionsWindowWidget& w_;
};

// Draws a cell of several styles itself, on the background, selection and focus Qt draws;
// every other cell as Qt does.
class SRSessionsWindowWidget::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(SRSessionsWindowWidget& widget) : QStyledItemDelegate(&widget), w_(widget) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto& sessions = w_.table().sessions();
        if (index.column() != kDescriptionColumn || std::size_t(index.row()) >= sessions.size()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const auto runs = w_.table().cellRuns(std::size_t(index.row()), "DESCRIPTION");
        if (runs.size() < 2) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);

        const auto lines = w_.layOut(runs);
        const QRect cell = option.rect;
        painter->save();
        painter->setClipRect(cell);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
            selected ? QPalette::HighlightedText : QPalette::Text));
        // The lines sit in the middle of the cell, as a label's do.
        float y = float(cell.top()) + (float(cell.height()) - linesHeight(lines)) / 2;
        for (const auto& line : lines) {
            float ascent = 0, height = 0;
            for (const auto& piece : line) {
                if (piece.text.isEmpty() && line.size() > 1)
                    continue;
                const QFontMetricsF metrics(piece.font);
                ascent = std::max(ascent, float(metrics.ascent()));
                height = std::max(height, float(metrics.height()));
            }
            float x = float(cell.left() + kTextMargin);
            for (const auto& piece : line) {
                if (piece.text.isEmpty())
                    continue;
                painter->setFont(piece.font);
                painter->drawText(QPointF(x, y + ascent), piece.text);
                x += float(QFontMetricsF(piece.font).horizontalAdvance(piece.text));
            }
            y += height;
        }
        painter->restore();
    }

private:
    SRSessionsWindowWidget& w_;
};

const std::vector<std::string>& SRSessionsWindowWidget::columns() {
    static const std::vector<std::string> ids = {"ENABLED", "DESCRIPTION", "START_TIME", "DURATION",
                                                 "STATUS"};
    return ids;
}

SRSessionsWindowWidget::SRSessionsWindowWidget(SRSessionsTable& table, QWidget* parent)
    : QWidget(parent), table_(table), view_(new QTableView(this)) {
    for (auto style : {SRSessionsTable::TextStyle::MainLine, SRSessionsTable::TextStyle::Device,
                       SRSessionsTable::TextStyle::BottomLine}) {
        const SRSessionsTable::TextFont choice = SRSessionsTable::fontFor(style);
        fonts_[style] = AppKit::Font::named(choice.family, choice.pointSize, choice.bold).qt();
    }
    // Every row has room for a description's two lines (and the status image).
    using S = SRSessionsTable::TextStyle;
    rowHeight_ =
        std::max(heightOf(layOut({{"X\n", S::MainLine}, {"X ", S::Device}, {"X", S::BottomLine}})),
                 view_->style()->pixelMetric(QStyle::PM_SmallIconSize) + 2 * kLineMargin);

    view_->setObjectName("sessionsTable");
    model_ = new Model(*this);
    view_->setModel(model_);
    view_->setItemDelegate(new Delegate(*this));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(rowHeight_);
    // Until the user sets other widths: a narrow check-box column and room for the
    // description's lines.
    view_->horizontalHeader()->resizeSection(kEnabledColumn, kEnabledWidth);
    view_->horizontalHeader()->resizeSection(kDescriptionColumn, kDescriptionWidth);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Nothing can be dropped on the table.
    view_->setAcceptDrops(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { headerClicked(column); });
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (doubleAction_ && index.isValid())
            doubleAction_(std::size_t(index.row()));
    });
    reload();
}

SRSessionsWindowWidget::~SRSessionsWindowWidget() = default;

const QFont& SRSessionsWindowWidget::fontOf(SRSessionsTable::TextStyle style) const {
    return fonts_.at(style);
}

std::vector<SRSessionsWindowWidget::Line>
SRSessionsWindowWidget::layOut(const std::vector<SRSessionsTable::StyledRun>& runs) const {
    std::vector<Line> lines(1);
    for (const auto& run : runs) {
        const QFont& font = fontOf(run.style);
        const QStringList parts = QString::fromStdString(run.text).split('\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                lines.emplace_back();
            // What follows a run's last line feed starts the next line only when it holds text
            // (or nothing comes after it to give the line its font).
            if (i == 0 || !parts[i].isEmpty() || &run == &runs.back())
                lines.back().push_back(Piece{parts[i], font});
        }
    }
    return lines;
}

int SRSessionsWindowWidget::heightOf(const std::vector<Line>& lines) {
    return int(std::ceil(linesHeight(lines))) + 2 * kLineMargin;
}

void SRSessionsWindowWidget::setImageProvider(ImageProvider images) {
    images_ = std::move(images);
    icons_.clear();
    view_->viewport()->update();
}

QIcon SRSessionsWindowWidget::statusIcon(std::size_t row) {
    const auto name = table_.statusImageName(row);
    if (!images_ || !name)
        return {};
    auto found = icons_.find(*name);
    if (found == icons_.end()) {
        auto image = images_(*name);
        if (!image)
            image = images_("Empty Image");
        QIcon icon;
        if (image && image->hasPixels())
            icon = QIcon(QPixmap::fromImage(image->bitmap()));
        found = icons_.emplace(*name, icon).first;
    }
    return found->second;
}

void SRSessionsWindowWidget::reload() {
    const std::vector<std::size_t> selected = selectedRows();
    const int current = view_->currentIndex().row();
    if (model_->refresh()) {
        // The rows selected before that are still there stay selected, as a table keeps them
        // over a reload.
        QItemSelection keep;
        for (std::size_t row : selected)
            if (int(row) < model_->shownRows)
                keep.select(model_->index(int(row), 0),
                            model_->index(int(row), int(columns().size()) - 1));
        view_->selectionModel()->select(keep, QItemSelectionModel::Select);
        if (current >= 0 && current < model_->shownRows)
            view_->selectionModel()->setCurrentIndex(model_->index(current, 0),
                                                     QItemSelectionModel::NoUpdate);
    }
    fitTallRows();
    // The indicator of the remembered sort column; Qt draws one indicator at most.
    QHeaderView* header = view_->horizontalHeader();
    const auto& sorted = table_.previousSort();
    const auto found =
        sorted ? std::find(columns().begin(), columns().end(), *sorted) : columns().end();
    const int direction = sorted ? table_.sortIndicator(*sorted) : 0;
    header->setSortIndicatorShown(found != columns().end() && direction != 0);
    if (found != columns().end() && direction != 0)
        header->setSortIndicator(int(found - columns().begin()),
                                 direction < 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void SRSessionsWindowWidget::fitTallRows() {
    QHeaderView* rows = view_->verticalHeader();
    for (int row : tallRows_)
        if (row < model_->shownRows)
            rows->resizeSection(row, rowHeight_);
    tallRows_.clear();
    const auto& sessions = table_.sessions();
    for (std::size_t row = 0; row < sessions.size(); ++row) {
        const auto& desc = sessions[row]->sessionDesc();
        if (!desc || desc->find('\n') == std::string::npos)
            continue;
        const int height = heightOf(layOut(table_.cellRuns(row, "DESCRIPTION")));
        if (height > rowHeight_) {
            rows->resizeSection(int(row), height);
            tallRows_.push_back(int(row));
        }
    }
}

void SRSessionsWindowWidget::selectRow(std::size_t row) {
    if (int(row) < model_->rowCount({})) {
        view_->clearSelection();
        view_->selectRow(int(row));
    }
}

std::vector<std::size_t> SRSessionsWindowWidget::selectedRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(std::size_t(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SRSessionsWindowWidget::headerClicked(int column) {
    if (column < 0 || column >= int(columns().size()))
        return;
    table_.sortColumn(columns()[std::size_t(column)], false);
    reload();
}
