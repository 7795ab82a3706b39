#pragma once
// The editor's processing tab on screen: the pre-processor's lead time, its file with a
// chooser, the application that opens it and whether that application is quit at the stop;
// the post-processor's file and application. Main thread.

#include "SREditorPage.h"
#include "SRProcessingTab.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class SRProcessingPage : public SREditorPage {
public:
    // Lead-time items: title and seconds (the item's tag).
    struct LeadTime {
        const char* title;
        std::uint32_t seconds;
    };
    static const std::vector<LeadTime>& leadTimes();

    SRProcessingPage(SRSessionEditorController& editor, ChooserOpener openChooser);

    void readForm(SRSessionEditorForm& form) const override;

protected:
    void showSession(const SRSession& session,
                     const SRSessionEditorController::Display& shown) override;

private:
    using Processor = SRProcessingTab::Processor;
    // The path field, its chooser button and the application pop-up of one processor.
    struct Controls {
        QLineEdit* path = nullptr;
        QComboBox* app = nullptr;
    };
    Controls makeProcessor(Processor which, const QString& label);
    void appChosen(Processor which, int index);
    static void showMenu(const Controls& controls, const SRProcessingTab::AppMenu& menu);
    static std::optional<std::string> chosenApp(const QComboBox* popUp);

    QComboBox* mLeadTime = nullptr;
    Controls mPre;
    Controls mPost;
    QCheckBox* mQuitOnStop = nullptr;
};
