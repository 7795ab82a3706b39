#include "Utils/SRHyperLink.h"

#include "Utils/SRHTMLText.h"

#include <algorithm>

namespace SRUtils {

Foundation::Dictionary hyperLinkAttributes(const std::string& url) {
    return Foundation::Dictionary{{"NSLink", url}};
}

std::optional<StyledText> hyperLinkFromHTMLString(const std::string& html, const std::string& url) {
    if (std::any_of(html.begin(), html.end(), [](char c) { return (c & 0x80) != 0; }))
        return std::nullopt;
    return StyledText{textOfHTML(html), hyperLinkAttributes(url)};
}

} // namespace SRUtils
