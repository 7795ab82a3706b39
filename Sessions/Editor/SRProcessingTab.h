#pragma once
// The session editor's processing tab: the pre-processor opened a lead time before a recording
// starts and the post-processor opened after it ends, each with the application chosen to open
// it, and whether the pre-processor's application is quit at the stop. Edits the session in
// place. Main thread.

#include "SRApplicationCatalog.h"
#include "SRApplicationMenuItem.h"
#include "SessionModel/SRSession.h"

#include <optional>
#include <string>
#include <vector>

class SRProcessingTab {
public:
    enum class Processor { Pre, Post };

    // One application pop-up: the application items (a separator and "Other..." follow them in
    // the view), whether it is enabled and which item is selected.
    struct AppMenu {
        std::vector<SRApplicationMenuItem> items;
        bool enabled = false;
        std::optional<std::size_t> selected;
    };

    struct Display {
        std::uint32_t leadTime = 0; // tag of the lead-time item to select
        AppMenu preMenu;
        AppMenu postMenu;
        std::optional<std::string> prePath;
        std::optional<std::string> postPath;
    };

    // The catalog is not owned and must outlive the tab.
    explicit SRProcessingTab(const SRApplicationCatalog& catalog = SRApplicationCatalog::desktop());

    void setSession(SRSession* session) { mSession = session; }

    // Rebuilds both menus (which may set a processor's application to the file manager when
    // the menu cannot list it) and shows the paths.
    Display updateProcessingTab();
    // One menu for a processor path and an application identifier.
    AppMenu updateProcessAppMenu(Processor which);

    // The application pop-up chose an item (its identifier).
    void changeProcessorApp(Processor which, const std::string& identifier);
    // A processor file was chosen or typed: the path and its default application.
    void setProcessorFile(Processor which, const std::string& path);
    // An application was chosen with "Other...": its bundle identifier or creator text.
    void setProcessorAppFromPath(Processor which, const std::string& appPath);
    void quitPreprocessorClicked(bool checked);

private:
    void setApp(Processor which, std::optional<std::string> identifier);

    const SRApplicationCatalog& mCatalog;
    SRSession* mSession = nullptr;
};
