#pragma once
// The parts the sessions controller works with, handed to it at construction: the session
// files on disk (the loaded sessions, reading, writing, the folders, packages), the calendar,
// the recording controller, the sessions window with its sheets, and the application around
// the window. None is owned; each outlives the controller. Main thread.

#include "SRSessionsCalendar.h"
#include "SRSessionsChrome.h"
#include "SRSessionsRecording.h"
#include "SRSessionsView.h"

#include "Sessions/Files/SRSessionFiles.h"

struct SRSessionsRoles {
    SRSessionFiles& files;
    SRSessionsCalendar& calendar;
    SRSessionsRecording& recording;
    SRSessionsView& view;
    SRSessionsChrome& chrome;
};
