#pragma once
// Where the tracker server is: the text "host:port". The environment variable SONAREL_TRACKER
// wins; else the value the application hands in from its user defaults; else the shipped
// default "localhost:42024". Main thread.

#include "Carbon/MacTypes.h"

constexpr char kTrackerDefaultServer[] = "localhost:42024";
constexpr char kTrackerServerEnvironment[] = "SONAREL_TRACKER";

// The application's setting (null or empty forgets it); at most 255 characters are kept.
void Tracker_SetServerText(const char* text);
// Writes the text in effect into buffer (size bytes, always terminated).
void Tracker_GetServerText(char* buffer, UInt32 size);
