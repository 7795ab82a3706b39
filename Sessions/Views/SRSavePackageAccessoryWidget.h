#pragma once
// The share panel's accessory view: the two check boxes that choose whether the pre- and
// post-processor travel in the package, showing an SRSavePackageAccessory and reporting clicks
// to it. The accessory must outlive the widget. Main thread.

#include "Sessions/Files/SRSavePackageAccessory.h"

#include <QWidget>

class QCheckBox;

class SRSavePackageAccessoryWidget : public QWidget {
public:
    explicit SRSavePackageAccessoryWidget(SRSavePackageAccessory& accessory,
                                          QWidget* parent = nullptr);
    ~SRSavePackageAccessoryWidget() override;

    void refresh();
    // Object names "includePreprocessor" and "includePostprocessor".
    QCheckBox* preprocessorCheckbox() const { return pre_; }
    QCheckBox* postprocessorCheckbox() const { return post_; }

private:
    QCheckBox* makeCheckbox(const char* name, const char* title,
                            void (SRSavePackageAccessory::*set)(bool));

    SRSavePackageAccessory& accessory_;
    QCheckBox* pre_ = nullptr;
    QCheckBox* post_ = nullptr;
};
