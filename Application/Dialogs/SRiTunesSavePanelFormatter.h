#pragma once
// The formatter of the save panel's file-name field: it keeps characters out of the name that
// would break a file name (":" becomes "-", "/" and "~" go) and enables the panel's OK button
// only while the cleaned name is not empty. No user interface of its own; main thread.

#include <functional>
#include <optional>
#include <string>

class SRiTunesSavePanelFormatter {
public:
    using OkayButton = std::function<void(bool enabled)>;

    // ":" -> "-", then every "/" and every "~" removed.
    static std::string clean(const std::string& name);

    explicit SRiTunesSavePanelFormatter(OkayButton okayButton = {})
        : mOkayButton(std::move(okayButton)) {}

    // The cleaned copy of a value; none for none.
    std::optional<std::string> stringObjectForValue(const std::optional<std::string>& value) const;
    // A plain copy, not cleaned; none for none.
    std::optional<std::string> stringForObjectValue(const std::optional<std::string>& value) const {
        return value;
    }
    // No string: false; otherwise the value is a copy of it.
    bool getObjectValue(std::string* value, const std::string* string) const;
    // On every edit: newString gets the cleaned proposal and the OK button is enabled exactly
    // when that is not empty. Always false, so the cleaned text replaces the edit; without an
    // original string nothing changes.
    bool isPartialStringValid(const std::string& partial, const std::string* original,
                              std::string* newString) const;

private:
    OkayButton mOkayButton;
};
