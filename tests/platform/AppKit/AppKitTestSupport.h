#pragma once
// For tests of windows and the application: a temporary home (HOME, XDG folders, TMPDIR and the
// runtime folder point into it), the application object on the offscreen platform, and ways to
// let Qt's event loop run until something has happened.

#include "AppKit/Application.h"
#include "tests/platform/Foundation/TempHome.h"

#include <QEvent>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QFileDialog;
class QWidget;

// The Foundation tests' temporary home, with a private runtime folder ($XDG_RUNTIME_DIR) too.
class TestHome : public TempHome {
public:
    TestHome();
    ~TestHome();
    // A file of that many bytes (folders made as needed).
    void writeFile(const std::string& name, std::size_t bytes) const;

private:
    std::optional<std::string> savedRuntime_;
};

// Runs Qt's event loop until done() answers true or Qt has nothing more to deliver for a
// while; answers done().
bool spinUntil(const std::function<bool()>& done, int rounds = 200);
// Lets Qt deliver what is queued now.
void spinEvents(int rounds = 5);

// Counts the paint events a widget receives (install it as the widget's event filter).
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// Runs action inside the next modal run, once Qt shows its modal widget.
void whenModal(std::function<void(QWidget* modal)> action);

// Chooses path in a file dialog that is on screen. Qt's selectFile leaves the name field alone
// while that field has the keyboard focus, which a shown dialog gives it as soon as it is active.
void chooseFile(QFileDialog* dialog, const std::string& path);

// Holds a made-up argument vector for as long as the application lives.
struct TestArguments {
    explicit TestArguments(std::vector<std::string> args = {"test"});
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    int argc;
};

// Makes the application object before the test's own members (windows need it).
class AppFixtureBase {
protected:
    AppFixtureBase() { makeApplication(); }
    TestHome home;
    TestArguments arguments;
    std::unique_ptr<AppKit::Application> app;
    // A fresh application object (the one before is gone first).
    void makeApplication() {
        app.reset();
        app = std::make_unique<AppKit::Application>(arguments.argc, arguments.pointers.data());
    }
};
