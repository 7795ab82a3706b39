#include "SRPrefsEditorAdapter.h"

SRPrefsEditorAdapter::SRPrefsEditorAdapter(Foundation::UserDefaults& defaults,
                                           SRSessionEditorController::Hooks hooks,
                                           SRAppEditorServices::Images images)
    : mServices(defaults, std::move(images)),
      mEditor(defaults, std::move(hooks), mServices.services()) {}
