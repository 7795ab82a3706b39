// sonarel-osascript [-e LINE]... | FILE | (standard input)
// Prints the script's result as text (text unquoted, list items separated by ", ", records as
// {key:value}); nothing when the script has no result. On an error prints
// "syntax error: MESSAGE (NUMBER)" or "execution error: MESSAGE (NUMBER)" to standard error
// and exits with 1.

#include "AppleScript/ScriptClient.h"
#include "AppleScript/ScriptInterpreter.h"
#include "AppleScript/ScriptLexer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: sonarel-osascript [-e statement]... | [file]\n";
    return 1;
}

// At most one byte more than a script may hold, so an overlong script is refused, not cut.
bool readAll(std::istream& in, std::string& out) {
    std::vector<char> buffer(kMaxScriptLength + 1);
    in.read(buffer.data(), std::streamsize(buffer.size()));
    if (in.bad()) {
        return false;
    }
    out.assign(buffer.data(), std::size_t(in.gcount()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string source;
    bool lines = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-e") == 0) {
            if (++i >= argc) {
                return usage();
            }
            // In two steps: GCC 12 at -O3 falsely warns (-Wrestrict) on a literal + a temporary.
            source += lines ? "\n" : "";
            source += argv[i];
            lines = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (file.empty() && !lines) {
            file = argv[i];
        } else {
            return usage();
        }
    }
    if (!lines) {
        bool read;
        if (file.empty() || file == "-") {
            read = readAll(std::cin, source);
        } else {
            std::ifstream in(file, std::ios::binary);
            read = in.is_open() && readAll(in, source);
        }
        if (!read) {
            std::cerr << "sonarel-osascript: " << file << ": " << std::strerror(errno) << "\n";
            return 1;
        }
    }

    ScriptClientEnvironment environment;
    ScriptVocabularies vocabularies;
    ScriptOutcome outcome = ScriptRunSource(source, environment, &vocabularies);
    if (!outcome.ok()) {
        std::cerr << (outcome.error->isSyntaxError() ? "syntax error: " : "execution error: ")
                  << outcome.error->message << " (" << outcome.error->number << ")\n";
        return 1;
    }
    if (outcome.result.descriptorType() != typeNull) {
        std::cout << ScriptDisplayText(outcome.result, vocabularies) << "\n";
    }
    return 0;
}
