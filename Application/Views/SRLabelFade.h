#pragma once
// The flash of one source label of the drawer: from half opacity it brightens by 1.125 every
// 0.04 s until it is opaque, then fades every 0.1 s, each step taking the opacity a to
// a - (1 - a), until it is gone. Plain logic; the drawer runs the timers. Main thread.

class SRLabelFade {
public:
    enum class Phase { Idle, Brightening, Fading, Finished };
    static constexpr double kBrightenInterval = 0.04;
    static constexpr double kFadeInterval = 0.1;
    static constexpr float kStartOpacity = 0.5f;

    // Back to idle at half opacity.
    void reset();
    // Starts brightening from half opacity.
    void start();
    // One tick of the running phase; answers the phase after it (Fading right after the
    // switch from brightening, Finished once the label has faded out).
    Phase step();

    Phase phase() const { return phase_; }
    // The opacity to show, from 0 to 1.
    float opacity() const;

private:
    Phase phase_ = Phase::Idle;
    float opacity_ = kStartOpacity;
};
