#include "AppleScript/ScriptTarget.h"

#include <algorithm>
#include <cctype>

namespace {

bool sameWords(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool startsWithWords(std::string_view term, std::string_view words) {
    if (term.size() < words.size() || !sameWords(term.substr(0, words.size()), words)) {
        return false;
    }
    return term.size() == words.size() || term[words.size()] == ' ';
}

template <typename Entry>
const Entry* findTerm(const std::vector<Entry>& entries, std::string_view term) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return sameWords(e.term, term); });
    return it == entries.end() ? nullptr : &*it;
}

template <typename Entry>
const Entry* findCode(const std::vector<Entry>& entries, FourCharCode code) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.code == code; });
    return it == entries.end() ? nullptr : &*it;
}

template <typename Entry>
bool anyStartsWith(const std::vector<Entry>& entries, std::string_view words) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& e) { return startsWithWords(e.term, words); });
}

} // namespace

const ScriptVocabulary::Property* ScriptVocabulary::propertyNamed(std::string_view term) const {
    return findTerm(properties, term);
}

const ScriptVocabulary::Command* ScriptVocabulary::commandNamed(std::string_view term) const {
    return findTerm(commands, term);
}

const ScriptVocabulary::Enumerator* ScriptVocabulary::enumeratorNamed(std::string_view term) const {
    return findTerm(enumerators, term);
}

const ScriptVocabulary::Property* ScriptVocabulary::propertyWithCode(FourCharCode code) const {
    return findCode(properties, code);
}

const ScriptVocabulary::Enumerator* ScriptVocabulary::enumeratorWithCode(FourCharCode code) const {
    return findCode(enumerators, code);
}

const ScriptVocabulary::Command* ScriptVocabulary::commandWithCodes(AEEventClass eventClass,
                                                                    AEEventID eventID) const {
    auto it = std::find_if(commands.begin(), commands.end(), [&](const Command& c) {
        return c.eventClass == eventClass && c.eventID == eventID;
    });
    return it == commands.end() ? nullptr : &*it;
}

bool ScriptVocabulary::hasTermStartingWith(std::string_view words) const {
    return anyStartsWith(properties, words) || anyStartsWith(commands, words) ||
           anyStartsWith(enumerators, words);
}
