#include "SRModalClicks.h"

#include "AppKit/Application.h"

bool swallowClickWhileModal() {
    AppKit::Application* app = AppKit::Application::shared();
    if (app == nullptr || app->modalWindow() == nullptr) {
        return false;
    }
    app->activateIgnoringOtherApps();
    return true;
}
