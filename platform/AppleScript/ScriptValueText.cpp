#include "AppleScript/ScriptValueText.h"

namespace {

enum class Form { Source, Display };

const ScriptVocabulary::Property* propertyFor(FourCharCode code, const ScriptVocabularies& v) {
    for (const ScriptVocabulary* vocabulary : v) {
        if (const auto* p = vocabulary->propertyWithCode(code)) {
            return p;
        }
    }
    return nullptr;
}

const ScriptVocabulary::Enumerator* enumeratorFor(FourCharCode code, const ScriptVocabularies& v) {
    for (const ScriptVocabulary* vocabulary : v) {
        if (const auto* e = vocabulary->enumeratorWithCode(code)) {
            return e;
        }
    }
    return nullptr;
}

std::string text(const NSAppleEventDescriptor& value, const ScriptVocabularies& v, Form form,
                 bool nested) {
    switch (value.descriptorType()) {
    case typeNull:
        return "missing value";
    case typeUnicodeText:
        return form == Form::Source ? ScriptStringLiteral(*value.stringValue())
                                    : *value.stringValue();
    case typeSInt32:
    case typeIEEE64BitFloatingPoint:
    case typeBoolean:
        return value.stringValue().value_or("");
    case typeEnumerated: {
        const auto* e = enumeratorFor(value.enumCodeValue(), v);
        return e ? e->term
                 : "\xC2\xAB"
                   "constant ****" +
                       FourCharCodeText(value.enumCodeValue()) + "\xC2\xBB";
    }
    case typeType:
        return "\xC2\xAB"
               "class " +
               FourCharCodeText(value.typeCodeValue()) + "\xC2\xBB";
    case typeAEList: {
        std::string out;
        for (std::size_t i = 1; i <= value.numberOfItems(); ++i) {
            out += (i > 1 ? ", " : "") + text(*value.descriptorAtIndex(i), v, form, true);
        }
        return form == Form::Display && !nested ? out : "{" + out + "}";
    }
    case typeAERecord: {
        std::string out;
        for (std::size_t i = 1; i <= value.numberOfItems(); ++i) {
            AEKeyword key = value.keywordForDescriptorAtIndex(i);
            const auto* p = propertyFor(key, v);
            out += (i > 1 ? ", " : "") +
                   (p ? p->term
                      : "\xC2\xAB"
                        "class " +
                            FourCharCodeText(key) + "\xC2\xBB") +
                   ":" + text(*value.descriptorAtIndex(i), v, form, true);
        }
        return "{" + out + "}";
    }
    default:
        return "\xC2\xAB"
               "data " +
               FourCharCodeText(value.descriptorType()) + "\xC2\xBB";
    }
}

} // namespace

std::string FourCharCodeText(FourCharCode code) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((code >> shift) & 0xFF);
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out;
}

std::string ScriptSourceText(const NSAppleEventDescriptor& value,
                             const ScriptVocabularies& vocabularies) {
    return text(value, vocabularies, Form::Source, false);
}

std::string ScriptDisplayText(const NSAppleEventDescriptor& value,
                              const ScriptVocabularies& vocabularies) {
    return text(value, vocabularies, Form::Display, false);
}

std::string ScriptStringLiteral(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}
