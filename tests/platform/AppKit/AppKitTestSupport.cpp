#include "AppKitTestSupport.h"

#include "Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

TestHome::TestHome() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        savedRuntime_ = runtime;
    }
    std::string run = path() + "/run";
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
}

TestHome::~TestHome() {
    if (savedRuntime_) {
        setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

void TestHome::writeFile(const std::string& name, std::size_t bytes) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream out(file(name), std::ios::binary);
    std::string block(bytes, 'x');
    out << block;
}

bool spinUntil(const std::function<bool()>& done, int rounds) {
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

void spinEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

namespace {

// What the pending looks for a modal widget are performed for, so that they can be cancelled.
const int kModalAttempts = 0;

// Looks for the modal widget at every pass of the run loop until it is shown.
struct ModalAttempt {
    std::shared_ptr<std::function<void(QWidget*)>> action;
    void operator()() const {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            (*action)(modal);
            return;
        }
        Foundation::RunLoop::main().performAfterDelay(&kModalAttempts, 0, ModalAttempt{action},
                                                      Foundation::kCommonModes);
    }
};

// A look that no modal widget answered ends with its test: its action holds that test's
// variables, and must not run in the next test's modal.
class ModalAttemptsEndWithTheTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        Foundation::RunLoop::main().cancelPerforms(&kModalAttempts);
    }
};

} // namespace

void whenModal(std::function<void(QWidget* modal)> action) {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ModalAttemptsEndWithTheTest);
        return true;
    }();
    (void)listening;
    ModalAttempt attempt{std::make_shared<std::function<void(QWidget*)>>(std::move(action))};
    Foundation::RunLoop::main().performAfterDelay(&kModalAttempts, 0, attempt,
                                                  Foundation::kCommonModes);
}

void chooseFile(QFileDialog* dialog, const std::string& path) {
    if (QWidget* focus = dialog->focusWidget()) {
        focus->clearFocus();
    }
    dialog->selectFile(QString::fromStdString(path));
}

TestArguments::TestArguments(std::vector<std::string> args) : storage(std::move(args)) {
    for (auto& s : storage) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    argc = int(storage.size());
}
