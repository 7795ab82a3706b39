#include "Foundation/PropertyList.h"

#include "Foundation/FileManager.h"
#include "Foundation/Value.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <plist/plist.h>

namespace Foundation::PropertyList {

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(plist_t(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A binary property list's objects can share sub-trees, so a few hundred bytes can stand for
// an exponentially large tree. Before libplist expands it, walk the object table and refuse
// cycles, too much nesting and trees beyond the limit of values.
class BinaryShape {
public:
    BinaryShape(const std::uint8_t* data, std::size_t size, const Limits& limits)
        : data_(data), size_(size), maxNodes_(limits.maxNodes), maxDepth_(limits.maxDepth) {}

    bool check(std::string& why) {
        if (size_ < 8 + 32) {
            why = "too short";
            return false;
        }
        const std::uint8_t* trailer = data_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        std::uint64_t count = be(trailer + 8, 8);
        std::uint64_t top = be(trailer + 16, 8);
        std::uint64_t tableAt = be(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
            why = "bad trailer";
            return false;
        }
        if (count > maxNodes_) {
            why = "too many values";
            return false;
        }
        if (count == 0 || top >= count || tableAt < 8 || tableAt >= size_ - 32 ||
            (size_ - 32 - tableAt) / offsetSize_ < count) {
            why = "bad object table";
            return false;
        }
        count_ = std::size_t(count);
        table_ = data_ + tableAt;
        tableAt_ = std::size_t(tableAt);
        weight_.assign(count_, 0);
        state_.assign(count_, 0);
        std::uint64_t total = 0;
        if (!weigh(std::size_t(top), 0, total, why)) {
            return false;
        }
        return true;
    }

private:
    static std::uint64_t be(const std::uint8_t* p, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            v = v << 8 | p[i];
        }
        return v;
    }

    // The element count of the object at `at` (the marker's low nibble, or the integer after
    // it) and where its elements begin.
    bool countAndStart(std::uint64_t at, std::uint64_t& n, std::uint64_t& p) const {
        n = data_[at] & 0x0F;
        p = at + 1;
        if (n != 0x0F) {
            return true;
        }
        if (p >= tableAt_ || (data_[p] >> 4) != 0x1 || (data_[p] & 0x0F) > 3) {
            return false;
        }
        std::size_t width = std::size_t(1) << (data_[p] & 0x0F);
        if (p + 1 + width > tableAt_) {
            return false;
        }
        n = be(data_ + p + 1, width);
        p += 1 + width;
        return true;
    }

    // Reads the references of a container object; none when the object is not one.
    bool references(std::size_t object, std::vector<std::size_t>& refs, std::string& why) {
        refs.clear();
        std::uint64_t at = be(table_ + object * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableAt_) {
            why = "object outside the file";
            return false;
        }
        std::uint8_t marker = data_[at];
        std::uint8_t kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) {
            return true;
        }
        std::uint64_t n = 0, p = 0;
        if (!countAndStart(at, n, p)) {
            why = "bad length";
            return false;
        }
        if (kind == 0xD) {
            if (n > maxNodes_) {
                why = "too many entries";
                return false;
            }
            n *= 2;
        }
        if (n > maxNodes_ || (tableAt_ - p) / refSize_ < n) {
            why = "references outside the file";
            return false;
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t ref = be(data_ + p + i * refSize_, refSize_);
            if (ref >= count_) {
                why = "reference to a missing object";
                return false;
            }
            // libplist cannot hand out a dictionary key that holds a NUL.
            if (kind == 0xD && i < n / 2 && !isKeyWithoutNul(std::size_t(ref))) {
                why = "a dictionary key is not a text without NUL";
                return false;
            }
            refs.push_back(std::size_t(ref));
        }
        return true;
    }

    bool isKeyWithoutNul(std::size_t object) const {
        std::uint64_t at = be(table_ + object * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableAt_) {
            return false;
        }
        std::uint8_t marker = data_[at];
        std::uint8_t kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) {
            return false;
        }
        std::uint64_t n = 0, p = 0;
        if (!countAndStart(at, n, p)) {
            return false;
        }
        std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (n > tableAt_ || (tableAt_ - p) / unit < n) {
            return false;
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint8_t* c = data_ + p + i * unit;
            if (c[0] == 0 && (unit == 1 || c[1] == 0)) {
                return false;
            }
        }
        return true;
    }

    bool weigh(std::size_t object, std::size_t depth, std::uint64_t& total, std::string& why) {
        if (state_[object] == 2) {
            total += weight_[object];
            return total <= maxNodes_ || (why = "too many values", false);
        }
        if (state_[object] == 1) {
            why = "an object contains itself";
            return false;
        }
        if (depth > maxDepth_) {
            why = "nested too deeply";
            return false;
        }
        state_[object] = 1;
        std::vector<std::size_t> refs;
        if (!references(object, refs, why)) {
            return false;
        }
        std::uint64_t own = 1;
        for (std::size_t ref : refs) {
            if (!weigh(ref, depth + 1, own, why)) {
                return false;
            }
        }
        weight_[object] = own;
        state_[object] = 2;
        total += own;
        if (total > maxNodes_) {
            why = "too many values";
            return false;
        }
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t maxNodes_, maxDepth_;
    std::size_t offsetSize_ = 0, refSize_ = 0, count_ = 0, tableAt_ = 0;
    const std::uint8_t* table_ = nullptr;
    std::vector<std::uint64_t> weight_;
    std::vector<std::uint8_t> state_;
};

// libplist's XML reader turns "&#0;" into a NUL that its dictionary keys cannot hold.
bool hasNulEntity(std::string_view text) {
    for (std::size_t at = text.find("&#"); at != std::string_view::npos;
         at = text.find("&#", at + 2)) {
        std::size_t p = at + 2;
        bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
        p += hex ? 1 : 0;
        bool digits = false, nonZero = false;
        for (; p < text.size() && std::isxdigit(static_cast<unsigned char>(text[p])); ++p) {
            if (!hex && !std::isdigit(static_cast<unsigned char>(text[p]))) {
                break;
            }
            digits = true;
            nonZero = nonZero || text[p] != '0';
        }
        if (digits && !nonZero) {
            return true;
        }
    }
    return false;
}

// libplist's XML reader recurses per nesting level; refuse what would nest too deeply, and
// what holds more elements than the values (and their keys) the limit allows.
bool xmlNestingWithinBounds(std::string_view text, const Limits& limits) {
    std::size_t depth = 0, elements = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        std::string_view tag = text.substr(at + 1, 7);
        bool closing = !tag.empty() && tag[0] == '/';
        if (closing) {
            tag.remove_prefix(1);
        } else if (!tag.empty() && tag[0] != '?' && tag[0] != '!' &&
                   ++elements > 2 * limits.maxNodes + 1) {
            return false;
        }
        if (tag.substr(0, 5) != "array" && tag.substr(0, 4) != "dict") {
            continue;
        }
        std::size_t end = text.find('>', at);
        bool empty = end != std::string_view::npos && end > at && text[end - 1] == '/';
        if (closing) {
            depth = depth ? depth - 1 : 0;
        } else if (!empty && ++depth > limits.maxDepth) {
            return false;
        }
    }
    return true;
}

// A binary property list of one date: the header, the date's marker and its 64-bit real, the
// offset table and the trailer.
constexpr std::size_t kDateObjectAt = 8;
constexpr std::size_t kLoneDateSize = 8 + 9 + 1 + 32;

// libplist hands a date out only as 32-bit seconds, which wrap beyond 68 years of 2001 and
// turn a fraction before 2001 the wrong way; its binary form holds the date's own real.
std::optional<double> dateSeconds(plist_t node) {
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &out, &length);
    std::optional<double> seconds;
    if (out && length == kLoneDateSize && std::uint8_t(out[kDateObjectAt]) == 0x33) {
        std::uint64_t bits = 0;
        for (std::size_t i = 1; i <= 8; ++i) {
            bits = bits << 8 | std::uint8_t(out[kDateObjectAt + i]);
        }
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        seconds = real;
    }
    if (out) {
        plist_to_bin_free(out);
    }
    return seconds;
}

// A date node holding exactly these seconds: libplist makes one from 32-bit seconds only, but
// reads a binary date's real as it stands.
plist_t newDate(double seconds) {
    std::uint8_t lone[kLoneDateSize] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x33};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (std::size_t i = 0; i < 8; ++i) {
        lone[kDateObjectAt + 8 - i] = std::uint8_t(bits >> (8 * i));
    }
    std::uint8_t* offsets = lone + kDateObjectAt + 9;
    offsets[0] = kDateObjectAt;
    std::uint8_t* trailer = offsets + 1;
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = 1; // one object; the top object is the first
    trailer[31] = std::uint8_t(offsets - lone);
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(lone), kLoneDateSize, &node);
    if (node && plist_get_node_type(node) != PLIST_DATE) {
        plist_free(node);
        node = nullptr;
    }
    return node;
}

bool toValue(plist_t node, std::size_t depth, std::size_t& nodes, Value& out, Error* error,
             const Limits& limits) {
    if (++nodes > limits.maxNodes) {
        return fail(error, Error::LimitExceeded, "The property list holds too many values");
    }
    if (depth > limits.maxDepth) {
        return fail(error, Error::LimitExceeded, "The property list is nested too deeply");
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = Value(b != 0);
        return true;
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        out = Value(std::int64_t(v));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = Value(d);
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        out = Value(std::string(s ? s : "", s ? std::size_t(length) : 0));
        return true;
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        out = Value(p ? Bytes(bytes, bytes + length) : Bytes());
        return true;
    }
    case PLIST_DATE: {
        auto seconds = dateSeconds(node);
        if (!seconds) {
            return fail(error, Error::DamagedData, "The property list holds an unreadable date");
        }
        out = Value(Date(*seconds));
        return true;
    }
    case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        out = Value(Uid{v});
        return true;
    }
    case PLIST_ARRAY: {
        // By iterator: libplist finds an item by index by walking the list from its start.
        Array items;
        items.reserve(std::min<std::uint32_t>(plist_array_get_size(node), 4096));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        std::unique_ptr<void, decltype(&std::free)> iterator(it, &std::free);
        for (plist_t item = nullptr; it;) {
            plist_array_next_item(node, it, &item);
            if (!item) {
                break;
            }
            Value value;
            if (!toValue(item, depth + 1, nodes, value, error, limits)) {
                return false;
            }
            items.push_back(std::move(value));
        }
        out = Value(std::move(items));
        return true;
    }
    case PLIST_DICT: {
        Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            Value value;
            bool ok = toValue(item, depth + 1, nodes, value, error, limits);
            if (ok) {
                dict.set(key ? key : "", std::move(value));
            }
            std::free(key);
            if (!ok) {
                std::free(it);
                return false;
            }
        }
        std::free(it);
        out = Value(std::move(dict));
        return true;
    }
    default:
        return fail(error, Error::DamagedData, "The property list holds an unknown value");
    }
}

plist_t fromValue(const Value& value, PropertyListFormat format, std::size_t depth, Error* error) {
    if (depth > kMaxDepth) {
        fail(error, Error::LimitExceeded, "The value is nested too deeply for a property list");
        return nullptr;
    }
    switch (value.type()) {
    case Value::Type::Null:
        fail(error, Error::InvalidArgument, "A property list cannot hold a null value");
        return nullptr;
    case Value::Type::Bool:
        return plist_new_bool(*value.boolean());
    case Value::Type::Integer:
        return plist_new_uint(std::uint64_t(*value.integer()));
    case Value::Type::Real:
        return plist_new_real(*value.real());
    case Value::Type::String:
        return plist_new_string(value.string()->c_str());
    case Value::Type::Data: {
        const Bytes& bytes = *value.data();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::Type::Date: {
        double t = value.date()->timeIntervalSinceReferenceDate();
        if (format == PropertyListFormat::Xml && !(std::fabs(t) <= kMaxXmlDateSeconds)) {
            fail(error, Error::InvalidArgument,
                 "The date is outside what an XML property list holds");
            return nullptr;
        }
        plist_t date = newDate(t);
        if (!date) {
            fail(error, Error::InvalidArgument, "The date could not be written");
        }
        return date;
    }
    case Value::Type::Uid:
        return plist_new_uid(value.uid()->index);
    case Value::Type::Array: {
        PlistPtr array(plist_new_array());
        for (const Value& item : *value.array()) {
            plist_t child = fromValue(item, format, depth + 1, error);
            if (!child) {
                return nullptr;
            }
            plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    case Value::Type::Dictionary: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, item] : *value.dictionary()) {
            plist_t child = fromValue(item, format, depth + 1, error);
            if (!child) {
                return nullptr;
            }
            plist_dict_set_item(dict.get(), key.c_str(), child);
        }
        return dict.release();
    }
    }
    return nullptr;
}

} // namespace

std::optional<Value> fromBytes(std::span<const std::uint8_t> bytes, Error* error,
                               PropertyListFormat* format) {
    return fromBytes(bytes, error, format, Limits{});
}

std::optional<Value> fromBytes(std::span<const std::uint8_t> bytes, Error* error,
                               PropertyListFormat* format, const Limits& limits) {
    if (bytes.empty()) {
        fail(error, Error::DamagedData, "The property list is empty");
        return std::nullopt;
    }
    if (bytes.size() > kMaxBytes) {
        fail(error, Error::LimitExceeded, "The property list is too large");
        return std::nullopt;
    }
    const char* chars = reinterpret_cast<const char*>(bytes.data());
    auto length = std::uint32_t(bytes.size());
    bool binary = bytes.size() >= 8 && std::memcmp(chars, "bplist00", 8) == 0;
    plist_t root = nullptr;
    if (binary) {
        std::string why;
        if (!BinaryShape(bytes.data(), bytes.size(), limits).check(why)) {
            fail(error, Error::DamagedData, "The binary property list is damaged: " + why);
            return std::nullopt;
        }
        plist_from_bin(chars, length, &root);
    } else {
        std::string_view text(chars, bytes.size());
        if (text.find('\0') != std::string_view::npos || hasNulEntity(text)) {
            fail(error, Error::DamagedData, "The property list is not XML");
            return std::nullopt;
        }
        if (!xmlNestingWithinBounds(text, limits)) {
            fail(error, Error::LimitExceeded,
                 "The property list is nested too deeply or holds too many values");
            return std::nullopt;
        }
        plist_from_xml(chars, length, &root);
    }
    PlistPtr owner(root);
    if (!root) {
        fail(error, Error::DamagedData, "The bytes are not a property list");
        return std::nullopt;
    }
    Value value;
    std::size_t nodes = 0;
    if (!toValue(root, 0, nodes, value, error, limits)) {
        return std::nullopt;
    }
    if (format) {
        *format = binary ? PropertyListFormat::Binary : PropertyListFormat::Xml;
    }
    return value;
}

std::optional<Bytes> toBytes(const Value& value, PropertyListFormat format, Error* error) {
    PlistPtr root(fromValue(value, format, 0, error));
    if (!root) {
        return std::nullopt;
    }
    char* out = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::Binary) {
        plist_to_bin(root.get(), &out, &length);
    } else {
        plist_to_xml(root.get(), &out, &length);
    }
    if (!out) {
        fail(error, Error::InvalidArgument, "The value could not be written as a property list");
        return std::nullopt;
    }
    Bytes bytes(reinterpret_cast<std::uint8_t*>(out),
                reinterpret_cast<std::uint8_t*>(out) + length);
    if (format == PropertyListFormat::Binary) {
        plist_to_bin_free(out);
    } else {
        plist_to_xml_free(out);
    }
    return bytes;
}

std::optional<Value> readFile(const std::string& path, Error* error, PropertyListFormat* format) {
    auto bytes = FileManager::readFile(path, kMaxBytes, error);
    if (!bytes) {
        return std::nullopt;
    }
    return fromBytes(*bytes, error, format);
}

bool writeFile(const std::string& path, const Value& value, PropertyListFormat format,
               Error* error) {
    auto bytes = toBytes(value, format, error);
    return bytes && FileManager::writeFileAtomically(path, *bytes, error);
}

std::optional<std::string> stringInFile(const std::string& path, std::string_view key) {
    const auto list = readFile(path);
    const Dictionary* dictionary = list ? list->dictionary() : nullptr;
    const Value* text = dictionary ? dictionary->find(key) : nullptr;
    return text && text->string() ? std::optional<std::string>(*text->string()) : std::nullopt;
}

bool sameContents(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto first = fromBytes(a);
    return first && first == fromBytes(b);
}

} // namespace Foundation::PropertyList
