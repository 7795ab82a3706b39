#include "AppleScript/ScriptParser.h"

#include "AppleScript/ScriptLexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace {

using Kind = ScriptToken::Kind;
using ExprPtr = std::unique_ptr<ScriptExpr>;

constexpr int kMaxDepth = 64; // nested blocks and expressions
constexpr std::size_t kMaxTermWords = 6;

constexpr std::array kReserved = {"tell",        "end",   "to",     "set",    "get",  "return",
                                  "if",          "then",  "else",   "repeat", "with", "in",
                                  "of",          "is",    "not",    "item",   "true", "false",
                                  "application", "equal", "equals", "missing"};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool reserved(std::string_view word) {
    std::string w = lower(word);
    return std::find(kReserved.begin(), kReserved.end(), w) != kReserved.end();
}

class Parser {
public:
    Parser(std::vector<ScriptToken> tokens, ScriptEnvironment& environment)
        : t_(std::move(tokens)), env_(environment) {}

    std::optional<ScriptProgram> run(ScriptError* error) {
        ScriptProgram program;
        if (!block(program.statements, /*topLevel=*/true) || !expect(Kind::End)) {
            if (error) {
                *error = error_;
            }
            return std::nullopt;
        }
        program.applications = std::move(applications_);
        return program;
    }

private:
    // Token access -------------------------------------------------------------------------
    const ScriptToken& peek(std::size_t ahead = 0) const {
        return t_[std::min(pos_ + ahead, t_.size() - 1)];
    }
    bool isWord(std::string_view word, std::size_t ahead = 0) const {
        const ScriptToken& t = peek(ahead);
        return t.kind == Kind::Word && lower(t.text) == word;
    }
    bool isSymbol(std::string_view symbol) const {
        return peek().kind == Kind::Symbol && peek().text == symbol;
    }
    bool acceptWord(std::string_view word) {
        if (!isWord(word)) {
            return false;
        }
        ++pos_;
        return true;
    }
    bool acceptSymbol(std::string_view symbol) {
        if (!isSymbol(symbol)) {
            return false;
        }
        ++pos_;
        return true;
    }

    static std::string describe(const ScriptToken& t) {
        switch (t.kind) {
        case Kind::Word:
            return reserved(t.text) ? "\"" + t.text + "\"" : "identifier \"" + t.text + "\"";
        case Kind::String:
            return "the string \"" + t.text.substr(0, 40) + "\"";
        case Kind::Integer:
        case Kind::Real:
            return "number " + t.text;
        case Kind::Symbol:
            return "\"" + t.text + "\"";
        case Kind::LineEnd:
            return "end of line";
        case Kind::End:
            return "end of script";
        }
        return "something else";
    }

    bool fail(const std::string& expected) {
        if (error_.number == 0) {
            const ScriptToken& t = peek();
            error_ = {errOSASyntaxError,
                      "Expected " + expected + " but found " + describe(t) + " (line " +
                          std::to_string(t.line) + ").",
                      t.line};
        }
        return false;
    }
    bool failWith(ScriptError e) {
        if (error_.number == 0) {
            error_ = std::move(e);
        }
        return false;
    }

    bool expect(Kind kind) {
        if (peek().kind != kind) {
            return fail(kind == Kind::End ? "end of script" : "end of line");
        }
        ++pos_;
        return true;
    }
    bool expectWord(std::string_view word) {
        // Appended, not prepended: GCC 12 at -O3 falsely warns (-Wrestrict) on a literal + a
        // temporary.
        return acceptWord(word) || fail(std::string("\"").append(word).append("\""));
    }

    struct Depth {
        explicit Depth(Parser& p) : p_(p) { ++p_.depth_; }
        ~Depth() { --p_.depth_; }
        bool ok() const { return p_.depth_ <= kMaxDepth || p_.fail("a less deeply nested script"); }
        Parser& p_;
    };

    // Statements ---------------------------------------------------------------------------
    bool blockEnds() const { return peek().kind == Kind::End || isWord("end") || isWord("else"); }

    bool block(std::vector<ScriptStatement>& out, bool topLevel) {
        Depth depth(*this);
        if (!depth.ok()) {
            return false;
        }
        while (true) {
            while (peek().kind == Kind::LineEnd) {
                ++pos_;
            }
            if (blockEnds()) {
                return topLevel && peek().kind != Kind::End ? fail("end of script") : true;
            }
            ScriptStatement s;
            if (!statement(s) || !expect(Kind::LineEnd)) {
                return false;
            }
            out.push_back(std::move(s));
        }
    }

    bool endOf(std::string_view word) {
        if (!expectWord("end")) {
            return false;
        }
        acceptWord(word);
        return true;
    }

    bool statement(ScriptStatement& s) {
        s.line = peek().line;
        if (acceptWord("tell")) {
            return tell(s);
        }
        if (acceptWord("if")) {
            return ifStatement(s);
        }
        if (acceptWord("repeat")) {
            return repeat(s);
        }
        return simpleStatement(s);
    }

    bool tell(ScriptStatement& s) {
        s.kind = ScriptStatement::Kind::Tell;
        if (!expectWord("application")) {
            return false;
        }
        if (peek().kind != Kind::String) {
            return fail("an application name");
        }
        s.application = peek().text;
        ++pos_;
        ScriptError e;
        ScriptTarget* target = env_.targetForApplication(s.application, &e);
        if (!target) {
            return failWith(e);
        }
        if (std::find(applications_.begin(), applications_.end(), s.application) ==
            applications_.end()) {
            applications_.push_back(s.application);
        }
        const ScriptVocabulary* outer = vocabulary_;
        std::string outerApp = application_;
        vocabulary_ = &target->scriptVocabulary();
        application_ = s.application;
        bool ok;
        if (acceptWord("to")) {
            s.body.emplace_back();
            s.body.back().line = peek().line;
            ok = simpleStatement(s.body.back());
        } else {
            ok = expect(Kind::LineEnd) && block(s.body, false) && endOf("tell");
        }
        vocabulary_ = outer;
        application_ = outerApp;
        return ok;
    }

    bool ifStatement(ScriptStatement& s) {
        s.kind = ScriptStatement::Kind::If;
        if (!(s.value = expression()) || !expectWord("then")) {
            return false;
        }
        if (peek().kind != Kind::LineEnd) { // one line: if COND then STATEMENT
            s.body.emplace_back();
            s.body.back().line = peek().line;
            return simpleStatement(s.body.back());
        }
        if (!block(s.body, false)) {
            return false;
        }
        if (acceptWord("else")) {
            if (acceptWord("if")) { // else if: a nested if that shares the one "end if"
                s.elseBody.emplace_back();
                s.elseBody.back().line = peek().line;
                return ifStatement(s.elseBody.back());
            }
            if (!expect(Kind::LineEnd) || !block(s.elseBody, false)) {
                return false;
            }
        }
        return endOf("if");
    }

    bool repeat(ScriptStatement& s) {
        s.kind = ScriptStatement::Kind::Repeat;
        if (!expectWord("with")) {
            return false;
        }
        if (peek().kind != Kind::Word || reserved(peek().text)) {
            return fail("a variable name");
        }
        s.variable = lower(peek().text);
        ++pos_;
        if (!expectWord("in") || !(s.value = expression()) || !expect(Kind::LineEnd)) {
            return false;
        }
        return block(s.body, false) && endOf("repeat");
    }

    bool simpleStatement(ScriptStatement& s) {
        if (acceptWord("set")) {
            s.kind = ScriptStatement::Kind::Set;
            if (!(s.target = settable()) || !expectWord("to")) {
                return false;
            }
            return bool(s.value = expression());
        }
        if (acceptWord("return")) {
            s.kind = ScriptStatement::Kind::Return;
            if (startsExpression()) {
                return bool(s.value = expression());
            }
            return true;
        }
        acceptWord("get");
        s.kind = ScriptStatement::Kind::Expression;
        return bool(s.value = expression());
    }

    ExprPtr settable() {
        int line = peek().line;
        if (ExprPtr term = vocabularyTerm(/*settable=*/true)) {
            return term;
        }
        if (error_.number != 0) {
            return nullptr;
        }
        if (peek().kind == Kind::Word && !reserved(peek().text)) {
            return variable(line);
        }
        fail("a variable or a property");
        return nullptr;
    }

    // Expressions --------------------------------------------------------------------------
    bool startsExpression() const {
        const ScriptToken& t = peek();
        switch (t.kind) {
        case Kind::String:
        case Kind::Integer:
        case Kind::Real:
            return true;
        case Kind::Symbol:
            return t.text == "{" || t.text == "(" || t.text == "-";
        case Kind::Word: {
            std::string w = lower(t.text);
            return !reserved(w) || w == "item" || w == "true" || w == "false" || w == "missing";
        }
        default:
            return false;
        }
    }

    ExprPtr expression() {
        Depth depth(*this);
        if (!depth.ok()) {
            return nullptr;
        }
        ExprPtr left = primary();
        if (!left) {
            return nullptr;
        }
        int line = peek().line;
        bool negated = false;
        if (acceptWord("is") || acceptWord("equals")) {
            negated = acceptWord("not");
            if (acceptWord("equal")) {
                acceptWord("to");
            }
        } else if (acceptSymbol("=")) {
        } else if (acceptSymbol("\xE2\x89\xA0")) {
            negated = true;
        } else {
            return left;
        }
        ExprPtr right = primary();
        if (!right) {
            return nullptr;
        }
        auto e = std::make_unique<ScriptExpr>();
        e->kind = ScriptExpr::Kind::Compare;
        e->line = line;
        e->negated = negated;
        e->operands.push_back(std::move(left));
        e->operands.push_back(std::move(right));
        return e;
    }

    ExprPtr literal(NSAppleEventDescriptor value, int line) {
        auto e = std::make_unique<ScriptExpr>();
        e->kind = ScriptExpr::Kind::Literal;
        e->line = line;
        e->literal = std::move(value);
        return e;
    }

    ExprPtr number(bool negative) {
        const ScriptToken& t = peek();
        int line = t.line;
        std::string text = (negative ? "-" : "") + t.text;
        bool isReal = t.kind == Kind::Real;
        ++pos_;
        if (!isReal) {
            std::int32_t value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc() && end == text.data() + text.size()) {
                return literal(NSAppleEventDescriptor::descriptorWithInt32(value), line);
            }
        }
        double real = 0;
        std::from_chars(text.data(), text.data() + text.size(), real);
        return literal(NSAppleEventDescriptor::descriptorWithDouble(real), line);
    }

    ExprPtr listLiteral(int line) {
        auto e = std::make_unique<ScriptExpr>();
        e->kind = ScriptExpr::Kind::List;
        e->line = line;
        if (acceptSymbol("}")) {
            return e;
        }
        do {
            ExprPtr item = expression();
            if (!item) {
                return nullptr;
            }
            e->operands.push_back(std::move(item));
        } while (acceptSymbol(","));
        if (!acceptSymbol("}")) {
            fail("\",\" or \"}\"");
            return nullptr;
        }
        return e;
    }

    ExprPtr ofOperand(ExprPtr e) {
        if (!expectWord("of")) {
            return nullptr;
        }
        ExprPtr of = primary();
        if (!of) {
            return nullptr;
        }
        e->operands.push_back(std::move(of));
        return e;
    }

    ExprPtr primary() {
        Depth depth(*this);
        if (!depth.ok()) {
            return nullptr;
        }
        const ScriptToken& t = peek();
        int line = t.line;
        switch (t.kind) {
        case Kind::String: {
            std::string text = t.text;
            ++pos_;
            return literal(NSAppleEventDescriptor::descriptorWithString(std::move(text)), line);
        }
        case Kind::Integer:
        case Kind::Real:
            return number(false);
        case Kind::Symbol:
            if (acceptSymbol("{")) {
                return listLiteral(line);
            }
            if (acceptSymbol("(")) {
                ExprPtr inner = expression();
                if (inner && !acceptSymbol(")")) {
                    fail("\")\"");
                    return nullptr;
                }
                return inner;
            }
            if (acceptSymbol("-") && (peek().kind == Kind::Integer || peek().kind == Kind::Real)) {
                return number(true);
            }
            break;
        case Kind::Word:
            return wordExpression(line);
        default:
            break;
        }
        fail("an expression");
        return nullptr;
    }

    ExprPtr wordExpression(int line) {
        if (acceptWord("true") || acceptWord("false")) {
            return literal(
                NSAppleEventDescriptor::descriptorWithBoolean(isWordAt(pos_ - 1, "true")), line);
        }
        if (acceptWord("missing")) {
            return expectWord("value") ? literal(NSAppleEventDescriptor(), line) : nullptr;
        }
        if (acceptWord("item")) {
            auto e = std::make_unique<ScriptExpr>();
            e->kind = ScriptExpr::Kind::Item;
            e->line = line;
            ExprPtr index = primary();
            if (!index) {
                return nullptr;
            }
            e->operands.push_back(std::move(index));
            return ofOperand(std::move(e));
        }
        if (ExprPtr term = vocabularyTerm(/*settable=*/false)) {
            return term;
        }
        if (error_.number != 0) {
            return nullptr;
        }
        if (reserved(peek().text)) {
            fail("an expression");
            return nullptr;
        }
        return variable(line);
    }

    // The word at the cursor as a variable (names ignore case).
    ExprPtr variable(int line) {
        auto e = std::make_unique<ScriptExpr>();
        e->kind = ScriptExpr::Kind::Variable;
        e->line = line;
        e->name = lower(peek().text);
        ++pos_;
        return e;
    }

    bool isWordAt(std::size_t index, std::string_view word) const {
        return index < t_.size() && t_[index].kind == Kind::Word && lower(t_[index].text) == word;
    }

    // The longest run of words at the cursor that is a term of the vocabulary being told;
    // nullptr (no error) when there is none.
    ExprPtr vocabularyTerm(bool settable) {
        if (!vocabulary_) {
            return nullptr;
        }
        std::string words;
        std::string best;
        std::size_t bestCount = 0;
        for (std::size_t n = 0; n < kMaxTermWords && peek(n).kind == Kind::Word; ++n) {
            words += (n ? " " : "") + peek(n).text;
            if (vocabulary_->propertyNamed(words) || vocabulary_->commandNamed(words) ||
                vocabulary_->enumeratorNamed(words)) {
                best = words;
                bestCount = n + 1;
            }
            if (!vocabulary_->hasTermStartingWith(words)) {
                break;
            }
        }
        if (bestCount == 0) {
            return nullptr;
        }
        int line = peek().line;
        pos_ += bestCount;
        auto e = std::make_unique<ScriptExpr>();
        e->line = line;
        e->name = best;
        e->application = application_;
        if (const auto* p = vocabulary_->propertyNamed(best)) {
            e->code = p->code;
            e->kind = ScriptExpr::Kind::Property;
            if (!settable && isWord("of")) {
                e->kind = ScriptExpr::Kind::Field;
                return ofOperand(std::move(e));
            }
            return e;
        }
        if (settable) {
            pos_ -= bestCount;
            fail("a variable or a property");
            return nullptr;
        }
        if (const auto* c = vocabulary_->commandNamed(best)) {
            e->kind = ScriptExpr::Kind::Command;
            e->eventClass = c->eventClass;
            e->eventID = c->eventID;
            if (startsExpression()) {
                ExprPtr direct = expression();
                if (!direct) {
                    return nullptr;
                }
                e->operands.push_back(std::move(direct));
            }
            return e;
        }
        e->kind = ScriptExpr::Kind::Literal;
        e->literal = NSAppleEventDescriptor::descriptorWithEnumCode(
            vocabulary_->enumeratorNamed(best)->code);
        return e;
    }

    std::vector<ScriptToken> t_;
    std::size_t pos_ = 0;
    ScriptEnvironment& env_;
    const ScriptVocabulary* vocabulary_ = nullptr;
    std::string application_;
    std::vector<std::string> applications_;
    ScriptError error_;
    int depth_ = 0;
};

} // namespace

std::optional<ScriptProgram> ScriptCompile(std::string_view source, ScriptEnvironment& environment,
                                           ScriptError* error) {
    std::optional<std::vector<ScriptToken>> tokens = ScriptLex(source, error);
    if (!tokens) {
        return std::nullopt;
    }
    return Parser(std::move(*tokens), environment).run(error);
}
