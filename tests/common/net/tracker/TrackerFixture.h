#pragma once
// The session tests' fixture: a frozen clock the test moves on, a fake tracker on loopback, the
// events the client callback received, and a session logged in on request.

#include "Carbon/Clocks.h"
#include "FakeTracker.h"
#include "core/Runtime.h"
#include "net/Net.h"
#include "net/TrackerInternal.h"
#include "net/TrackerSession.h"
#include "net/TrackerVersion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

// Time stands still until the test moves it; it starts on a whole tick.
class VirtualClock final : public Carbon::ClockSource {
public:
    std::uint64_t monotonicNanoseconds() override { return mNow.load(); }
    std::int64_t utcSeconds() override {
        return 1700000000 + std::int64_t(mNow.load() / 1000000000ull);
    }
    std::int64_t localOffsetSeconds(std::int64_t) override { return 0; }
    void sleepUntil(std::uint64_t deadline) override {
        if (deadline > mNow.load()) {
            mNow.store(deadline);
        }
    }
    void advanceMilliseconds(std::uint64_t ms) { mNow.fetch_add(ms * 1000000ull); }

private:
    std::atomic<std::uint64_t> mNow{1000ull * 1000000000ull};
};

VirtualClock& TestClock();

struct SeenEvents {
    std::vector<std::pair<UInt32, UInt32>> seen; // (transaction, event)
    bool closeOn = false;
    UInt32 closeEvent = 0;
    TrackerSession** owner = nullptr; // cleared when the callback closes the session
    bool cancelOn = false;            // cancels the event's transaction from the callback
    UInt32 cancelEvent = 0;
    UInt32 takeMatchEvent = 0; // takes the newest match from the callback at this event
    int matchesTaken = 0;
    int count(UInt32 event) const {
        int n = 0;
        for (const auto& e : seen) {
            n += e.second == event ? 1 : 0;
        }
        return n;
    }
    static OSStatus Callback(TrackerSession* session, void* userData, UInt32 transaction,
                             UInt32 event) {
        auto* self = static_cast<SeenEvents*>(userData);
        self->seen.emplace_back(transaction, event);
        if (self->cancelOn && event == self->cancelEvent && transaction != 0) {
            Tracker_Cancel(session, transaction);
        }
        NetAddress first;
        NetAddress second;
        if (self->takeMatchEvent != 0 && event == self->takeMatchEvent &&
            Tracker_TakeMatch(session, &first, &second)) {
            ++self->matchesTaken;
        }
        if (self->closeOn && event == self->closeEvent) {
            Tracker_Close(session, true);
            *self->owner = nullptr;
        }
        return 0;
    }
};

class TrackerFixture : public ::testing::Test {
protected:
    explicit TrackerFixture(bool tcp = false) : server(tcp), mTcp(tcp) {}
    void SetUp() override;
    void TearDown() override;

    void Open(const char* kind = "GAME", const char* user = "alice",
              const char* password = "secret");
    // Opens, answers the login and waits for the connected event.
    void Login();
    void Pump(int passes = 1);
    std::string Next(int passes = 400);
    std::vector<std::string> Drain(int passes = 30);
    void AdvanceMs(std::uint64_t ms) { TestClock().advanceMilliseconds(ms); }
    // Moves on one second at a time, collecting what the client sends.
    std::vector<std::string> AdvanceSeconds(int seconds);
    bool WaitFor(const std::function<bool()>& done, int passes = 4000);
    // After a drop: moves the clock on a second at a time, for at most the given seconds, while
    // the session waits to connect again, and never while an attempt is under way (a jump would
    // time it out as a server that does not answer). The request that attempt sends, or empty.
    std::string NextLogin(int seconds = 3601);
    std::string LoginReply() const;

    FakeTracker server;
    SeenEvents events;
    TrackerSession* session = nullptr;

private:
    bool mTcp;
};
