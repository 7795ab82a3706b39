#pragma once
// The message a second start sends to the running instance: "OPEN" and a NUL, then each file
// path followed by a NUL. Paths are absolute, at most kMaxPathBytes long, at most kMaxPaths of
// them; a message is at most kMaxMessageBytes. Any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AppKit::InstanceMessage {

inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::size_t kMaxPaths = 256;
inline constexpr std::size_t kMaxMessageBytes = 8 + kMaxPaths * (kMaxPathBytes + 1);

// None when a path is empty, relative, too long or holds a NUL, or there are too many.
std::optional<std::string> encode(const std::vector<std::string>& paths);
// The paths of a whole message; none for anything that is not one.
std::optional<std::vector<std::string>> decode(std::string_view message);

} // namespace AppKit::InstanceMessage
