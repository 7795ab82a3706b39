#include "Window/SRSessionsWindowWidget.h"

#include "AppKit/AttributedString.h"
#include "Foundation/LocalizedString.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kEnabledColumn = 0;
constexpr int kDescriptionColumn = 1;
constexpr int kEnabledWidth = 28;
constexpr int kDescriptionWidth = 200;
constexpr int kStatusColumn = 4;

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QFont fontOf(SRSessionsTable::TextStyle style) {
    const SRSessionsTable::TextFont choice = SRSessionsTable::fontFor(style);
    return AppKit::Font::named(choice.family, choice.pointSize, choice.bold).qt();
}

// One run as rich text in its own font; line feeds become line breaks. A point of the layouts
// is one pixel, as the fonts here are sized.
QString htmlRun(const SRSessionsTable::StyledRun& run) {
    const SRSessionsTable::TextFont choice = SRSessionsTable::fontFor(run.style);
    const QFont font = fontOf(run.style);
    QString text = QString::fromStdString(run.text).toHtmlEscaped();
    text.replace('\n', "<br>");
    return QString("<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3\">%4</span>")
        .arg(font.family())
        .arg(double(choice.pointSize))
        .arg(choice.bold ? 700 : 400)
        .arg(text);
}

// Draws a cell's background, selection and focus but not its text where a label over the cell
// draws the text in its styles: a selected row would otherwise show the item's plain text, in
// the selection's colour, under the label's.
class LabelledCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row is as high as the label's lines.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize own = QStyledItemDelegate::sizeHint(option, index);
        const QWidget* label = labelAt(index);
        return label != nullptr ? own.expandedTo(label->sizeHint()) : own;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (labelAt(index) != nullptr)
            option->text.clear();
    }

private:
    const QWidget* labelAt(const QModelIndex& index) const {
        auto* view = qobject_cast<const QTableWidget*>(parent());
        return view != nullptr ? view->cellWidget(index.row(), index.column()) : nullptr;
    }
};

} // namespace

const std::vector<std::string>& SRSessionsWindowWidget::columns() {
    static const std::vector<std::string> ids = {"ENABLED", "DESCRIPTION", "START_TIME", "DURATION",
                                                 "STATUS"};
    return ids;
}

SRSessionsWindowWidget::SRSessionsWindowWidget(SRSessionsTable& table, SRSessionsEnvironment& env,
                                               QWidget* parent)
    : QWidget(parent), table_(table), env_(env), view_(new QTableWidget(this)) {
    view_->setObjectName("sessionsTable");
    view_->setColumnCount(int(columns().size()));
    // The check-box column needs no title; the identifiers are not for the user to read.
    QStringList headers;
    for (const char* title : {"", "Description", "Start Time", "Duration", "Status"})
        headers << QString::fromStdString(*title ? Foundation::localizedString(title) : "");
    view_->setHorizontalHeaderLabels(headers);
    view_->setItemDelegate(new LabelledCellDelegate(view_));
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
    connect(view_, &QTableWidget::cellChanged, this,
            [this](int row, int column) { itemChanged(row, column); });
    connect(view_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (doubleAction_ && row >= 0)
            doubleAction_(std::size_t(row));
    });
    reload();
}

SRSessionsWindowWidget::~SRSessionsWindowWidget() = default;

void SRSessionsWindowWidget::reload() {
    reloading_ = true;
    const auto& sessions = env_.sessions();
    view_->setRowCount(int(sessions.size()));
    for (std::size_t row = 0; row < sessions.size(); ++row) {
        auto* enabled = new QTableWidgetItem();
        enabled->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        enabled->setCheckState(sessions[row]->enabled() ? Qt::Checked : Qt::Unchecked);
        view_->setItem(int(row), kEnabledColumn, enabled);
        for (int column = 1; column < kStatusColumn; ++column)
            showStyledCell(int(row), column, table_.cellRuns(row, columns()[std::size_t(column)]));
        auto* status = readOnlyItem(QString());
        status->setData(Qt::UserRole, QString::fromStdString(
                                          table_.statusImageName(row).value_or("Empty Image")));
        if (const auto image = statusImage(row); image && image->hasPixels())
            status->setIcon(QIcon(QPixmap::fromImage(image->bitmap())));
        view_->setItem(int(row), kStatusColumn, status);
    }
    view_->resizeRowsToContents();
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
    reloading_ = false;
}

void SRSessionsWindowWidget::showStyledCell(int row, int column,
                                            const std::vector<SRSessionsTable::StyledRun>& runs) {
    QString plain, html;
    for (const auto& run : runs) {
        plain += QString::fromStdString(run.text);
        html += htmlRun(run);
    }
    auto* item = readOnlyItem(plain);
    if (runs.size() == 1) {
        item->setFont(fontOf(runs.front().style));
        view_->removeCellWidget(row, column);
        view_->setItem(row, column, item);
        return;
    }
    // Several styles in one cell: the item keeps the plain text, a label draws the runs.
    view_->setItem(row, column, item);
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->setCellWidget(row, column, label);
}

std::shared_ptr<AppKit::Image> SRSessionsWindowWidget::statusImage(std::size_t row) const {
    const auto name = table_.statusImageName(row);
    if (!images_ || !name)
        return nullptr;
    if (auto image = images_(*name))
        return image;
    return images_("Empty Image");
}

void SRSessionsWindowWidget::selectRow(std::size_t row) {
    if (row < std::size_t(view_->rowCount())) {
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

void SRSessionsWindowWidget::itemChanged(int row, int column) {
    if (reloading_ || column != kEnabledColumn || row < 0)
        return;
    table_.setEnabled(std::size_t(row), view_->item(row, column)->checkState() == Qt::Checked);
}
