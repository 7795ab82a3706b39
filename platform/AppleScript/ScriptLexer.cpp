#include "AppleScript/ScriptLexer.h"

#include <cctype>

namespace {

class Lexer {
public:
    explicit Lexer(std::string_view source) : s_(source) {}

    std::optional<std::vector<ScriptToken>> run(ScriptError* error) {
        while (pos_ < s_.size()) {
            if (!step()) {
                if (error) {
                    *error = error_;
                }
                return std::nullopt;
            }
        }
        add(ScriptToken::Kind::LineEnd, "");
        add(ScriptToken::Kind::End, "");
        return std::move(tokens_);
    }

private:
    bool fail(std::string message) {
        error_ = {errOSASyntaxError, message + " (line " + std::to_string(line_) + ")", line_};
        return false;
    }

    void add(ScriptToken::Kind kind, std::string text) {
        tokens_.push_back({kind, std::move(text), line_});
    }

    bool at(std::string_view text) const { return s_.substr(pos_, text.size()) == text; }

    void newline() {
        if (!tokens_.empty() && tokens_.back().kind != ScriptToken::Kind::LineEnd) {
            add(ScriptToken::Kind::LineEnd, "");
        }
        ++line_;
    }

    void skipToLineEnd() {
        while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') {
            ++pos_;
        }
    }

    bool blockComment() {
        int depth = 0;
        while (pos_ < s_.size()) {
            if (at("(*")) {
                ++depth;
                pos_ += 2;
            } else if (at("*)")) {
                pos_ += 2;
                if (--depth == 0) {
                    return true;
                }
            } else {
                if (s_[pos_] == '\n') {
                    ++line_;
                }
                ++pos_;
            }
        }
        return fail("Expected \"*)\" but found end of script.");
    }

    bool string() {
        int startLine = line_;
        std::string value;
        ++pos_;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') {
                tokens_.push_back({ScriptToken::Kind::String, std::move(value), startLine});
                return true;
            }
            if (c == '\n') {
                ++line_;
            }
            if (c != '\\') {
                value += c;
                continue;
            }
            if (pos_ >= s_.size()) {
                break;
            }
            char e = s_[pos_++];
            switch (e) {
            case '"':
            case '\\':
                value += e;
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            default:
                return fail(std::string("Unknown escape \"\\") + e + "\" in a string.");
            }
        }
        line_ = startLine;
        return fail("Expected \"\"\" but found end of script.");
    }

    void number() {
        std::size_t start = pos_;
        bool real = false;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            ++pos_;
        }
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' &&
            std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
            real = true;
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
                ++pos_;
            }
        }
        add(real ? ScriptToken::Kind::Real : ScriptToken::Kind::Integer,
            std::string(s_.substr(start, pos_ - start)));
    }

    static bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    bool step() {
        char c = s_[pos_];
        if (c == '\n' || c == '\r') {
            pos_ += (c == '\r' && at("\r\n")) ? 2 : 1;
            newline();
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++pos_;
        } else if (at("\xC2\xAC")) { // the continuation mark joins this line to the next
            pos_ += 2;
            while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) {
                ++pos_;
            }
            if (pos_ < s_.size() && (s_[pos_] == '\r' || s_[pos_] == '\n')) {
                pos_ += at("\r\n") ? 2 : 1;
                ++line_;
            }
        } else if (at("--") || c == '#') {
            skipToLineEnd();
        } else if (at("(*")) {
            return blockComment();
        } else if (c == '"') {
            return string();
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            number();
        } else if (wordChar(c)) {
            std::size_t start = pos_;
            while (pos_ < s_.size() && wordChar(s_[pos_])) {
                ++pos_;
            }
            add(ScriptToken::Kind::Word, std::string(s_.substr(start, pos_ - start)));
        } else if (at("\xE2\x89\xA0")) { // the not-equal sign
            pos_ += 3;
            add(ScriptToken::Kind::Symbol, "\xE2\x89\xA0");
        } else if (std::string_view("{}(),=:&-").find(c) != std::string_view::npos) {
            ++pos_;
            add(ScriptToken::Kind::Symbol, std::string(1, c));
        } else {
            std::string shown = std::isprint(static_cast<unsigned char>(c))
                                    ? std::string(1, c)
                                    : "character " + std::to_string(static_cast<unsigned char>(c));
            return fail("Unknown token \"" + shown + "\".");
        }
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::vector<ScriptToken> tokens_;
    ScriptError error_;
};

} // namespace

std::optional<std::vector<ScriptToken>> ScriptLex(std::string_view source, ScriptError* error) {
    if (source.size() > kMaxScriptLength) {
        if (error) {
            *error = {errOSASyntaxError, "The script is too long.", 1};
        }
        return std::nullopt;
    }
    return Lexer(source).run(error);
}
