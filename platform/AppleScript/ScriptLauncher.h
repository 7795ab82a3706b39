#pragma once
// Starting an application that a script tells but that is not running, as telling an
// application does on the desktop. The program of an application is found by its name through
// Launch Services ("Sonarel Pro" is sonarel-pro beside the running program, "iCal"
// sonarel-ical), or is the program that the environment variable SONAREL_APP names for
// "Sonarel Pro".

#include <string>

// The program that runs the named application; empty when none is found.
std::string ScriptApplicationProgram(const std::string& applicationName);

// Starts the program detached from this process (its own session, standard streams on
// /dev/null), so it outlives the script; true without a start when the program already runs for
// this user and home (it is still starting). False when there is no program or it cannot start.
bool ScriptLaunchApplication(const std::string& applicationName);
