#include "QtTestApplication.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

QApplication* gApplication = nullptr;

class QtEnvironment : public testing::Environment {
public:
    void TearDown() override {
        delete gApplication;
        gApplication = nullptr;
    }
};

[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QApplication& qtTestApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!gApplication) {
        gApplication = new QApplication(argc, argv);
    }
    return *gApplication;
}
