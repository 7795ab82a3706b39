#pragma once
// The panel every new bridge of one kind shows by default: the one the installed factory makes
// (the application installs its windowed panels at start-up), else the windowless one the
// bridge names. Main thread.

#include <functional>
#include <memory>
#include <utility>

template <class Panel> class SRDefaultPanel {
public:
    using Factory = std::function<std::shared_ptr<Panel>()>;

    // An empty factory restores the windowless panels.
    static void set(Factory factory) { installed() = std::move(factory); }
    template <class Windowless> static std::shared_ptr<Panel> make() {
        std::shared_ptr<Panel> panel = installed() ? installed()() : nullptr;
        return panel ? panel : std::make_shared<Windowless>();
    }

private:
    static Factory& installed() {
        static Factory factory;
        return factory;
    }
};
