#pragma once
// The entries of the error log, oldest first, as three parallel lists (icon, title, message
// stamped with the date and time of logging). The log is bounded: beyond kMaxEntries the oldest
// entries go. It also decides when a new entry may bring the window forward as key window:
// at most once a second, so a burst of entries does not keep taking the keyboard from the
// user. Plain data; main thread.

#include "AppKit/Image.h"
#include "Foundation/Date.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SRErrorLogModel {
public:
    static constexpr std::size_t kMaxEntries = 1000;
    static constexpr double kSecondsBetweenRaises = 1.0;

    // Appends an entry logged at loggedAt (by default now); answers whether the window may come
    // forward as key now.
    bool append(const std::string& title, const std::string& message,
                std::shared_ptr<AppKit::Image> image, Foundation::Date now,
                std::optional<Foundation::Date> loggedAt = std::nullopt);
    void clear();

    std::size_t count() const { return mErrorTitles.size(); }
    const std::string& title(std::size_t index) const { return mErrorTitles.at(index); }
    const std::string& message(std::size_t index) const { return mErrorMessages.at(index); }
    const std::shared_ptr<AppKit::Image>& image(std::size_t index) const {
        return mErrorImages.at(index);
    }

    // message + " - " + the local date and time ("2026-12-19 01:02:03 +0100").
    static std::string stampedMessage(const std::string& message, Foundation::Date date);

private:
    std::vector<std::shared_ptr<AppKit::Image>> mErrorImages;
    std::vector<std::string> mErrorTitles;
    std::vector<std::string> mErrorMessages;
    std::optional<Foundation::Date> mLastRaise;
};
