#pragma once
// A playlist source for the save panels' tests: answers a fixed list (or none) and records the
// sources it was asked for.

#include "Application/Dialogs/SRPlaylistSource.h"

class FakePlaylistSource : public SRPlaylistSource {
public:
    FakePlaylistSource(std::vector<std::string>* asked,
                       std::optional<std::vector<std::string>> names)
        : asked_(asked), names_(std::move(names)) {}
    std::optional<std::vector<std::string>> playlists(const std::string& source) override {
        asked_->push_back(source);
        return names_;
    }

private:
    std::vector<std::string>* asked_;
    std::optional<std::vector<std::string>> names_;
};
