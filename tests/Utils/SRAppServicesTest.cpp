// What is logged before the application's services exist reaches them once they are installed.
#include "Utils/SRAppServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class EarlyServices : public SRAppServices {
public:
    void logError(const std::string& title, const std::string& message) override {
        std::lock_guard lock(mutex);
        entries.push_back("now error " + title + "|" + message);
    }
    void showLog() override {}
    void takeEarlyEntry(const SREarlyLogEntry& entry) override {
        std::lock_guard lock(mutex);
        taken.push_back(entry);
    }
    std::mutex mutex;
    std::vector<std::string> entries;
    std::vector<SREarlyLogEntry> taken;
};

using Kind = SREarlyLogEntry::Kind;

TEST(EarlyLog, EntriesLoggedBeforeInstallingArriveInOrderWithTheirTimes) {
    SRAppServices::keepEarlyEntries();
    const Foundation::Date before = Foundation::Date::now();
    SRAppServices::shared().logError("Unable to Create Directory", "/home/u/tmp");
    SRAppServices::shared().logWarning("Warned", "w");
    SRAppServices::shared().logMessage("Noted", "m");
    SRAppServices::shared().addRecordingToHistory("/home/u/Desktop/a.aiff");
    const Foundation::Date after = Foundation::Date::now();

    EarlyServices services;
    SRAppServices::setShared(&services);
    SRAppServices::shared().logError("Later", "x");
    SRAppServices::setShared(nullptr);

    ASSERT_EQ(services.taken.size(), 4u);
    const Kind kinds[] = {Kind::Error, Kind::Warning, Kind::Message, Kind::History};
    const char* titles[] = {"Unable to Create Directory", "Warned", "Noted",
                            "/home/u/Desktop/a.aiff"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(services.taken[i].kind, kinds[i]) << i;
        EXPECT_EQ(services.taken[i].title, titles[i]) << i;
        EXPECT_GE(services.taken[i].date, before) << i;
        EXPECT_LE(services.taken[i].date, after) << i;
        if (i > 0) {
            EXPECT_GE(services.taken[i].date, services.taken[i - 1].date) << i;
        }
    }
    EXPECT_EQ(services.taken[0].message, "/home/u/tmp");
    EXPECT_EQ(services.entries, std::vector<std::string>{"now error Later|x"});
}

TEST(EarlyLog, KeepingEndsWithTheFirstInstalledServices) {
    SRAppServices::keepEarlyEntries();
    SRAppServices::shared().logError("First", "1");
    EarlyServices first;
    SRAppServices::setShared(&first);
    SRAppServices::setShared(nullptr);
    SRAppServices::shared().logError("Console only", "2"); // not kept: keeping has ended
    EarlyServices second;
    SRAppServices::setShared(&second);
    SRAppServices::setShared(nullptr);
    EXPECT_EQ(first.taken.size(), 1u);
    EXPECT_TRUE(second.taken.empty());
}

TEST(EarlyLog, OnlyTheNewestEntriesAreKeptBeyondTheBound) {
    SRAppServices::keepEarlyEntries();
    const std::size_t logged = SRAppServices::kMaxEarlyEntries + 5;
    for (std::size_t i = 0; i < logged; ++i) {
        SRAppServices::shared().logError("Entry", std::to_string(i));
    }
    EarlyServices services;
    SRAppServices::setShared(&services);
    SRAppServices::setShared(nullptr);
    ASSERT_EQ(services.taken.size(), SRAppServices::kMaxEarlyEntries);
    EXPECT_EQ(services.taken.front().message, "5");
    EXPECT_EQ(services.taken.back().message, std::to_string(logged - 1));
}

// Entries of other threads while the services are installed are neither lost nor doubled.
TEST(EarlyLog, EntriesOfAnotherThreadDuringInstallingAreNotLost) {
    SRAppServices::keepEarlyEntries();
    EarlyServices services;
    constexpr int kEntries = 2000;
    std::thread writer([] {
        for (int i = 0; i < kEntries; ++i) {
            SRAppServices::shared().logError("T", std::to_string(i));
        }
    });
    SRAppServices::setShared(&services);
    writer.join();
    SRAppServices::setShared(nullptr);
    // Kept ones beyond the bound may have been dropped; every later one arrived, once.
    std::vector<int> seen;
    for (const auto& e : services.taken) {
        seen.push_back(std::stoi(e.message));
    }
    for (const auto& e : services.entries) {
        seen.push_back(std::stoi(e.substr(e.find('|') + 1)));
    }
    ASSERT_FALSE(seen.empty());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.back(), kEntries - 1);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[i - 1] + 1) << i;
    }
}

} // namespace
