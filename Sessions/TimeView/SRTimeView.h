#pragma once
// The time-entry view's logic: a time of day (hours, minutes, AM or PM) or a duration in
// whole minutes, with what each of its fields shows, and the target told whenever the entry
// changes. A thin Qt view (SRTimeViewWidget) shows it and reports the user's edits back.
//
// Built twice from the same sources. The application's build clamps what is typed (hours to
// 1-12, minutes to 0-59, the duration to the stepper's range) and checks its input; the
// workflow action's build (SONAREL_TIMEVIEW_ACTION_BUILD) listens to the duration field alone,
// clamps nothing, and gives a time of day already past as that time tomorrow. Main thread.

#include "Foundation/Date.h"

#include <functional>
#include <optional>
#include <string>

#ifndef SONAREL_TIMEVIEW_ACTION_BUILD
#define SONAREL_TIMEVIEW_ACTION_BUILD 0
#endif

class SRTimeView {
public:
    enum class Field { Hours, Minutes, Duration };
    using Action = std::function<void(SRTimeView& sender)>;

    // The largest duration the stepper holds, in minutes (one week).
    static constexpr int kMaxDurationMinutes = 7 * 24 * 60;

    // Shows the duration entry, the current time and a duration of 10 seconds (0 minutes in
    // the field; the stepper holds its minimum).
    SRTimeView();

    // The change notification: action is called with the view while a target is set. The
    // target is not owned; clear it before it goes away.
    void setTarget(const void* target) { mTarget = target; }
    void setAction(Action action) { mAction = std::move(action); }

    // Shows the date's hour on the 12-hour clock ("%I"), its minute ("%M") and AM or PM.
    void setDate(Foundation::Date date);
    // Today at the entered time, in the local time zone; nothing when the fields do not make
    // a time. The application's build may give a time before now (its caller decides what
    // that means); the action's build gives that time tomorrow instead.
    std::optional<Foundation::Date> date() const;

    // Shows seconds / 60, truncated toward zero, in the stepper (which keeps it within its
    // range) and the same number in the duration field.
    void setDuration(double seconds);
    // The stepper's minutes times 60.
    double duration() const { return mStepperValue * 60.0; }

#if !SONAREL_TIMEVIEW_ACTION_BUILD
    // The stepper's minimum in minutes; a value below it is raised to it.
    void setMinStepperValue(unsigned minutes);
    // Whether the hours field holds 1 to 12 and the minutes field 0 to 59, and together they
    // make a time.
    bool inputIsValid() const;
#endif

    void showTimeView();
    void showDurationView();
    bool isShowingTimeView() const {
        return mMode;
    }

    // What the controls show.
    const std::string& hoursText() const {
        return mHoursText;
    }
    const std::string& minutesText() const {
        return mMinsText;
    }
    const std::string& durationText() const {
        return mDurationText;
    }
    int amPmTag() const {
        return mAMPMTag;
    } // 0 AM, 1 PM
    int stepperValue() const {
        return mStepperValue;
    }
    int stepperMinimum() const {
        return mStepperMin;
    }
    int stepperMaximum() const {
        return mStepperMax;
    }

    // The user's edits, as the controls report them: the text of a field changed, an AM/PM
    // cell was chosen, the stepper was clicked up (+1) or down (-1).
    void textDidChange(Field field, const std::string& text);
    void selectAMPM(int tag);
    void stepperClicked(int direction);

    // Called whenever what the controls show may have changed (the view redraws then).
    void setRedisplayHandler(std::function<void()> handler) {
        mRedisplay = std::move(handler);
    }

    // The integer value of a field's text: leading blanks and a sign, then the digits up to
    // the first other character; 0 when there are none; clamped to the range of int.
    static int intValue(const std::string& text);

private:
    void controlTextDidChange();
    void stepperChanged();
    void setStepperValue(long long minutes);
    void tellTarget();
    void setNeedsDisplay();

    std::string mHoursText;
    std::string mMinsText;
    int mAMPMTag = 0;
    std::string mDurationText;
    int mStepperValue = 0;
    int mStepperMin = 0;
    int mStepperMax = kMaxDurationMinutes;
    bool mMode = false;
    const void* mTarget = nullptr;
    Action mAction;
    std::function<void()> mRedisplay;
};
