#include "SRErrorLogModel.h"

#include "Foundation/Calendar.h"

bool SRErrorLogModel::append(const std::string& title, const std::string& message,
                             std::shared_ptr<AppKit::Image> image, Foundation::Date now,
                             std::optional<Foundation::Date> loggedAt) {
    mErrorTitles.push_back(title);
    mErrorMessages.push_back(stampedMessage(message, loggedAt.value_or(now)));
    mErrorImages.push_back(std::move(image));
    if (mErrorTitles.size() > kMaxEntries) {
        std::size_t excess = mErrorTitles.size() - kMaxEntries;
        mErrorTitles.erase(mErrorTitles.begin(), mErrorTitles.begin() + long(excess));
        mErrorMessages.erase(mErrorMessages.begin(), mErrorMessages.begin() + long(excess));
        mErrorImages.erase(mErrorImages.begin(), mErrorImages.begin() + long(excess));
    }
    // A clock set back (or a virtual one) must not silence the log for good.
    bool raise = !mLastRaise || now.timeIntervalSince(*mLastRaise) >= kSecondsBetweenRaises ||
                 now < *mLastRaise;
    if (raise) {
        mLastRaise = now;
    }
    return raise;
}

void SRErrorLogModel::clear() {
    mErrorImages.clear();
    mErrorTitles.clear();
    mErrorMessages.clear();
}

std::string SRErrorLogModel::stampedMessage(const std::string& message, Foundation::Date date) {
    return message + " - " + Foundation::Calendar::format(date, "%Y-%m-%d %H:%M:%S %z");
}
