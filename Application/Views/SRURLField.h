#pragma once
// A label that opens its web address with the user's default handler when clicked; the click
// does nothing else. Main thread.

#include "AppKit/TextField.h"

#include <functional>
#include <optional>
#include <string>

class SRURLField : public AppKit::TextField {
public:
    using Opener = std::function<bool(const std::string& url)>;

    // opener opens an address (the desktop's default handler when none is given).
    explicit SRURLField(const AppKit::Rect& frame, Opener opener = {});

    // The address parsed from text; none when it is no valid absolute address.
    void setLink(const std::string& text);
    void setURL(std::optional<std::string> url) { url_ = std::move(url); }
    const std::optional<std::string>& url() const { return url_; }

    void mouseDown(const AppKit::MouseEvent& event) override;

private:
    std::optional<std::string> url_;
    Opener opener_;
};
