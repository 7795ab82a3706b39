#include "AppKit/Geometry.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace AppKit {

bool Rect::intersects(const Rect& other) const {
    if (isEmpty() || other.isEmpty()) {
        return false;
    }
    return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() &&
           other.minY() < maxY();
}

Rect Rect::insetBy(float dx, float dy) const {
    return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
}

namespace {

std::string number(float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    void blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    bool expect(char c) {
        blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool number(float& out) {
        blanks();
        const char* begin = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        if (begin < end && *begin == '+') {
            ++begin;
        }
        auto result = std::from_chars(begin, end, out);
        if (result.ec != std::errc() || !std::isfinite(out)) {
            return false;
        }
        pos_ = std::size_t(result.ptr - text_.data());
        return true;
    }
    bool pair(float& a, float& b) {
        return expect('{') && number(a) && expect(',') && number(b) && expect('}');
    }
    bool atEnd() {
        blanks();
        return pos_ == text_.size();
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::string stringFromRect(const Rect& r) {
    return "{{" + number(r.origin.x) + ", " + number(r.origin.y) + "}, {" + number(r.size.width) +
           ", " + number(r.size.height) + "}}";
}

std::optional<Rect> rectFromString(std::string_view text) {
    Reader reader(text);
    Rect r;
    if (reader.expect('{') && reader.pair(r.origin.x, r.origin.y) && reader.expect(',') &&
        reader.pair(r.size.width, r.size.height) && reader.expect('}') && reader.atEnd()) {
        return r;
    }
    return std::nullopt;
}

} // namespace AppKit
