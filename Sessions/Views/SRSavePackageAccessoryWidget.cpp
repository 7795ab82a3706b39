#include "SRSavePackageAccessoryWidget.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

SRSavePackageAccessoryWidget::SRSavePackageAccessoryWidget(SRSavePackageAccessory& accessory,
                                                           QWidget* parent)
    : QWidget(parent), accessory_(accessory) {
    auto* layout = new QVBoxLayout(this);
    pre_ = makeCheckbox("includePreprocessor", "Include pre-processor",
                        &SRSavePackageAccessory::setPreprocessorOn);
    post_ = makeCheckbox("includePostprocessor", "Include post-processor",
                         &SRSavePackageAccessory::setPostprocessorOn);
    layout->addWidget(pre_);
    layout->addWidget(post_);
    accessory_.setRedisplayHandler([this] { refresh(); });
    accessory_.awakeFromNib();
}

SRSavePackageAccessoryWidget::~SRSavePackageAccessoryWidget() {
    accessory_.setRedisplayHandler(nullptr);
}

QCheckBox* SRSavePackageAccessoryWidget::makeCheckbox(const char* name, const char* title,
                                                      void (SRSavePackageAccessory::*set)(bool)) {
    auto* box = new QCheckBox(title, this);
    box->setObjectName(name);
    connect(box, &QCheckBox::toggled, this, [this, set](bool on) { (accessory_.*set)(on); });
    return box;
}

void SRSavePackageAccessoryWidget::refresh() {
    const auto show = [](QCheckBox* box, const SRSavePackageAccessory::Checkbox& state) {
        const QSignalBlocker blocker(box);
        box->setChecked(state.on);
        box->setEnabled(state.enabled);
    };
    show(pre_, accessory_.preprocessorCheckbox());
    show(post_, accessory_.postprocessorCheckbox());
}
