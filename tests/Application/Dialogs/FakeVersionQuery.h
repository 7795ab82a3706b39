#pragma once
// A product-version query for the notice's tests: records the queries and answers what the
// test set, counting how often the answer was asked for.

#include "Application/Dialogs/SRVersionNotice.h"

#include <optional>
#include <string>
#include <vector>

class FakeVersionQuery : public SRVersionQuery {
public:
    struct State {
        bool configured = true;
        std::vector<std::string> requests;
        std::optional<std::string> answer;
        int looks = 0;
    };
    explicit FakeVersionQuery(State& state) : state_(state) {}
    bool transportConfigured() override { return state_.configured; }
    void request(const std::string& product) override { state_.requests.push_back(product); }
    std::optional<std::string> answeredVersion(const std::string&) override {
        ++state_.looks;
        return state_.answer;
    }

private:
    State& state_;
};
