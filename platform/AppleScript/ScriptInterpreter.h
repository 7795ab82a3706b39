#pragma once
// Runs a compiled script: variables, the statements of the tree, and the requests of
// properties and commands sent to the applications the script tells (through the
// environment). A run answers the script's result (the value of `return`, else of the last
// statement; "no value" as a null descriptor) or the error that stopped it. Runs on the
// caller's thread and blocks while the applications answer.

#include "AppleScript/ScriptEnvironment.h"
#include "AppleScript/ScriptSyntax.h"
#include "AppleScript/ScriptValueText.h"

#include <map>
#include <optional>
#include <string>

struct ScriptOutcome {
    NSAppleEventDescriptor result;
    std::optional<ScriptError> error;
    bool ok() const { return !error; }
};

class ScriptInterpreter {
public:
    explicit ScriptInterpreter(ScriptEnvironment& environment) : env_(environment) {}

    ScriptOutcome run(const ScriptProgram& program);

    // The vocabularies of the applications a program tells, for naming its values.
    ScriptVocabularies vocabularies(const ScriptProgram& program);

private:
    enum class Flow { Next, Return, Fail };

    Flow statements(const std::vector<ScriptStatement>& list);
    Flow statement(const ScriptStatement& s);
    Flow repeat(const ScriptStatement& s);
    bool eval(const ScriptExpr& e, NSAppleEventDescriptor& out);
    bool item(const ScriptExpr& e, NSAppleEventDescriptor& out);
    bool field(const ScriptExpr& e, NSAppleEventDescriptor& out);
    bool request(const ScriptExpr& e, const NSAppleEventDescriptor* setValue,
                 NSAppleEventDescriptor& out);
    bool fail(OSStatus number, std::string message);
    std::string source(const NSAppleEventDescriptor& value);

    ScriptEnvironment& env_;
    const ScriptProgram* program_ = nullptr;
    std::map<std::string, NSAppleEventDescriptor> variables_;
    NSAppleEventDescriptor result_;
    std::optional<ScriptError> error_;
};

// Compiles and runs in one step, as the script command line does.
ScriptOutcome ScriptRunSource(std::string_view source, ScriptEnvironment& environment,
                              ScriptVocabularies* vocabularies = nullptr);
