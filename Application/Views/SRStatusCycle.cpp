#include "SRStatusCycle.h"

#include <algorithm>
#include <limits>

namespace {

constexpr float kJustifiedInset = 15.0f;
// Quiet spells shorter than this are stepped through.
constexpr double kShortestRest = 2 * SRStatusCycle::kStepInterval;

} // namespace

SRStatusCycle::SRStatusCycle(SRStatusCycleHost& host, AppKit::Size bounds, Measure measure)
    : host_(host), bounds_(bounds), measure_(std::move(measure)) {}

float SRStatusCycle::widthOf(const SRMessageSpecs& message) const {
    return measure_ ? measure_(message).width : message.size().width;
}

SRMessageSpecs* SRStatusCycle::current() const {
    if (!group_ || group_->empty()) {
        return nullptr;
    }
    return (*group_)[std::min<std::size_t>(curMessagePos_, group_->size() - 1)].get();
}

SRMessageSpecs* SRStatusCycle::following() const {
    if (!group_ || group_->empty()) {
        return nullptr;
    }
    return (*group_)[nextIndex(curMessagePos_)].get();
}

unsigned SRStatusCycle::nextIndex(unsigned index) const {
    if (!group_ || group_->empty()) {
        return 0;
    }
    return index + 1 >= group_->size() ? 0 : index + 1;
}

void SRStatusCycle::reset() {
    endRest();
    percent_ = 0;
    lineOnePos_ = AppKit::Point{bounds_.width * 0.5f, 0};
    lineTwoPos_ = AppKit::Point{bounds_.width * 2.0f, 0};
    curMessagePos_ = 0;
    movementPauseLeft_ = 0;
    fadePauseLeft_ = 0;
    mode_ = kModeStatic;
}

void SRStatusCycle::setGroup(std::shared_ptr<SRMessageGroup> group) {
    reset();
    group_ = std::move(group);
}

void SRStatusCycle::setAnimate(bool animate, unsigned index, unsigned direction, unsigned fade) {
    endRest();
    direction_ = direction;
    fadeMode_ = fade;
    curMessagePos_ = (group_ && !group_->empty()) ? index % group_->size() : index;
    alreadyVertPause_ = false;
    prevDate_ = host_.now();
    if (SRMessageSpecs* one = current()) {
        one->reset();
        float w = widthOf(*one);
        lineOnePos_ = AppKit::Point{bounds_.width * 0.5f - w * 0.5f, kBaseline};
        SRMessageSpecs* two = following();
        two->reset();
        float w2 = widthOf(*two);
        lineTwoPos_ = AppKit::Point{bounds_.width * 0.5f - w2 * 0.5f, -2.0f - bounds_.height};
        lineOnePos_.x = std::max(lineOnePos_.x, kLeftMargin);
        lineTwoPos_.x = std::max(lineTwoPos_.x, kLeftMargin);
    }
    if (animate && animationEnabled_) {
        mode_ = kModeCycling;
        fadeMode_ = kFadeUp;
        host_.startTimer();
    } else {
        host_.stopTimer();
        mode_ = kModeStatic;
    }
}

void SRStatusCycle::update() {
    if (mode_ == kModeProgressBar || mode_ == kModeJustified) {
        return;
    }
    curMessagePos_ = 0;
    std::shared_ptr<SRTextAttributes> copy;
    if (SRMessageSpecs* first = current()) {
        copy = std::make_shared<SRTextAttributes>(*first->attributes());
    }
    setAnimate(true, 0, kDirectionUp, kFadeUp);
    if (SRMessageSpecs* first = current()) {
        if (copy->color) {
            copy->color->alpha = 1.0f;
        }
        first->setAttributes(copy);
    }
    pauseAnimation(1.0f);
    lineOnePos_.y = kBaseline;
    host_.redraw();
}

void SRStatusCycle::cycleMessage() {
    if (mode_ == kModeProgressBar) {
        return;
    }
    setAnimate(true, nextIndex(curMessagePos_), kDirectionUp, kFadeUp);
    if (SRMessageSpecs* one = current()) {
        SRSetMessageAlpha(*one, 1.0f);
    }
    pauseAnimation(1.0f);
    lineOnePos_.y = kBaseline;
    host_.redraw();
}

void SRStatusCycle::recenter() {
    endRest();
    SRMessageSpecs* one = current();
    if (one == nullptr) {
        return;
    }
    float x = bounds_.width * 0.5f - widthOf(*one) * 0.5f;
    if (x >= kLeftMargin) {
        lineOnePos_.x = x;
    }
}

void SRStatusCycle::showJustifiedWithGroup(std::shared_ptr<SRMessageGroup> group) {
    setGroup(std::move(group));
    setAnimate(false, 0, kNone, kNone);
    curMessagePos_ = 0;
    mode_ = kModeJustified;
    if (SRMessageSpecs* first = current()) {
        first->reset();
    }
}

void SRStatusCycle::setProgress(float progress) {
    percent_ = progress;
    host_.redraw();
}

void SRStatusCycle::setAnimationEnabled(bool enabled) {
    if (enabled == animationEnabled_) {
        return;
    }
    animationEnabled_ = enabled;
    if (enabled) {
        host_.startTimer();
    } else {
        host_.stopTimer();
    }
    update();
}

void SRStatusCycle::pauseAnimation(float seconds) {
    pauseMovement(seconds);
    pauseFade(seconds);
}

void SRStatusCycle::pauseMovement(float seconds) {
    movementPauseLeft_ = std::max(movementPauseLeft_, seconds);
}

void SRStatusCycle::pauseFade(float seconds) {
    fadePauseLeft_ = std::max(fadePauseLeft_, seconds);
}

void SRStatusCycle::addGroup(std::shared_ptr<SRMessageGroup> group, const std::string& key) {
    modeGroups_[key] = std::move(group);
}

void SRStatusCycle::setMessageGroup(const std::string& key) {
    auto found = modeGroups_.find(key);
    group_ = found == modeGroups_.end() ? nullptr : found->second;
    setAnimate(false, 0, kNone, kNone);
    if (!group_) {
        host_.stopTimer();
    }
}

void SRStatusCycle::animate() {
    double now = host_.now();
    double elapsed = now - prevDate_;
    prevDate_ = now;
    bool moved = animateMovement(elapsed);
    bool faded = !moved && animateFade(elapsed);
    if (moved || faded) {
        host_.redraw();
    }
    animateNextState();
    const double quiet = quietFor();
    if (quiet >= kShortestRest) {
        resting_ = true;
        host_.rest(quiet);
    }
}

bool SRStatusCycle::fadeSettled() const {
    const SRMessageSpecs* one = current();
    if (one == nullptr || !one->attributes()->color) {
        return true;
    }
    const float a = one->attributes()->color->alpha;
    if (fadeMode_ == kFadeUp) {
        return a >= 1.0f || a <= 0.0f;
    }
    if (fadeMode_ == kFadeDown) {
        return a <= 0.0f;
    }
    return true;
}

double SRStatusCycle::quietFor() const {
    constexpr double untilChanged = std::numeric_limits<double>::infinity();
    const bool moves =
        mode_ == kModeAdvance || (mode_ != kModeProgressBar && current() != nullptr &&
                                  direction_ >= kDirectionUp && direction_ <= kDirectionRight);
    const double still = moves ? std::max(0.0, double(movementPauseLeft_)) : untilChanged;
    // The fade acts only in steps where nothing moved; while the lines rest it runs down its
    // own pause, then fades until the colour stops changing.
    const double unfaded = fadeSettled() ? untilChanged : std::max(0.0, double(fadePauseLeft_));
    return std::min(still, unfaded);
}

void SRStatusCycle::wake() {
    resting_ = false;
    const double now = host_.now();
    const float elapsed = float(now - prevDate_);
    prevDate_ = now;
    movementPauseLeft_ = std::max(0.0f, movementPauseLeft_ - elapsed);
    fadePauseLeft_ = std::max(0.0f, fadePauseLeft_ - elapsed);
}

void SRStatusCycle::endRest() {
    if (resting_) {
        wake();
        host_.rest(0);
    }
}

bool SRStatusCycle::animateMovement(double elapsed) {
    movementPauseLeft_ -= float(elapsed);
    if (movementPauseLeft_ > 0) {
        return false;
    }
    movementPauseLeft_ = 0;
    if (mode_ == kModeAdvance) {
        setAnimate(true, nextIndex(curMessagePos_), kDirectionUp, kFadeUp);
    }
    if (mode_ == kModeProgressBar) {
        return true;
    }
    SRMessageSpecs* one = current();
    if (one == nullptr) {
        return true;
    }
    float vertical = one->verticalProperties().mRate * float(elapsed);
    float horizontal = one->horizontalProperties().mRate * float(elapsed);
    switch (direction_) {
    case kDirectionUp:
        lineOnePos_.y += vertical;
        lineTwoPos_.y += vertical;
        break;
    case kDirectionDown:
        lineOnePos_.y -= vertical;
        lineTwoPos_.y -= vertical;
        break;
    case kDirectionLeft:
        lineOnePos_.x -= horizontal;
        break;
    case kDirectionRight:
        lineOnePos_.x += horizontal;
        break;
    default:
        break;
    }
    return true;
}

bool SRStatusCycle::animateFade(double elapsed) {
    fadePauseLeft_ -= float(elapsed);
    if (fadePauseLeft_ > 0) {
        return false;
    }
    fadePauseLeft_ = 0;
    SRMessageSpecs* one = current();
    if (one == nullptr || !one->attributes()->color) {
        return true;
    }
    float a = one->attributes()->color->alpha;
    if (fadeMode_ == kFadeUp) {
        a *= 1.0f + one->fadeUpProperties().mRate;
    } else if (fadeMode_ == kFadeDown) {
        if (a == 1.0f) {
            a = 0.99f;
        }
        a -= (1.0f - a) * one->fadeDownProperties().mRate;
    }
    SRSetMessageAlpha(*one, std::clamp(a, 0.0f, 1.0f));
    return true;
}

void SRStatusCycle::animateNextState() {
    SRMessageSpecs* one = current();
    if (mode_ != kModeCycling || one == nullptr) {
        return;
    }
    float w = widthOf(*one);
    if (direction_ == kDirectionUp) {
        if (lineOnePos_.y >= kBaseline && !alreadyVertPause_) {
            pauseMovement(one->verticalProperties().mEndPause);
            alreadyVertPause_ = true;
            if (bounds_.width < w) {
                direction_ = kDirectionLeft;
            }
        } else if (alreadyVertPause_ && lineOnePos_.y > bounds_.height) {
            fadeMode_ = kFadeDown;
            mode_ = kModeAdvance;
        }
    } else if (direction_ == kDirectionLeft) {
        if (lineOnePos_.x + w < bounds_.width) {
            pauseMovement(one->horizontalProperties().mEndPause);
            direction_ = kDirectionUp;
        }
    }
}

std::vector<SRStatusCycle::Line> SRStatusCycle::linesToDraw(float rightEdge) {
    SRMessageSpecs* one = current();
    if (mode_ == kModeProgressBar || one == nullptr) {
        return {};
    }
    SRMessageSpecs* two = following();
    if (!animationEnabled_) {
        SRSetMessageAlpha(*one, 1.0f);
        SRSetMessageAlpha(*two, 1.0f);
    }
    if (mode_ == kModeJustified) {
        lineOnePos_ = AppKit::Point{kJustifiedInset, kBaseline};
        lineTwoPos_ = AppKit::Point{rightEdge - widthOf(*two) - kJustifiedInset, kBaseline};
    }
    std::size_t first = std::min<std::size_t>(curMessagePos_, group_->size() - 1);
    return {Line{(*group_)[first], lineOnePos_},
            Line{(*group_)[nextIndex(curMessagePos_)], lineTwoPos_}};
}

AppKit::Rect SRStatusCycle::progressFrame() const {
    return AppKit::Rect(6.0f, 4.5f, bounds_.width - 9.5f, bounds_.height - 9.0f);
}
