#include "AppleScript/ScriptInterpreter.h"

#include "AppleScript/ScriptParser.h"

namespace {

bool equalValues(const NSAppleEventDescriptor& a, const NSAppleEventDescriptor& b) {
    auto numeric = [](const NSAppleEventDescriptor& d) {
        return d.descriptorType() == typeSInt32 || d.descriptorType() == typeIEEE64BitFloatingPoint;
    };
    if (numeric(a) && numeric(b)) {
        return a.doubleValue() == b.doubleValue();
    }
    return a == b;
}

} // namespace

ScriptOutcome ScriptInterpreter::run(const ScriptProgram& program) {
    program_ = &program;
    variables_.clear();
    result_ = {};
    error_.reset();
    Flow flow = statements(program.statements);
    ScriptOutcome outcome;
    if (flow == Flow::Fail) {
        outcome.error = error_;
    } else {
        outcome.result = result_;
    }
    return outcome;
}

ScriptVocabularies ScriptInterpreter::vocabularies(const ScriptProgram& program) {
    ScriptVocabularies out;
    for (const std::string& name : program.applications) {
        ScriptError ignored;
        if (ScriptTarget* target = env_.targetForApplication(name, &ignored)) {
            out.push_back(&target->scriptVocabulary());
        }
    }
    return out;
}

bool ScriptInterpreter::fail(OSStatus number, std::string message) {
    error_ = ScriptError{number, std::move(message), 0};
    return false;
}

std::string ScriptInterpreter::source(const NSAppleEventDescriptor& value) {
    return ScriptSourceText(value, program_ ? vocabularies(*program_) : ScriptVocabularies{});
}

ScriptInterpreter::Flow ScriptInterpreter::statements(const std::vector<ScriptStatement>& list) {
    for (const ScriptStatement& s : list) {
        Flow flow = statement(s);
        if (flow != Flow::Next) {
            return flow;
        }
    }
    return Flow::Next;
}

ScriptInterpreter::Flow ScriptInterpreter::statement(const ScriptStatement& s) {
    NSAppleEventDescriptor value;
    switch (s.kind) {
    case ScriptStatement::Kind::Expression:
        if (!eval(*s.value, value)) {
            return Flow::Fail;
        }
        result_ = value;
        return Flow::Next;
    case ScriptStatement::Kind::Set:
        if (!eval(*s.value, value)) {
            return Flow::Fail;
        }
        if (s.target->kind == ScriptExpr::Kind::Variable) {
            variables_[s.target->name] = value;
        } else {
            NSAppleEventDescriptor ignored;
            if (!request(*s.target, &value, ignored)) {
                return Flow::Fail;
            }
        }
        result_ = value;
        return Flow::Next;
    case ScriptStatement::Kind::Return:
        if (s.value && !eval(*s.value, value)) {
            return Flow::Fail;
        }
        result_ = value;
        return Flow::Return;
    case ScriptStatement::Kind::Tell:
        return statements(s.body);
    case ScriptStatement::Kind::Repeat:
        return repeat(s);
    case ScriptStatement::Kind::If:
        if (!eval(*s.value, value)) {
            return Flow::Fail;
        }
        if (value.descriptorType() != typeBoolean) {
            fail(errAECoercionFail, "Can't make " + source(value) + " into type boolean.");
            return Flow::Fail;
        }
        return statements(value.booleanValue() ? s.body : s.elseBody);
    }
    return Flow::Next;
}

ScriptInterpreter::Flow ScriptInterpreter::repeat(const ScriptStatement& s) {
    NSAppleEventDescriptor list;
    if (!eval(*s.value, list)) {
        return Flow::Fail;
    }
    if (list.descriptorType() != typeAEList) {
        fail(errAECoercionFail, "Can't make " + source(list) + " into type list.");
        return Flow::Fail;
    }
    for (std::size_t i = 1; i <= list.numberOfItems(); ++i) {
        variables_[s.variable] = *list.descriptorAtIndex(i);
        Flow flow = statements(s.body);
        if (flow != Flow::Next) {
            return flow;
        }
    }
    return Flow::Next;
}

bool ScriptInterpreter::eval(const ScriptExpr& e, NSAppleEventDescriptor& out) {
    switch (e.kind) {
    case ScriptExpr::Kind::Literal:
        out = e.literal;
        return true;
    case ScriptExpr::Kind::Variable: {
        auto it = variables_.find(e.name);
        if (it == variables_.end() || it->second.descriptorType() == typeNull) {
            return fail(errOSAUndefinedVariable, "The variable " + e.name + " is not defined.");
        }
        out = it->second;
        return true;
    }
    case ScriptExpr::Kind::List:
        out = NSAppleEventDescriptor::listDescriptor();
        for (const auto& operand : e.operands) {
            NSAppleEventDescriptor item;
            if (!eval(*operand, item)) {
                return false;
            }
            out.insertDescriptor(std::move(item), 0);
        }
        return true;
    case ScriptExpr::Kind::Property:
    case ScriptExpr::Kind::Command:
        return request(e, nullptr, out);
    case ScriptExpr::Kind::Field:
        return field(e, out);
    case ScriptExpr::Kind::Item:
        return item(e, out);
    case ScriptExpr::Kind::Compare: {
        NSAppleEventDescriptor a, b;
        if (!eval(*e.operands[0], a) || !eval(*e.operands[1], b)) {
            return false;
        }
        out = NSAppleEventDescriptor::descriptorWithBoolean(equalValues(a, b) != e.negated);
        return true;
    }
    }
    return fail(errOSASystemError, "Unknown expression.");
}

bool ScriptInterpreter::item(const ScriptExpr& e, NSAppleEventDescriptor& out) {
    NSAppleEventDescriptor index, container;
    if (!eval(*e.operands[0], index) || !eval(*e.operands[1], container)) {
        return false;
    }
    if (index.descriptorType() != typeSInt32) {
        return fail(errAECoercionFail, "Can't make " + source(index) + " into type integer.");
    }
    std::int64_t n = index.int32Value();
    std::int64_t count = std::int64_t(container.numberOfItems());
    if (n < 0) {
        n += count + 1; // item -1 is the last
    }
    if (container.descriptorType() != typeAEList || n < 1 || n > count) {
        return fail(errAENoSuchObject,
                    "Can't get item " + source(index) + " of " + source(container) + ".");
    }
    out = *container.descriptorAtIndex(std::size_t(n));
    return true;
}

bool ScriptInterpreter::field(const ScriptExpr& e, NSAppleEventDescriptor& out) {
    NSAppleEventDescriptor record;
    if (!eval(*e.operands[0], record)) {
        return false;
    }
    std::optional<NSAppleEventDescriptor> value;
    if (record.descriptorType() == typeAERecord) {
        value = record.descriptorForKeyword(e.code);
    }
    if (!value) {
        return fail(errAENoSuchObject, "Can't get " + e.name + " of " + source(record) + ".");
    }
    out = *value;
    return true;
}

bool ScriptInterpreter::request(const ScriptExpr& e, const NSAppleEventDescriptor* setValue,
                                NSAppleEventDescriptor& out) {
    ScriptError connectError;
    ScriptTarget* target = env_.targetForApplication(e.application, &connectError);
    if (!target) {
        error_ = connectError;
        return false;
    }
    ScriptReply reply;
    std::optional<NSAppleEventDescriptor> direct;
    if (e.kind == ScriptExpr::Kind::Command) {
        if (!e.operands.empty()) {
            direct = NSAppleEventDescriptor();
            if (!eval(*e.operands[0], *direct)) {
                return false;
            }
        }
        reply = target->handleCommand(e.eventClass, e.eventID, direct);
    } else if (setValue) {
        reply = target->setProperty(e.code, *setValue);
    } else {
        reply = target->getProperty(e.code);
    }
    if (reply.ok()) {
        out = reply.result.value_or(NSAppleEventDescriptor());
        return true;
    }
    std::string message = reply.message;
    if (message.empty()) {
        std::string of = " of application \"" + e.application + "\"";
        switch (reply.error) {
        case errAEEventNotHandled:
            message = "application \"" + e.application + "\" doesn't understand the \"" + e.name +
                      "\" message.";
            break;
        case errAETimeout:
            message = "AppleEvent timed out.";
            break;
        case procNotFound:
            message = "Application isn't running.";
            break;
        default:
            message = setValue ? "Can't set " + e.name + of + " to " + source(*setValue) + "."
                               : "Can't get " + e.name + of + ".";
        }
    }
    return fail(reply.error, e.application + " got an error: " + message);
}

ScriptOutcome ScriptRunSource(std::string_view source, ScriptEnvironment& environment,
                              ScriptVocabularies* vocabularies) {
    ScriptError error;
    std::optional<ScriptProgram> program = ScriptCompile(source, environment, &error);
    if (!program) {
        return {NSAppleEventDescriptor(), error};
    }
    ScriptInterpreter interpreter(environment);
    ScriptOutcome outcome = interpreter.run(*program);
    if (vocabularies) {
        *vocabularies = interpreter.vocabularies(*program);
    }
    return outcome;
}
