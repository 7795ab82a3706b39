#include "SRPrefsEditorAdapter.h"

SRPrefsEditorAdapter::SRPrefsEditorAdapter(Foundation::UserDefaults& defaults,
                                           SRSessionEditorController::Hooks hooks)
    : mServices(defaults), mEditor(defaults, std::move(hooks), mServices.services()) {}
