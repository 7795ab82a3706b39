#pragma once
// One application item of the editor's application pop-ups: its title, the identifier it
// stands for (its represented object) and the application's path (whose icon it shows).

#include <string>

struct SRApplicationMenuItem {
    std::string title;
    std::string identifier;
    std::string appPath;

    bool operator==(const SRApplicationMenuItem&) const = default;
};
