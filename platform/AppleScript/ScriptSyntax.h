#pragma once
// The tree of a compiled script: statements and the expressions in them. Terms of an
// application's vocabulary are resolved to their codes when the script is compiled, so a
// tree names the application each property and command goes to.

#include "AppleScript/AppleEventDescriptor.h"

#include <memory>
#include <string>
#include <vector>

struct ScriptExpr {
    enum class Kind {
        Literal,  // literal
        Variable, // name
        List,     // operands: the items
        Property, // code of a property of application
        Field,    // code (named term) of operands[0], a record
        Item,     // item operands[0] of operands[1]
        Compare,  // operands[0] = operands[1], or not equal when negated
        Command,  // eventClass/eventID of application; operands[0] the direct parameter if any
    };
    Kind kind = Kind::Literal;
    int line = 0;
    NSAppleEventDescriptor literal;
    std::string name; // a variable's name (lower case), or the term as the script wrote it
    std::string application;
    FourCharCode code = 0;
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    bool negated = false;
    std::vector<std::unique_ptr<ScriptExpr>> operands;
};

struct ScriptStatement {
    enum class Kind {
        Expression, // value
        Set,        // target (a variable or a property) to value
        Return,     // value, when given
        Tell,       // application; body
        Repeat,     // with variable in value: body
        If,         // value the condition; body, elseBody
    };
    Kind kind = Kind::Expression;
    int line = 0;
    std::unique_ptr<ScriptExpr> target;
    std::unique_ptr<ScriptExpr> value;
    std::string variable;
    std::string application;
    std::vector<ScriptStatement> body;
    std::vector<ScriptStatement> elseBody;
};

struct ScriptProgram {
    std::vector<ScriptStatement> statements;
    std::vector<std::string> applications; // every application the script tells, once each
};
