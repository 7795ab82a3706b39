#pragma once
// What the status display shows and how it moves: a group of messages as a cycle of two lines
// that rest, fade up, scroll sideways when too wide and scroll up for the next message; as a
// progress bar; or justified (line one at the left, line two at the right). Coordinates are
// the display's own (y up, origin bottom-left, points). The host runs the 0.07 s step timer,
// redraws and tells the time, so tests drive the cycle with a clock of their own. Main thread.

#include "AppKit/Geometry.h"
#include "SRMessageSpecs.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SRStatusCycleHost {
public:
    virtual ~SRStatusCycleHost() = default;
    // Starts the repeating step timer, stopping the one before.
    virtual void startTimer() = 0;
    // Stops and drops the step timer, if any.
    virtual void stopTimer() = 0;
    virtual void redraw() = 0;
    // Seconds on any fixed origin.
    virtual double now() const = 0;
    // The steps would change nothing on screen for this long (infinity: until the cycle is
    // changed from outside); the host may leave them out and call wake() when the time is up.
    // rest(0) ends a rest early: the cycle was changed.
    virtual void rest(double seconds) { (void)seconds; }
};

class SRStatusCycle {
public:
    enum Mode : unsigned {
        kModeOff = 0,
        kModeStatic = 252,
        kModeCycling = 253,
        kModeAdvance = 254,
        kModeProgressBar = 255,
        kModeJustified = 256,
    };
    enum Code : unsigned {
        kNone = 0,
        kDirectionUp = 257,
        kDirectionDown = 258,
        kDirectionLeft = 259,
        kDirectionRight = 260,
        kFadeUp = 260,
        kFadeDown = 261,
    };
    static constexpr double kStepInterval = 0.07;
    // Where a resting line's bottom is: one point below the view.
    static constexpr float kBaseline = -1.0f;
    // The least distance of a resting line from the left edge, and so from the right one.
    static constexpr float kLeftMargin = 3.0f;

    using Measure = std::function<AppKit::Size(const SRMessageSpecs&)>;

    // measure lays a message out (its own size() when none is given).
    SRStatusCycle(SRStatusCycleHost& host, AppKit::Size bounds, Measure measure = {});

    void setBounds(AppKit::Size bounds) {
        bounds_ = bounds;
        endRest();
    }
    AppKit::Size bounds() const { return bounds_; }

    void reset();
    void setGroup(std::shared_ptr<SRMessageGroup> group);
    const std::shared_ptr<SRMessageGroup>& getGroup() const { return group_; }
    void setAnimate(bool animate, unsigned index, unsigned direction, unsigned fade);
    // The same; the starting position is not used.
    void setAnimate(bool animate, unsigned index, unsigned direction, unsigned fade,
                    AppKit::Point startingPos) {
        (void)startingPos;
        setAnimate(animate, index, direction, fade);
    }
    void forceUpdate() { host_.redraw(); }
    void update();
    void cycleMessage();
    void recenter();
    void showJustifiedWithGroup(std::shared_ptr<SRMessageGroup> group);
    void setShowProgressBar(bool show) {
        mode_ = show ? kModeProgressBar : kModeOff;
        endRest();
    }
    void setProgress(float progress);
    float progress() const { return percent_; }
    void setAnimationEnabled(bool enabled);
    bool animationEnabled() const { return animationEnabled_; }
    void pauseAnimation(float seconds);
    void pauseMovement(float seconds);
    void pauseFade(float seconds);
    void setPrevDate(double when) { prevDate_ = when; }
    void addGroup(std::shared_ptr<SRMessageGroup> group, const std::string& key);
    void setMessageGroup(const std::string& key);
    void setLineOnePos(AppKit::Point point) {
        lineOnePos_ = point;
        endRest();
    }

    // One step of the timer.
    void animate();
    // How long from now the steps would change nothing on screen: while a pause runs with the
    // fade done, or for good when nothing moves or fades at all.
    double quietFor() const;
    // The host's rest is over: the pauses have run down by the time that went by.
    void wake();
    bool animateMovement(double elapsed);
    bool animateFade(double elapsed);
    void animateNextState();

    // What a redraw draws of the texts: the messages and where (none in progress-bar mode).
    // Makes the texts opaque when animation is off and, when justified, places the lines
    // against the edges, rightEdge being the right edge of the area redrawn.
    struct Line {
        std::shared_ptr<SRMessageSpecs> message;
        AppKit::Point position;
    };
    std::vector<Line> linesToDraw(float rightEdge);
    // The progress bar's frame; the bar is the same with its width times the progress.
    AppKit::Rect progressFrame() const;

    unsigned mode() const { return mode_; }
    unsigned direction() const { return direction_; }
    unsigned fadeMode() const { return fadeMode_; }
    unsigned currentIndex() const { return curMessagePos_; }
    AppKit::Point lineOnePos() const { return lineOnePos_; }
    AppKit::Point lineTwoPos() const { return lineTwoPos_; }
    float movementPauseLeft() const { return movementPauseLeft_; }
    float fadePauseLeft() const { return fadePauseLeft_; }
    SRMessageSpecs* current() const;
    SRMessageSpecs* following() const;

private:
    unsigned nextIndex(unsigned index) const;
    // Whether a fade step would leave the current message's colour as it is.
    bool fadeSettled() const;
    void endRest();
    float widthOf(const SRMessageSpecs& message) const;

    SRStatusCycleHost& host_;
    AppKit::Size bounds_;
    Measure measure_;
    std::map<std::string, std::shared_ptr<SRMessageGroup>> modeGroups_;
    std::shared_ptr<SRMessageGroup> group_;
    unsigned curMessagePos_ = 0;
    float percent_ = 0;
    float movementPauseLeft_ = 0;
    float fadePauseLeft_ = 0;
    unsigned mode_ = kModeOff;
    unsigned direction_ = kNone;
    unsigned fadeMode_ = kNone;
    bool animationEnabled_ = false;
    bool alreadyVertPause_ = false;
    bool resting_ = false;
    double prevDate_ = 0;
    AppKit::Point lineOnePos_;
    AppKit::Point lineTwoPos_;
};
