#pragma once
// Console dumps of the error dictionaries that failed script calls hand back. Main thread.

#include "Foundation/ValueFwd.h"

namespace VXErrorUtils {

// "Dump Errors:", then "Null errors" for none, else each key and its value's description.
void dumpErrors(const Foundation::Dictionary* errors);
// The console lines of a dump: a heading, then the null text, or each key and its value.
void dumpEntries(const char* heading, const char* nullText,
                 const Foundation::Dictionary* dictionary);

} // namespace VXErrorUtils
