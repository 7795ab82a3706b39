#include "Utils/VXErrorUtils.h"

#include "Foundation/Log.h"
#include "Foundation/Value.h"

namespace VXErrorUtils {

void dumpErrors(const Foundation::Dictionary* errors) {
    dumpEntries("Dump Errors:", "Null errors", errors);
}

void dumpEntries(const char* heading, const char* nullText,
                 const Foundation::Dictionary* dictionary) {
    Foundation::log(heading);
    if (!dictionary) {
        Foundation::log(nullText);
        return;
    }
    for (const auto& [key, value] : *dictionary) {
        Foundation::log(key);
        Foundation::log(value.string() ? *value.string() : value.description());
    }
}

} // namespace VXErrorUtils
