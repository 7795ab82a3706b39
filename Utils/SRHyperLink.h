#pragma once
// SRUtils: text linked over its whole length to a URL. Main thread; no state.

#include "Foundation/Value.h"

#include <optional>
#include <string>

namespace SRUtils {

// {"NSLink": the URL text} for a link over some text.
Foundation::Dictionary hyperLinkAttributes(const std::string& url);

// Text with attributes that hold over its whole length.
struct StyledText {
    std::string text;
    Foundation::Dictionary attributes;
};
// The text the HTML shows, linked over its whole length to the URL. None when the HTML holds
// a character that is not ASCII (it is read as ASCII bytes).
std::optional<StyledText> hyperLinkFromHTMLString(const std::string& html, const std::string& url);

} // namespace SRUtils
