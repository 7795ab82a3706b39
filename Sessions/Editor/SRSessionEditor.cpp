#include "SRSessionEditor.h"

SRSessionEditor::SRSessionEditor(Foundation::UserDefaults& defaults,
                                 SRSessionEditorController::Hooks hooks,
                                 SRSessionEditorServices services,
                                 const SRApplicationCatalog& catalog)
    : mController(defaults, std::move(hooks), catalog), mWindow(mController, std::move(services)) {
    mController.awakeFromNib();
}
