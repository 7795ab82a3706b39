#include "SRSessionsApplicationEnvironment.h"

SRSessionsApplicationEnvironment::SRSessionsApplicationEnvironment(SRSessionsApplicationHooks hooks)
    : mDefaults(hooks.defaults ? *hooks.defaults : Foundation::UserDefaults::standard()),
      mCalendar(std::move(hooks.calendarRunning)), mRecording(hooks.recController),
      mFiles(mDefaults, mSheets, &mCalendar.scheduler()),
      mSheets(mDefaults, std::move(hooks.window)) {}
