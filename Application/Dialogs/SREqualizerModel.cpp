#include "SREqualizerModel.h"

#include "Foundation/LocalizedString.h"
#include "Foundation/Notification.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <cmath>

namespace {

std::string flatName() {
    return Foundation::localizedString(SREqualizerPresets::kFlat);
}

float clampBand(float value) {
    return std::clamp(value, SREqualizerPresets::kMinValue, SREqualizerPresets::kMaxValue);
}

Foundation::Array toArray(const SREQBands& values) {
    Foundation::Array array;
    for (float v : values) {
        array.emplace_back(double(v));
    }
    return array;
}

// Numbers of a stored array; none when it is no array of numbers.
std::optional<SREQBands> fromArray(const Foundation::Value& value) {
    const Foundation::Array* array = value.array();
    if (array == nullptr || array->size() > 4 * SREqualizerPresets::kBandCount) {
        return std::nullopt;
    }
    SREQBands bands;
    for (const Foundation::Value& element : *array) {
        auto number = element.number();
        if (!number || !std::isfinite(*number)) {
            return std::nullopt;
        }
        bands.push_back(clampBand(float(*number)));
    }
    return bands;
}

} // namespace

SREqualizerModel::SREqualizerModel(Foundation::UserDefaults& defaults) : mDefaults(defaults) {
    mPresetsObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        SREQUserDefaultsUpdated, nullptr,
        [this](const Foundation::Notification& n) { updatePresets(n); });
    mPopupItems = {{manualItemTitle(), false}, {"", true}};
}

SREqualizerModel::~SREqualizerModel() {
    stopAnimation();
}

std::string SREqualizerModel::manualItemTitle() {
    return Foundation::localizedString("Manual");
}

void SREqualizerModel::loadPresets() {
    if (mPresets.empty()) {
        mPresets = SREqualizerPresets::builtIn();
    }
    readCustomPresets();
    updatePresetsMenu();
    loadPresetWithName(mDefaults.stringForKey(kSREqualizerPresetName).value_or(flatName()), false);
}

SREQBands& SREqualizerModel::current() {
    return mCurrentIsManual ? mManualEQ : mCurrentCopy;
}

const SREQBands& SREqualizerModel::currentSettings() const {
    return mCurrentIsManual ? mManualEQ : mCurrentCopy;
}

std::optional<SREQBands> SREqualizerModel::settingsWithName(const std::string& name) const {
    if (auto it = mPresets.find(name); it != mPresets.end()) {
        return it->second;
    }
    if (auto it = mCustomPresets.find(name); it != mCustomPresets.end()) {
        return it->second;
    }
    return std::nullopt;
}

void SREqualizerModel::setSliders(const SREQBands& values) {
    for (std::size_t band = 0; band < mSliders.size(); ++band) {
        mSliders[band] = band < values.size() ? clampBand(values[band]) : 0.0f;
    }
}

bool SREqualizerModel::loadPresetWithName(const std::optional<std::string>& name, bool animate) {
    std::optional<SREQBands> source;
    bool custom = false;
    if (!name) {
        source = mManualEQ;
    } else if (auto it = mPresets.find(*name); it != mPresets.end()) {
        source = it->second;
    } else if (auto it = mCustomPresets.find(*name); it != mCustomPresets.end()) {
        source = it->second;
        custom = true;
    }
    if (!source || source->empty()) {
        if (name && *name == flatName()) {
            source = SREQBands(SREqualizerPresets::kBandCount, 0.0f);
        } else {
            return loadPresetWithName(flatName(), false);
        }
    }
    mCurrentIsManual = !name;
    if (name) {
        mCurrentCopy = *source;
    }
    mDeleteEnabled = custom;
    if (!animate) {
        setSliders(current());
    }
    mSelectedItem = name ? indexOfTitle(*name) : 0;
    mCurrentSettingsKey = name;
    updateDelegate();
    if (animate) {
        stopAnimation();
        mAnimateTimer = Foundation::RunLoop::main().scheduleTimer(
            kAnimationInterval, true,
            Foundation::RunLoopMode::Default | Foundation::RunLoopMode::ModalPanel |
                Foundation::RunLoopMode::EventTracking,
            [this](Foundation::Timer&) { animateStep(); });
    }
    changed();
    return true;
}

void SREqualizerModel::animateStep() {
    const SREQBands& target = currentSettings();
    bool finished = true;
    for (std::size_t band = 0; band < mSliders.size(); ++band) {
        float goal = band < target.size() ? clampBand(target[band]) : 0.0f;
        double cur = mSliders[band];
        double distance = std::fabs(goal - cur);
        if (distance < 0.1) {
            mSliders[band] = goal;
        } else {
            double move = distance * 3.0 * 0.1;
            mSliders[band] = float(goal > cur ? cur + move : cur - move);
            finished = false;
        }
    }
    if (finished) {
        stopAnimation();
    }
    changed();
}

void SREqualizerModel::stopAnimation() {
    if (mAnimateTimer) {
        mAnimateTimer->invalidate();
        mAnimateTimer.reset();
    }
}

void SREqualizerModel::setManualEQ(const std::optional<SREQBands>& values) {
    if (values) {
        mManualEQ = *values;
    }
}

void SREqualizerModel::setEQEnabled(bool enabled) {
    if (enabled == mEQEnabled) {
        return;
    }
    mEQEnabled = enabled;
    updateDelegate();
    changed();
}

void SREqualizerModel::enabledChanged(bool checked) {
    setEQEnabled(checked);
    edited();
}

void SREqualizerModel::setPlayingThru(bool on) {
    mPlayingThru = on;
    changed();
}

void SREqualizerModel::setPlayThruEnabled(bool enabled) {
    mPlayThruEnabled = enabled;
    changed();
}

bool SREqualizerModel::copyPresetIntoManual(const std::optional<std::string>& name) {
    if (!name) {
        return false;
    }
    mManualEQ = settingsWithName(*name).value_or(SREQBands());
    mCurrentIsManual = true;
    mDeleteEnabled = false;
    setSliders(mManualEQ);
    mSelectedItem = 0;
    mCurrentSettingsKey.reset();
    updateDelegate();
    changed();
    return true;
}

void SREqualizerModel::adjustSlider(std::size_t band, float value) {
    if (band >= mSliders.size()) {
        return;
    }
    value = clampBand(value);
    if (mCurrentSettingsKey) {
        copyPresetIntoManual(mCurrentSettingsKey);
    }
    SREQBands& settings = current();
    if (settings.size() < mSliders.size()) {
        // Settings too short for every band take the positions the bands show.
        settings.resize(mSliders.size());
        std::copy(mSliders.begin(), mSliders.end(), settings.begin());
    }
    mSliders[band] = value;
    settings[band] = value;
    updateDelegate();
    changed();
    edited();
}

void SREqualizerModel::selectPreset(int index) {
    if (index == 0) {
        loadPresetWithName(std::nullopt, true);
        mSelectedItem = 0;
        changed();
        edited();
        return;
    }
    if (index < 0 || index >= int(mPopupItems.size()) ||
        mPopupItems[std::size_t(index)].separator) {
        return;
    }
    loadPresetWithName(mPopupItems[std::size_t(index)].title, true);
    edited();
}

void SREqualizerModel::playThru(bool on) {
    mPlayingThru = on;
    if (mDelegate != nullptr) {
        on ? mDelegate->startPlayThru() : mDelegate->stopPlayThru();
    }
    changed();
}

bool SREqualizerModel::newPresetWithName(const std::string& name) {
    SREQBands values = currentSettings();
    if (values.empty() && mCurrentSettingsKey) {
        if (auto it = mCustomPresets.find(*mCurrentSettingsKey); it != mCustomPresets.end()) {
            values = it->second;
        }
    }
    if (name.empty() || values.empty()) {
        return false;
    }
    if (name == mPopupItems.front().title) {
        updatePresetsMenu();
        changed();
        return false;
    }
    mCustomPresets[name] = values;
    storeCustomPresets();
    updateDelegate();
    postPresetsChanged();
    updatePresetsMenu();
    changed();
    return true;
}

void SREqualizerModel::newPresetSheetEnded(int returnCode, const std::string& name) {
    if (returnCode == kSheetOK) {
        if (newPresetWithName(name)) {
            loadPresetWithName(name, false);
            edited();
        }
    } else {
        loadPresetWithName(mCurrentSettingsKey, false);
    }
}

void SREqualizerModel::deletePresetConfirmed(int returnCode) {
    if (returnCode != kSheetOK) {
        return;
    }
    mCustomPresets.erase(selectedTitle());
    storeCustomPresets();
    updatePresetsMenu();
    loadPresetWithName(flatName(), false);
    postPresetsChanged();
    edited();
}

void SREqualizerModel::updateDelegate() {
    if (mDelegate == nullptr) {
        return;
    }
    Foundation::Dictionary update;
    update.set(kSREQEnabled, mEQEnabled);
    update.set(kSR_EQ_Cur_Settings, toArray(currentSettings()));
    mDelegate->eqUpdated(update);
}

std::string SREqualizerModel::selectedTitle() const {
    if (mSelectedItem < 0 || mSelectedItem >= int(mPopupItems.size())) {
        return {};
    }
    return mPopupItems[std::size_t(mSelectedItem)].title;
}

int SREqualizerModel::indexOfTitle(const std::string& title) const {
    for (std::size_t i = 0; i < mPopupItems.size(); ++i) {
        if (!mPopupItems[i].separator && mPopupItems[i].title == title) {
            return int(i);
        }
    }
    return -1;
}

void SREqualizerModel::addPopupItem(const std::string& title) {
    if (title == mPopupItems.front().title) {
        return; // item 0 stands for the manual settings and stays
    }
    if (int earlier = indexOfTitle(title); earlier > 1) {
        mPopupItems.erase(mPopupItems.begin() + earlier);
    }
    mPopupItems.push_back({title, false});
}

void SREqualizerModel::updatePresetsMenu() {
    std::string selected = selectedTitle();
    bool manualSelected = mSelectedItem == 0;
    mPopupItems.resize(2);
    for (const auto& entry : mCustomPresets) {
        addPopupItem(entry.first);
    }
    mPopupItems.push_back({"", true});
    for (const auto& entry : mPresets) {
        addPopupItem(entry.first);
    }
    mSelectedItem = manualSelected ? 0 : indexOfTitle(selected);
}

void SREqualizerModel::readCustomPresets() {
    mCustomPresets.clear();
    auto stored = mDefaults.dictionaryForKey(kSREqualizerCustomPresets);
    if (!stored) {
        return;
    }
    for (const auto& [name, value] : *stored) {
        if (auto bands = fromArray(value); bands && !name.empty()) {
            mCustomPresets[name] = std::move(*bands);
        }
    }
}

void SREqualizerModel::storeCustomPresets() {
    Foundation::Dictionary stored;
    for (const auto& [name, values] : mCustomPresets) {
        stored.set(name, toArray(values));
    }
    mDefaults.setObject(kSREqualizerCustomPresets, std::move(stored));
}

void SREqualizerModel::postPresetsChanged() {
    Foundation::NotificationCenter::defaultCenter().post(SREQUserDefaultsUpdated, this);
}

void SREqualizerModel::updatePresets(const Foundation::Notification& notification) {
    if (notification.object == this) {
        return;
    }
    readCustomPresets();
    updatePresetsMenu();
    if (mCurrentSettingsKey && mCustomPresets.contains(*mCurrentSettingsKey)) {
        loadPresetWithName(mCurrentSettingsKey, true);
    } else {
        loadPresetWithName(flatName(), true);
    }
}

void SREqualizerModel::changed() {
    if (mOnChange) {
        mOnChange();
    }
}

void SREqualizerModel::edited() {
    if (mOnEdited) {
        mOnEdited();
    }
}
