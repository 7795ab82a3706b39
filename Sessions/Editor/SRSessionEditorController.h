#pragma once
// The session editor: edits one SRSession in place, tab by tab (source, saving, format,
// effects, processing). The sessions window shows it as a sheet; the preferences embed its
// tabs to edit the default session. It keeps no copy: controls write into the session at once,
// the text fields and the processor and equalizer choices again when a tab is left and on OK,
// the equalizer's enabled flag and the save-location chooser only on OK. The host decides what
// OK and Cancel mean for the stored session. Main thread unless a function says otherwise.

#include "SRApplicationCatalog.h"
#include "SREditorMeters.h"
#include "SRFormatTab.h"
#include "SROpenWithMenu.h"
#include "SRProcessingTab.h"
#include "SRSavingTab.h"
#include "SRSourceTab.h"
#include "Foundation/UserDefaults.h"
#include "SessionModel/SRSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SRiTunesCommands;

// What the editor's controls hold when the editor writes them into the session.
struct SRSessionEditorForm {
    std::string description;
    std::uint32_t leadTime = 60;
    std::string preProcessorPath;
    std::string postProcessorPath;
    bool quitOnStop = false;
    std::string prefix;
    bool prefixEnabled = false;
    bool appNameEnabled = false;
    std::optional<std::string> preProcessorApp; // represented objects of the selected items
    std::optional<std::string> postProcessorApp;
    std::vector<float> eqBands;
    std::optional<std::string> eqPreset;
    bool eqEnabled = false;
    std::string playlist; // the save-location chooser
    std::string saveFolder;
    bool addToPlaylist = false;
};

// The window side of the editor: the controls' values, the window's frame and the sheet.
class SRSessionEditorHost {
public:
    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
    };
    virtual ~SRSessionEditorHost() = default;
    virtual SRSessionEditorForm form() const = 0;
    // Every tab shows the session again (the tabs' displays are up to date).
    virtual void showContents() = 0;
    virtual Frame windowFrame() const = 0;
    virtual void setWindowFrame(const Frame& frame) = 0;
    // Ends the sheet and orders the panel out.
    virtual void endSheet() = 0;
    // The save-location menu shows the iPod title and the location of the editor's display.
    virtual void showLocationMenu() {}
    // Editing of the session starts: views the editor does not refresh (the equalizer, the
    // save-location chooser) take its values.
    virtual void sessionWillBeEdited(SRSession&) {}
    // The identifier of the selected tab ("SOURCE" for a host without tabs).
    virtual std::string selectedTabIdentifier() const { return "SOURCE"; }
    // Selects the first tab, which runs the tab switch; false for a host without tabs.
    virtual bool selectFirstTab() { return false; }
};

class SRSessionEditorController {
public:
    enum class TextField { Description, Prefix, PreProcessor, PostProcessor };
    // Menu items as validation sees them.
    struct MenuItem {
        int tag = 0;
        std::optional<std::string> representedObject;
        bool inSaveLocationMenu = false;
    };

    // Each hook may be left empty, also after construction: the tabs ask for it when they need
    // it. Empty logWarning goes to the application's error log, empty ipodConnected and
    // mp3Players to the iTunes bridge.
    struct Hooks {
        SRSourceTab::Hooks source;
        SRSavingTab::PlayerCount mp3Players;
        SRSavingTab::Alert mp3PlayerAlert;
        // The connected iPod's name (the iTunes bridge).
        std::function<std::optional<std::string>()> ipodConnected;
        // Updates the session's calendar event (the calendar bridge).
        std::function<void(SRSession&)> updateCalendarEvent;
        // Current time for the sample file name.
        std::function<std::time_t()> now;
    };

    // The defaults and the catalog are not owned and must outlive the editor; the host may be
    // set later.
    SRSessionEditorController(
        Foundation::UserDefaults& defaults, Hooks hooks,
        const SRApplicationCatalog& catalog = SRApplicationCatalog::desktop());
    ~SRSessionEditorController();
    SRSessionEditorController(const SRSessionEditorController&) = delete;
    SRSessionEditorController& operator=(const SRSessionEditorController&) = delete;

    void setHost(SRSessionEditorHost* host) { mHost = host; }
    SRSessionEditorHost* host() const { return mHost; }
    // The hooks, for a host that supplies the ones its maker left empty.
    Hooks& hooks() { return mHooks; }
    Foundation::UserDefaults& defaults() const { return mDefaults; }
    // The two source-tab heights.
    void setMicAudioHeight(float h) { mInputAudioHeight = h; }
    void setMacAudioHeight(float h) { mMacAudioHeight = h; }

    // Prepares what loading the editor's window does: the recent save folders and the default
    // session in the user defaults, the helper-application list.
    void awakeFromNib();

    // Starts editing the session (kept until okay or cancel).
    void editSession(std::shared_ptr<SRSession> session);
    // Ends editing and keeps the edits: the controls are written, the helper list stored, the
    // calendar event updated.
    void okay();
    // Ends editing; what the controls wrote stays in the session.
    void cancel();
    bool isOkay() const { return mOkay; }
    SRSession* session() const { return mSession.get(); }

    // Every tab shows the session.
    void updateContents();
    // The tab view selected the tab with the identifier.
    void tabDidSelect(const std::string& identifier);
    // The window height for a tab.
    double heightForTab(const std::string& identifier) const;
    // Sizes the source tab when it is selected, else selects the first tab.
    void resetTabView();
    // Asks whether an iPod is connected and shows the answer in the save-location menu; the
    // host calls it whenever a volume is mounted or unmounted.
    void updateIpodConnected();
    // Sets the window's height, keeping its top edge.
    void setHeight(double height);
    void adjustInputSourceHeight();
    static SRSessionEditorHost::Frame frameForHeight(SRSessionEditorHost::Frame frame,
                                                     double height);

    bool validateMenuItem(const MenuItem& item) const;
    void controlTextDidChange(TextField field);
    // A file chooser ended: return code 1 is OK, paths the chosen ones, context what it was
    // for ("saveFolder", "preProcessor", "postProcessor", "addHelper", "preProcessorApp",
    // "postProcessorApp").
    void openPanelDidEnd(int returnCode, const std::vector<std::string>& paths,
                         const std::string& context);

    // A file chooser the editor opens: what it offers and where it starts. Contexts as for
    // openPanelDidEnd.
    struct Chooser {
        std::string context;
        std::string startFolder;   // empty: wherever the panel was last
        bool folders = false;      // folders only, new ones may be made; else files only
        bool applications = false; // only applications
    };
    Chooser chooser(const std::string& context) const;
    // The desktop's folder of applications, where application choosers start.
    static std::string applicationsFolder();

    // The open-with pop-up and the open-file box of the saving tab.
    void changeFileHelper(const std::optional<std::string>& identifier);
    // Ticks or unticks the open-file box. The box is ticked only with an application chosen:
    // answers false when none is, and the box then stays unticked until one is chosen through
    // the chooser of the context "openFileHelper".
    bool openFileClicked(bool checked);
    void clearHelperMenu();

    // The tabs.
    SRSourceTab& sourceTab() { return mSource; }
    SREditorMeters& meters() { return mMeters; }
    const SREditorMeters& meters() const { return mMeters; }
    SRSavingTab& savingTab() { return mSaving; }
    SROpenWithMenu& openWithMenu() { return mOpenWith; }
    SRFormatTab& formatTab() { return mFormat; }
    SRProcessingTab& processingTab() { return mProcessing; }

    // What every tab showed at the last refresh.
    struct Display {
        SRSourceTab::Display source;
        SRSavingTab::Display saving;
        std::vector<SRApplicationMenuItem> openWithItems;
        std::optional<std::size_t> openWithSelected;
        bool openFileChecked = false; // the open-file box: the session's flag with an application
        SRFormatTab::Display format;
        SRProcessingTab::Display processing;
        std::optional<std::string> description;
    };
    const Display& display() const { return mDisplay; }
    bool firstDisplay() const { return mFirstDisplay; }

private:
    void writeForm(bool okay);
    SRSourceTab::Hooks sourceHooks();
    // A warning for the user: the host's hook, else the application's error log.
    void logWarning(const std::string& title, const std::string& message);
    SRiTunesCommands& iTunes();
    std::optional<std::string> connectedIpod();
    int mp3PlayerCount();
    void attachSession(SRSession* session);
    void endEditing();
    void addDeviceListListener();
    void removeDeviceListListener();
    void deviceListChanged(std::uint64_t registration);
    // Called on the notification thread.
    static OSStatus deviceListListener(AudioHardwarePropertyID property, void* clientData);

    Foundation::UserDefaults& mDefaults;
    const SRApplicationCatalog& mCatalog;
    Hooks mHooks;
    SRSessionEditorHost* mHost = nullptr;
    std::shared_ptr<SRSession> mSession;
    std::shared_ptr<SRSession> mShownSession; // the session shown before any editSession
    SREditorMeters mMeters;
    SRSourceTab mSource;
    SRSavingTab mSaving;
    SROpenWithMenu mOpenWith;
    SRFormatTab mFormat;
    SRProcessingTab mProcessing;
    Display mDisplay;
    float mInputAudioHeight = 394.0f;
    float mMacAudioHeight = 300.0f;
    bool mFirstDisplay = true;
    bool mOkay = false;
    std::uint64_t mDeviceListRegistration = 0;
    std::unique_ptr<SRiTunesCommands> miTunesCommands; // made on first use
};
