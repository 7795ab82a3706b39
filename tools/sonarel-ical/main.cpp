// sonarel-ical: the calendar application. One instance per user: it answers the calendar's
// script commands on its script socket (a second start finds the socket taken and ends) and
// shows its window of events, which "bringicaltofront" brings forward; closing the window
// leaves it running for scripts. It ends on SIGTERM or SIGINT.
#include "AppKit/Application.h"
#include "AppleScript/ScriptServer.h"
#include "Calendar/CalendarApp.h"
#include "Calendar/CalendarScripting.h"
#include "EventWindow.h"

#include <QApplication>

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
    QApplication::setQuitOnLastWindowClosed(false);
    EventWindow window(calendar);
    calendar.setFrontAction([&window] { window.bringToFront(); });
    calendar.setChangeAction([&window] { window.reload(); });
    window.show();
    int status = application.run();
    server->stop();
    return status;
}
