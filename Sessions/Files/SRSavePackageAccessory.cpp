#include "SRSavePackageAccessory.h"

void SRSavePackageAccessory::reset() {
    mPreprocessorCheckbox.on = false;
    mPostprocessorCheckbox.on = false;
    changed();
}

void SRSavePackageAccessory::setPreprocCheckboxEnabled(bool enabled) {
    mPreprocessorCheckbox.enabled = enabled;
    changed();
}

void SRSavePackageAccessory::setPostprocCheckboxEnabled(bool enabled) {
    mPostprocessorCheckbox.enabled = enabled;
    changed();
}

void SRSavePackageAccessory::setPreprocessorOn(bool on) {
    if (mPreprocessorCheckbox.enabled)
        mPreprocessorCheckbox.on = on;
    changed();
}

void SRSavePackageAccessory::setPostprocessorOn(bool on) {
    if (mPostprocessorCheckbox.enabled)
        mPostprocessorCheckbox.on = on;
    changed();
}

void SRSavePackageAccessory::changed() {
    if (mRedisplay)
        mRedisplay();
}
