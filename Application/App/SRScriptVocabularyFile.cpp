#include "SRScriptVocabularyFile.h"

#include "Foundation/LocalizedString.h"

#include <cctype>
#include <fstream>

namespace {

constexpr std::size_t kMaxLineLength = 256;
constexpr std::size_t kMaxTerms = 512;
constexpr std::size_t kMaxFileSize = kMaxLineLength * kMaxTerms;

void skipBlanks(std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
        rest.remove_prefix(1);
    }
}

std::string_view takeWord(std::string_view& rest) {
    skipBlanks(rest);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') {
        ++end;
    }
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// 'XXXX': exactly four printable characters between single quotes.
std::optional<FourCharCode> takeCode(std::string_view& rest) {
    skipBlanks(rest);
    if (rest.size() < 6 || rest[0] != '\'' || rest[5] != '\'') {
        return std::nullopt;
    }
    FourCharCode code = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
        auto c = static_cast<unsigned char>(rest[i]);
        if (c < 0x20 || c > 0x7e) {
            return std::nullopt;
        }
        code = (code << 8) | c;
    }
    rest.remove_prefix(6);
    return code;
}

// The remaining words, separated by one blank; lower case unless keepCase.
std::string takeTerm(std::string_view rest, bool keepCase) {
    std::string term;
    for (std::string_view word = takeWord(rest); !word.empty(); word = takeWord(rest)) {
        if (!term.empty()) {
            term += ' ';
        }
        for (char c : word) {
            term += keepCase ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return term;
}

bool fail(std::string* error, int line, const std::string& what) {
    if (error) {
        *error = "line " + std::to_string(line) + ": " + what;
    }
    return false;
}

bool parseLine(std::string_view line, int number, ScriptVocabulary& vocabulary,
               std::string* error) {
    std::string_view rest = line;
    std::string_view kind = takeWord(rest);
    if (kind == "property" || kind == "enumerator") {
        auto code = takeCode(rest);
        if (!code) {
            return fail(error, number, "a code is four characters between single quotes");
        }
        std::string term = takeTerm(rest, kind == "enumerator");
        if (term.empty()) {
            return fail(error, number, "a term is missing");
        }
        if (kind == "property") {
            vocabulary.properties.push_back({std::move(term), *code});
        } else {
            vocabulary.enumerators.push_back({std::move(term), *code});
        }
        return true;
    }
    if (kind == "command") {
        auto eventClass = takeCode(rest);
        auto eventID = eventClass ? takeCode(rest) : std::nullopt;
        if (!eventID) {
            return fail(error, number, "a command needs its class and ID codes");
        }
        std::string term = takeTerm(rest, false);
        if (term.empty()) {
            return fail(error, number, "a term is missing");
        }
        vocabulary.commands.push_back({std::move(term), *eventClass, *eventID});
        return true;
    }
    return fail(error, number, "unknown kind \"" + std::string(kind.substr(0, 32)) + "\"");
}

} // namespace

std::optional<ScriptVocabulary> SRParseScriptVocabulary(std::string_view text, std::string* error) {
    ScriptVocabulary vocabulary;
    std::size_t terms = 0;
    int number = 0;
    while (!text.empty()) {
        ++number;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > kMaxLineLength) {
            fail(error, number, "the line is too long");
            return std::nullopt;
        }
        std::string_view probe = line;
        skipBlanks(probe);
        if (probe.empty() || probe.front() == '#') {
            continue;
        }
        if (++terms > kMaxTerms) {
            fail(error, number, "too many terms");
            return std::nullopt;
        }
        if (!parseLine(probe, number, vocabulary, error)) {
            return std::nullopt;
        }
    }
    return vocabulary;
}

std::optional<ScriptVocabulary> SRLoadScriptVocabulary(std::string* error) {
    std::string path = Foundation::resourcesFolder() + "/scripting/SonarelPro.vocabulary";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) {
            *error = "cannot read " + path;
        }
        return std::nullopt;
    }
    std::string text(kMaxFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxFileSize) {
        if (error) {
            *error = path + " is too large";
        }
        return std::nullopt;
    }
    return SRParseScriptVocabulary(text, error);
}
