#pragma once
// The application object on the offscreen platform with a virtual clock as the process clock,
// and a way to let the main run loop's timers fire as time passes.

#include "tests/platform/AppKit/AppKitTestSupport.h"

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

class ViewsFixture : public testing::Test, protected AppFixtureBase {
protected:
    ViewsFixture() { Foundation::setProcessClock(clock); }
    ~ViewsFixture() override { Foundation::setProcessClock(nullptr); }

    // Moves the clock on in steps, serving the main loop's due timers in mode after each.
    void runFor(double seconds, double step = 0.01,
                Foundation::RunLoopMode mode = Foundation::RunLoopMode::Default) {
        for (double done = 0; done < seconds - 1e-9; done += step) {
            clock->advance(step);
            Foundation::RunLoop::main().runMode(mode, Foundation::Date::now());
        }
    }

    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(1000.0);
};

// Readable names of table rows in test output.
struct NamedCase {
    const char* name;
};
inline void PrintTo(const NamedCase& c, std::ostream* os) {
    *os << c.name;
}
#define SR_CASE_NAMES [](const auto& info) { return std::string(info.param.name); }
