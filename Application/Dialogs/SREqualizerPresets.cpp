#include "SREqualizerPresets.h"

#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"

#include <charconv>
#include <cmath>

namespace SREqualizerPresets {

namespace {

constexpr std::size_t kMaxFileSize = 64 * 1024;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<SREQBands> parseValues(std::string_view text) {
    SREQBands values;
    while (true) {
        text = trim(text);
        if (text.empty()) {
            break;
        }
        std::size_t end = text.find_first_of(" \t");
        std::string_view word = text.substr(0, end);
        float value = 0;
        auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (ec != std::errc() || ptr != word.data() + word.size() || !std::isfinite(value) ||
            value < kMinValue || value > kMaxValue || values.size() == kBandCount) {
            return std::nullopt;
        }
        values.push_back(value);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    if (values.size() != kBandCount) {
        return std::nullopt;
    }
    return values;
}

} // namespace

const std::vector<std::string>& bandLabels() {
    static const std::vector<std::string> labels{"32", "64", "125", "250", "500",
                                                 "1K", "2K", "4K",  "8K",  "16K"};
    return labels;
}

std::map<std::string, SREQBands> parse(std::string_view text) {
    std::map<std::string, SREQBands> presets;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (line.size() > kMaxLineLength) {
            continue;
        }
        line = trim(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string_view name = trim(line.substr(0, equals));
        auto values = parseValues(line.substr(equals + 1));
        if (name.empty() || !values) {
            continue;
        }
        if (presets.size() == kMaxPresets && !presets.contains(std::string(name))) {
            continue;
        }
        presets[std::string(name)] = std::move(*values);
    }
    return presets;
}

const std::map<std::string, SREQBands>& builtIn() {
    static const std::map<std::string, SREQBands> table = [] {
        std::map<std::string, SREQBands> english;
        if (auto bytes = Foundation::FileManager::readFile(
                Foundation::resourcesFolder() + "/equalizer/presets.txt", kMaxFileSize)) {
            english = parse(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
        english.try_emplace(kFlat, SREQBands(kBandCount, 0.0f));
        std::map<std::string, SREQBands> localized;
        for (auto& [name, values] : english) {
            localized[Foundation::localizedString(name)] = values;
        }
        return localized;
    }();
    return table;
}

} // namespace SREqualizerPresets
