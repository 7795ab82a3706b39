#pragma once
// One message of the controller window's status display: its text, its creation attributes
// (font and foreground colour, never changed), the working attributes the status indicator
// fades, and four pause-and-rate records telling how long it rests and how fast it moves or
// fades. A group is an ordered list of messages shared by the status controller and the
// indicator. Main thread.

#include "AppKit/AttributedString.h"
#include "AppKit/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Start pause (carried, unused), end pause (seconds of rest after arriving) and rate (points
// per second for movements, a factor per animation step for fades).
struct SRScrollSpecs {
    float mStartPause = 0;
    float mEndPause = 0;
    float mRate = 0;
    bool operator==(const SRScrollSpecs&) const = default;
};

SRScrollSpecs SRMakeScrollSpecs(float startPause, float endPause, float rate);

// A font and an optional foreground colour; a message without a colour never fades.
struct SRTextAttributes {
    AppKit::Font font = AppKit::Font::system(11);
    std::optional<AppKit::Color> color;
    bool operator==(const SRTextAttributes&) const = default;
};

class SRMessageSpecs {
public:
    SRMessageSpecs(const std::string* text, std::shared_ptr<const SRTextAttributes> attributes,
                   SRScrollSpecs horizontal, SRScrollSpecs vertical, SRScrollSpecs fadeUp,
                   SRScrollSpecs fadeDown);
    static std::shared_ptr<SRMessageSpecs>
    messageSpecsWithString(const std::string& text, std::shared_ptr<const SRTextAttributes> attr,
                           SRScrollSpecs horizontal, SRScrollSpecs vertical, SRScrollSpecs fadeUp,
                           SRScrollSpecs fadeDown);

    // A copy of the text.
    std::string message() const { return message_; }
    void setMessage(const std::string& text) { message_ = text; }
    // The working attributes themselves; callers edit them in place.
    const std::shared_ptr<SRTextAttributes>& attributes() const { return attributes_; }
    void setAttributes(std::shared_ptr<SRTextAttributes> attributes);
    // The working attributes become a fresh copy of the creation attributes.
    void reset();
    // Width and height of the text laid out in one line with the working attributes; measured
    // again only when the text or the font changed.
    AppKit::Size size() const;
    // The text with the working attributes, as it is drawn.
    AppKit::AttributedString attributedString() const;

    SRScrollSpecs horizontalProperties() const { return horSpecs_; }
    SRScrollSpecs verticalProperties() const { return vertSpecs_; }
    SRScrollSpecs fadeUpProperties() const { return fadeUpSpecs_; }
    SRScrollSpecs fadeDownProperties() const { return fadeDownSpecs_; }

private:
    std::string message_;
    std::shared_ptr<const SRTextAttributes> attributesOriginal_;
    std::shared_ptr<SRTextAttributes> attributes_;
    SRScrollSpecs horSpecs_;
    SRScrollSpecs vertSpecs_;
    SRScrollSpecs fadeUpSpecs_;
    SRScrollSpecs fadeDownSpecs_;
    // The last measurement and what it measured.
    struct Measured {
        std::string text;
        AppKit::Font font;
        AppKit::Size size;
    };
    mutable std::optional<Measured> measured_;
};

using SRMessageGroup = std::vector<std::shared_ptr<SRMessageSpecs>>;

// Sets the alpha of the working foreground colour, when there is one.
void SRSetMessageAlpha(SRMessageSpecs& message, float alpha);
// Diagnostic listing of a group to the console: its reference count, then each message's
// index, reference count and text.
void SRDumpGroup(const std::shared_ptr<SRMessageGroup>& group);
