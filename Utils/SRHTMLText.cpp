#include "Utils/SRHTMLText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace SRUtils {

namespace {

constexpr std::size_t kMaxReferenceLength = 10; // "&#x10FFFF;" and every named one used here

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void appendUTF8(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The character a reference at html[at] ("&...;") stands for, and its length; 0 when it is
// not one (the ampersand is then text).
std::size_t decodeReference(const std::string& html, std::size_t at, std::string& out) {
    const std::size_t end = html.find(';', at);
    if (end == std::string::npos || end - at > kMaxReferenceLength || end == at + 1)
        return 0;
    const std::string name = html.substr(at + 1, end - at - 1);
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [&](unsigned char c) {
                return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
            }))
            return 0;
        appendUTF8(out, std::uint32_t(std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10)));
        return end - at + 1;
    }
    static const std::pair<const char*, std::uint32_t> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    for (const auto& [named, code] : kNamed) {
        if (name == named) {
            appendUTF8(out, code);
            return end - at + 1;
        }
    }
    return 0;
}

bool endsBlock(const std::string& tag) {
    static const char* const kBlocks[] = {"p",  "div", "li", "h1", "h2", "h3",
                                          "h4", "h5",  "h6", "tr", "ul", "ol"};
    return std::any_of(std::begin(kBlocks), std::end(kBlocks),
                       [&](const char* block) { return tag == block; });
}

class Reader {
public:
    explicit Reader(const std::string& html) : html_(html) {}

    std::string run() {
        while (at_ < html_.size()) {
            const char c = html_[at_];
            if (c == '<' && startsTag()) {
                if (!tag())
                    break;
            } else if (c == '&') {
                std::string decoded;
                const std::size_t length = decodeReference(html_, at_, decoded);
                text(length != 0 ? decoded : std::string(1, c));
                at_ += length != 0 ? length : 1;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                pendingSpace_ = true;
                ++at_;
            } else {
                text(std::string(1, c));
                ++at_;
            }
        }
        return out_;
    }

private:
    bool startsTag() const {
        if (at_ + 1 >= html_.size())
            return false;
        const unsigned char next = static_cast<unsigned char>(html_[at_ + 1]);
        return std::isalpha(next) || next == '/' || next == '!' || next == '?';
    }

    void text(const std::string& piece) {
        if (skipping_)
            return;
        if (pendingSpace_ && !out_.empty() && out_.back() != '\n')
            out_ += ' ';
        pendingSpace_ = false;
        out_ += piece;
    }

    void lineEnd() {
        if (skipping_)
            return;
        out_ += '\n';
        pendingSpace_ = false;
    }

    // Reads the tag at at_; false when it never closes.
    bool tag() {
        if (html_.compare(at_, 4, "<!--") == 0) {
            const std::size_t end = html_.find("-->", at_ + 4);
            if (end == std::string::npos)
                return false;
            at_ = end + 3;
            return true;
        }
        const std::size_t end = html_.find('>', at_);
        if (end == std::string::npos)
            return false;
        std::size_t nameStart = at_ + 1;
        const bool closing = html_[nameStart] == '/';
        if (closing)
            ++nameStart;
        std::size_t nameEnd = nameStart;
        while (nameEnd < end && std::isalnum(static_cast<unsigned char>(html_[nameEnd])))
            ++nameEnd;
        const std::string name = lower(html_.substr(nameStart, nameEnd - nameStart));
        at_ = end + 1;
        if (name == "head" || name == "script" || name == "style" || name == "title") {
            skipping_ = !closing;
        } else if (name == "br") {
            lineEnd();
        } else if (closing && endsBlock(name)) {
            lineEnd();
        }
        return true;
    }

    const std::string& html_;
    std::size_t at_ = 0;
    std::string out_;
    bool pendingSpace_ = false;
    bool skipping_ = false;
};

} // namespace

std::string textOfHTML(const std::string& html) {
    return Reader(html).run();
}

} // namespace SRUtils
