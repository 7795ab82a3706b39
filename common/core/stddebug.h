#pragma once
// The one diagnostic output of the libraries: failed checks, thrown errors and traces go to
// standard error; an assertion ends the process.

#ifdef __cplusplus
extern "C" {
#endif

// Prints "msg : err @ file:line\r\n" (or "msg @ file:line\r\n" when err is 0) to standard error.
// An empty or null msg becomes "Assert", "Throw" or "Trace" by the flags. When fatal is set the
// process ends with status err (1 when err would read as 0 to the parent). Any thread.
void Debug(const char* msg, long err, const char* file, const char* line, int thrown, int fatal);

#ifdef __cplusplus
}
#endif

#define SR_DEBUG_STR2(x) #x
#define SR_DEBUG_STR(x) SR_DEBUG_STR2(x)
// Report helpers that pass the source line as text, as Debug expects.
#define DEBUG_TRACE(file, msg, err) Debug((msg), (err), (file), SR_DEBUG_STR(__LINE__), 0, 0)
#define DEBUG_THROW(file, msg, err) Debug((msg), (err), (file), SR_DEBUG_STR(__LINE__), 1, 0)
#define DEBUG_ASSERT(file, msg, err) Debug((msg), (err), (file), SR_DEBUG_STR(__LINE__), 0, 1)
