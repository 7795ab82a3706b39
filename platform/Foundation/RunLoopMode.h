#pragma once
// The modes of the main run loop and sets of them.

namespace Foundation {

enum class RunLoopMode : unsigned { Default = 1, ModalPanel = 2, EventTracking = 4 };

// A set of modes; a timer or a delayed perform is served while the loop runs in one of them.
class ModeSet {
public:
    constexpr ModeSet() = default;
    constexpr ModeSet(RunLoopMode mode) : bits_(unsigned(mode)) {}
    constexpr ModeSet operator|(ModeSet other) const { return ModeSet(bits_ | other.bits_); }
    constexpr bool contains(RunLoopMode mode) const { return (bits_ & unsigned(mode)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const ModeSet&) const = default;

private:
    constexpr explicit ModeSet(unsigned bits) : bits_(bits) {}
    unsigned bits_ = 0;
};

constexpr ModeSet operator|(RunLoopMode a, RunLoopMode b) {
    return ModeSet(a) | ModeSet(b);
}

// The common modes: default, modal panel and event tracking.
inline constexpr ModeSet kCommonModes =
    RunLoopMode::Default | RunLoopMode::ModalPanel | RunLoopMode::EventTracking;

} // namespace Foundation
