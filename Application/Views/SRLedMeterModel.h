#pragma once
// The state of an LED level meter: the highest level set since the last drawing, the peak LED
// that stays lit after the level has dropped, and its fade (one step every 0.15 s, about 1.8 s
// from a fresh peak to none). Plain logic; SRMeter draws it. Main thread.

#include <optional>
#include <vector>

class SRLedMeterModel {
public:
    enum class Led { BelowMark, Lit, Dim, RedLit, RedDim };
    struct Slot {
        Led led;
        // The lit image over the LED at that opacity (the fading peak).
        std::optional<float> peakOverlay;
        bool peakRed = false;
    };
    // LEDs above this index are red, whatever the count.
    static constexpr unsigned kLastNormalLed = 12;

    void setMinValue(float value) { minValue_ = value; }
    void setMaxValue(double value) { maxValue_ = float(value); }
    void setLowLevel(float value) { lowValue_ = value; }
    unsigned numTicks() const { return numTicks_; }
    void setNumTicks(unsigned count) { numTicks_ = count; }
    // Raises the held level; answers whether the meter must redraw.
    bool setLevel(float level);
    float heldLevel() const { return value_; }
    void resetMaxTick() { maxTick_ = 0; }
    unsigned maxTick() const { return maxTick_; }
    float maxAlpha() const { return maxAlpha_; }

    // What a drawing of width points shows (left edge 0), moving the peak as LEDs light; the
    // held level goes back to 0. hasRedImage says whether the red lit image is loaded.
    std::vector<Slot> draw(float width, bool hasRedImage = true);
    // One step of the peak fade.
    void dropTick();

private:
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    float lowValue_ = 0.0f;
    float value_ = 0.0f;
    unsigned maxTick_ = 0;
    unsigned numTicks_ = 15;
    float maxAlpha_ = 0.0f;
};
