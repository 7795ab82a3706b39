#include "RecordAction/RecordActionView.h"

#include "RecordAction/RecordAction.h"
#include "Sessions/TimeView/SRTimeViewWidget.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

RecordActionView::RecordActionView(RecordAction& action, QWidget* parent)
    : QWidget(parent), action_(action), source_(new QComboBox(this)), format_(new QComboBox(this)),
      location_(new QLineEdit(this)), time_(new SRTimeViewWidget(action.timeView(), this)) {
    source_->setObjectName("source");
    format_->setObjectName("format");
    location_->setObjectName("saveLocation");
    auto* choose = new QPushButton(tr("Choose…"), this);
    choose->setObjectName("chooseLocation");
    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(location_, 1);
    locationRow->addWidget(choose);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Record from:"), source_);
    form->addRow(tr("Format:"), format_);
    form->addRow(tr("Save to:"), locationRow);
    form->addRow(tr("Minutes:"), time_);

    connect(source_, &QComboBox::activated, this, [this](int index) {
        action_.devicePopUp().selected = index;
        action_.changeSource();
    });
    connect(format_, &QComboBox::activated, this, [this](int index) {
        action_.formatPopUp().selected = index;
        action_.changeFormat();
    });
    connect(location_, &QLineEdit::editingFinished, this,
            [this] { action_.setSaveLocation(location_->text().toStdString()); });
    connect(choose, &QPushButton::clicked, this, [this] {
        QString folder =
            QFileDialog::getExistingDirectory(this, tr("Save Recordings To"), location_->text());
        if (!folder.isEmpty()) {
            location_->setText(folder);
            action_.setSaveLocation(folder.toStdString());
        }
    });
}

void RecordActionView::fill(QComboBox* box, const RAPopUpMenu& menu) {
    QSignalBlocker blocker(box);
    box->clear();
    for (const RAPopUpMenu::Item& item : menu.items) {
        if (item.title.empty() && item.representedObject.empty()) {
            box->insertSeparator(box->count());
        } else {
            box->addItem(QString::fromStdString(item.title));
        }
    }
    box->setCurrentIndex(menu.selected);
}

void RecordActionView::refresh() {
    fill(source_, action_.devicePopUp());
    fill(format_, action_.formatPopUp());
    location_->setText(QString::fromStdString(action_.saveLocationText()));
    time_->refresh();
}

void RecordActionView::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

QWidget* RecordActionViewProvider::makeView() {
    return new RecordActionView(action_);
}
