// A shared library that is no action plug-in: it lacks the entry point.
extern "C" int NotAnAction() {
    return 0;
}
