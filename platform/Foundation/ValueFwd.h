#pragma once
// The names of the property-list value types, for headers that pass them by reference or hold
// them by pointer and need no more (Value.h has the types themselves). Bytes is complete here:
// raw file contents and extended attributes travel as Bytes without any Value around them.

#include <cstdint>
#include <vector>

namespace Foundation {

class Value;
class Dictionary;
struct Uid;
using Bytes = std::vector<std::uint8_t>;
using Array = std::vector<Value>;

} // namespace Foundation
