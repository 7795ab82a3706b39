// sonarel-ical: the calendar application. One instance per user: it answers the calendar's
// script commands on its script socket (a second start finds the socket taken and ends) and
// ends on SIGTERM, SIGINT or when its last window is closed after being shown.
#include "AppKit/Application.h"
#include "AppleScript/ScriptServer.h"
#include "Calendar/CalendarApp.h"
#include "Calendar/CalendarScripting.h"

#include <cstdio>

int main(int argc, char** argv) {
    AppKit::Application application(argc, argv);
    application.terminateOnSignals();
    Calendars::CalendarApp calendar(Calendars::kSessionsCalendarName,
                                    Calendars::CalendarApp::Script::Served);
    calendar.launch();
    Calendars::CalendarScriptTarget target(calendar);
    ScriptError error;
    std::unique_ptr<ScriptServer> server =
        ScriptServer::start(Calendars::kApplicationName, target, &error);
    if (!server) {
        std::fprintf(stderr, "sonarel-ical: %s\n", error.message.c_str());
        return 1;
    }
    int status = application.run();
    server->stop();
    return status;
}
