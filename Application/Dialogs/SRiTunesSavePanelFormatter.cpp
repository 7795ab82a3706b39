#include "SRiTunesSavePanelFormatter.h"

std::string SRiTunesSavePanelFormatter::clean(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == ':') {
            out.push_back('-');
        } else if (c != '/' && c != '~') {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string>
SRiTunesSavePanelFormatter::stringObjectForValue(const std::optional<std::string>& value) const {
    if (!value) {
        return std::nullopt;
    }
    return clean(*value);
}

bool SRiTunesSavePanelFormatter::getObjectValue(std::string* value,
                                                const std::string* string) const {
    if (string == nullptr) {
        return false;
    }
    if (value != nullptr) {
        *value = *string;
    }
    return true;
}

bool SRiTunesSavePanelFormatter::isPartialStringValid(const std::string& partial,
                                                      const std::string* original,
                                                      std::string* newString) const {
    if (original == nullptr) {
        return false;
    }
    std::string cleaned = clean(partial);
    if (mOkayButton) {
        mOkayButton(!cleaned.empty());
    }
    if (newString != nullptr) {
        *newString = std::move(cleaned);
    }
    return false;
}
