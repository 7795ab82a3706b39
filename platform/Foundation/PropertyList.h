#pragma once
// Property lists in bytes and in files, XML or binary, read and written through libplist.
// Reading refuses damaged input, and input beyond the size, count and depth bounds below,
// with an error; it never crashes. Any thread.

#include "Foundation/Error.h"
#include "Foundation/ValueFwd.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Foundation {

enum class PropertyListFormat { Xml, Binary };

namespace PropertyList {

inline constexpr std::size_t kMaxBytes = 64u << 20; // largest property list read
inline constexpr std::size_t kMaxNodes = 4u << 20;  // values in one property list
inline constexpr std::size_t kMaxDepth = 256;       // nesting of arrays and dictionaries
// Dates an XML property list holds: about 31,000 years either side of 2001.
inline constexpr double kMaxXmlDateSeconds = 1e12;

// The bounds of one reading; by default those above. A reader of small records (a session)
// asks for fewer values, so that a few MB cannot stand for a tree that costs a hundred.
struct Limits {
    std::size_t maxNodes = kMaxNodes;
    std::size_t maxDepth = kMaxDepth;
};

// Parses XML or binary (told apart by the first bytes); *format says which it was. Arrays
// and dictionaries are read in time linear in their length. Input beyond the limits is
// refused before it is parsed.
std::optional<Value> fromBytes(std::span<const std::uint8_t> bytes, Error* error = nullptr,
                               PropertyListFormat* format = nullptr);
std::optional<Value> fromBytes(std::span<const std::uint8_t> bytes, Error* error,
                               PropertyListFormat* format, const Limits& limits);
// Null values cannot be stored in a property list and give an error. A binary property list
// keeps every date exactly; an XML one refuses dates beyond kMaxXmlDateSeconds of 2001.
std::optional<Bytes> toBytes(const Value& value, PropertyListFormat format, Error* error = nullptr);

std::optional<Value> readFile(const std::string& path, Error* error = nullptr,
                              PropertyListFormat* format = nullptr);
// Writes atomically: a temporary file beside path, renamed over it.
bool writeFile(const std::string& path, const Value& value, PropertyListFormat format,
               Error* error = nullptr);

// The text under key of the dictionary the file holds; none when the file holds no dictionary
// or the key no text.
std::optional<std::string> stringInFile(const std::string& path, std::string_view key);
// Whether both are property lists and read as equal values: a writer may store two equal
// values once or twice, so equal lists need not be equal bytes.
bool sameContents(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

} // namespace PropertyList
} // namespace Foundation
