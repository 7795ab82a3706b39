#pragma once
// Ordering of menu titles without regard to case.

#include <algorithm>
#include <cctype>
#include <string>

inline bool SRCaseInsensitiveLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}
