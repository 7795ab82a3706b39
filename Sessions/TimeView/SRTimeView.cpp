#include "SRTimeView.h"

#include "Foundation/Calendar.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace {

constexpr int kAM = 0;
constexpr int kPM = 1;

std::string numberText(long long value) {
    return std::to_string(value);
}

} // namespace

SRTimeView::SRTimeView() {
    showDurationView();
    setDate(Foundation::Date::now());
    setDuration(10.0);
}

int SRTimeView::intValue(const std::string& text) {
    std::size_t index = 0;
    while (index < text.size() && std::isspace(static_cast<unsigned char>(text[index]))) {
        ++index;
    }
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    long long value = 0;
    for (; index < text.size() && std::isdigit(static_cast<unsigned char>(text[index])); ++index) {
        value = std::min<long long>(value * 10 + (text[index] - '0'), 1LL + INT_MAX);
    }
    value = negative ? -value : value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void SRTimeView::setDate(Foundation::Date date) {
    mHoursText = Foundation::Calendar::format(date, "%I");
    mMinsText = Foundation::Calendar::format(date, "%M");
    mAMPMTag = intValue(Foundation::Calendar::format(date, "%H")) > 11 ? kPM : kAM;
    setNeedsDisplay();
}

std::optional<Foundation::Date> SRTimeView::date() const {
    std::string text = mHoursText + ":" + mMinsText;
    if (mAMPMTag == kAM) {
        text += " AM";
    } else if (mAMPMTag == kPM) {
        text += " PM";
    }
    auto parsed = Foundation::Calendar::parse(text, "%I:%M %p");
    if (!parsed) {
        return std::nullopt;
    }
    const Foundation::Date now = Foundation::Date::now();
    Foundation::DateComponents time = Foundation::Calendar::localComponents(*parsed);
    Foundation::DateComponents today = Foundation::Calendar::localComponents(now);
    today.hour = time.hour;
    today.minute = time.minute;
    today.second = time.second;
    today.fraction = 0;
    auto result = Foundation::Calendar::dateFromLocalComponents(today);
#if SONAREL_TIMEVIEW_ACTION_BUILD
    // The same wall-clock time tomorrow, also across a daylight-saving change.
    if (result && *result < now) {
        result = Foundation::Calendar::addingLocal(*result, 0, 0, 1);
    }
#endif
    return result;
}

void SRTimeView::setDuration(double seconds) {
    double minutes = std::isfinite(seconds) ? std::trunc(seconds / 60.0) : 0.0;
    minutes = std::clamp(minutes, double(INT_MIN), double(INT_MAX));
    setStepperValue((long long)minutes);
    mDurationText = numberText((long long)minutes);
    setNeedsDisplay();
}

#if !SONAREL_TIMEVIEW_ACTION_BUILD
void SRTimeView::setMinStepperValue(unsigned minutes) {
    mStepperMin = int(std::min<unsigned>(minutes, INT_MAX));
    mStepperMax = std::max(mStepperMax, mStepperMin);
    setStepperValue(mStepperValue);
    setNeedsDisplay();
}

bool SRTimeView::inputIsValid() const {
    const int hours = intValue(mHoursText);
    const int minutes = intValue(mMinsText);
    // A field left empty or holding no number counts as 0 but makes no time: refuse it too,
    // so an accepted entry always gives a date.
    return hours >= 1 && hours <= 12 && minutes >= 0 && minutes <= 59 && date().has_value();
}
#endif

void SRTimeView::showTimeView() {
    mMode = true;
    setNeedsDisplay();
}

void SRTimeView::showDurationView() {
    mMode = false;
    setNeedsDisplay();
}

void SRTimeView::textDidChange(Field field, const std::string& text) {
    switch (field) {
    case Field::Hours:
        mHoursText = text;
        break;
    case Field::Minutes:
        mMinsText = text;
        break;
    case Field::Duration:
        mDurationText = text;
        break;
    }
#if SONAREL_TIMEVIEW_ACTION_BUILD
    // Only the duration field has the view as its delegate here.
    if (field != Field::Duration) {
        return;
    }
#endif
    controlTextDidChange();
}

void SRTimeView::controlTextDidChange() {
    setStepperValue(intValue(mDurationText));
#if !SONAREL_TIMEVIEW_ACTION_BUILD
    mDurationText = numberText(mStepperValue);
    // Out-of-range fields take a number's text: GCC 12 at -O3 falsely warns (-Wrestrict) on
    // assigning a one-letter literal here.
    if (intValue(mHoursText) > 12) {
        mHoursText = numberText(12);
    }
    if (intValue(mHoursText) <= 0) {
        mHoursText = numberText(1);
    }
    if (intValue(mMinsText) > 59) {
        mMinsText = numberText(59);
    }
    if (intValue(mMinsText) < 0) {
        mMinsText = numberText(0);
    }
    setNeedsDisplay();
#endif
    tellTarget();
}

void SRTimeView::selectAMPM(int tag) {
    mAMPMTag = tag;
    setNeedsDisplay();
}

void SRTimeView::stepperClicked(int direction) {
    setStepperValue((long long)mStepperValue + direction);
    stepperChanged();
}

void SRTimeView::stepperChanged() {
    mDurationText = numberText(mStepperValue);
    setNeedsDisplay();
    tellTarget();
}

void SRTimeView::setStepperValue(long long minutes) {
    mStepperValue = int(std::clamp<long long>(minutes, mStepperMin, mStepperMax));
}

void SRTimeView::tellTarget() {
    if (mTarget && mAction) {
        mAction(*this);
    }
}

void SRTimeView::setNeedsDisplay() {
    if (mRedisplay) {
        mRedisplay();
    }
}
