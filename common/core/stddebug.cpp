#include "stddebug.h"

#include <cstdio>
#include <cstdlib>

extern "C" void Debug(const char* msg, long err, const char* file, const char* line, int thrown,
                      int fatal) {
    if (msg == nullptr || msg[0] == '\0') {
        msg = fatal ? "Assert" : (thrown ? "Throw" : "Trace");
    }
    if (file == nullptr) {
        file = "";
    }
    if (line == nullptr) {
        line = "";
    }
    if (err != 0) {
        std::fprintf(stderr, "%s : %ld @ %s:%s\r\n", msg, err, file, line);
    } else {
        std::fprintf(stderr, "%s @ %s:%s\r\n", msg, file, line);
    }
    std::fflush(stderr);
    if (fatal) {
        // A status whose low byte is 0 (0, -256, ...) would tell the parent "success".
        int status = static_cast<int>(err);
        if ((status & 0xff) == 0) {
            status = 1;
        }
        std::exit(status);
    }
}
