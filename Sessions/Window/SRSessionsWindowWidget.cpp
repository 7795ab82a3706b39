#include "Window/SRSessionsWindowWidget.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kEnabledColumn = 0;
constexpr int kStatusColumn = 4;

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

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
    QStringList headers;
    for (const std::string& id : columns())
        headers << QString::fromStdString(id);
    view_->setHorizontalHeaderLabels(headers);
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
            view_->setItem(int(row), column,
                           readOnlyItem(QString::fromStdString(
                               table_.cellText(row, columns()[std::size_t(column)]))));
        view_->setItem(int(row), kStatusColumn,
                       readOnlyItem(QString::fromStdString(
                           table_.statusImageName(row).value_or("Empty Image"))));
    }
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
