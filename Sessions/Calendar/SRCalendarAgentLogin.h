#pragma once
// The calendar agent, which fires the calendar's alarms and so opens scheduled sessions, as an
// item started at the user's login: an XDG autostart entry ($XDG_CONFIG_HOME/autostart) made
// from the template among the resources (desktop/sonarel-calendar-agent.desktop), whose Exec line
// names the agent by its absolute path (sonarel-calendar-agent beside the running program, as
// installed or built), since a login's PATH need not hold that folder. It is there while some
// session is scheduled and gone when none is; putting it there also starts the agent when it
// does not run yet, since the login that would start it may be long away. Main thread.

#include <string>

namespace SRCalendarAgentLogin {

inline constexpr const char* kEntryName = "sonarel-calendar-agent.desktop";
inline constexpr const char* kAgentApplication = "Calendar Agent";

std::string entryPath();
std::string templatePath();
// The template's text with its Exec line naming the program at that path (quoted as a desktop
// entry's Exec value wants it); the template as it is for an empty path.
std::string entryText(const std::string& templateText, const std::string& program);
// Puts the entry in place (when missing or different from the template) and starts the agent
// when it does not run; false when the template is missing or the entry cannot be written.
bool install();
// Removes the entry; the running agent goes on until the session ends.
void remove();

} // namespace SRCalendarAgentLogin
