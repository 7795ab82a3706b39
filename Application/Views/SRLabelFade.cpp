#include "SRLabelFade.h"

#include <algorithm>

void SRLabelFade::reset() {
    phase_ = Phase::Idle;
    opacity_ = kStartOpacity;
}

void SRLabelFade::start() {
    phase_ = Phase::Brightening;
    opacity_ = kStartOpacity;
}

SRLabelFade::Phase SRLabelFade::step() {
    if (phase_ == Phase::Brightening) {
        if (opacity_ < 1.0f) {
            opacity_ *= 1.125f;
        } else {
            opacity_ = 0.99f;
            phase_ = Phase::Fading;
        }
    } else if (phase_ == Phase::Fading) {
        if (opacity_ > 0) {
            opacity_ -= 1.0f - opacity_;
        } else {
            phase_ = Phase::Finished;
        }
    }
    return phase_;
}

float SRLabelFade::opacity() const {
    return std::clamp(opacity_, 0.0f, 1.0f);
}
