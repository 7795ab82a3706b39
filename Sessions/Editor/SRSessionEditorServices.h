#pragma once
// What the application lends the session editor's window: views and dialogs of its own that
// the sessions library cannot make (the LED meters, the MP3 settings dialog, the save-location
// chooser and the equalizer). Each may be left empty; the window then does without it (plain
// level bars for the meters, no settings for MP3, the session's own folder and playlist, no
// equalizer on the effects tab). Main thread.

#include "SRFormatTab.h"
#include "SRLevelMeterView.h"
#include "Foundation/ValueFwd.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace AppKit {
class Image;
class View;
class Window;
} // namespace AppKit

// The save-location chooser as the editor feeds and reads it.
class SRSaveLocationChooser {
public:
    virtual ~SRSaveLocationChooser() = default;
    // The editor's view that holds the chooser's views.
    virtual void setParentView(AppKit::View* parent) = 0;
    virtual void setFolderPath(const std::string& path) = 0;
    virtual void setPlaylist(const std::string& playlist) = 0;
    // Empty or none: a folder on disk; else "library", "iPod" or "device".
    virtual void setSaveLocation(const std::optional<std::string>& location) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual std::string folderPath() const = 0;
    virtual std::string playlist() const = 0;
    virtual bool addToPlaylist() const = 0;
};

// The editor's own equalizer, shown on the effects tab.
class SRSessionEditorEqualizer {
public:
    // The update of a change: "SREQEnabled" and "SR_EQ_Cur_Settings".
    using UpdateHandler = std::function<void(const Foundation::Dictionary* update)>;
    virtual ~SRSessionEditorEqualizer() = default;
    // The panel, which the editor moves onto its effects tab.
    virtual AppKit::View* mainView() = 0;
    // The window the equalizer's sheets attach to.
    virtual void setWindow(AppKit::Window* window) = 0;
    virtual void setManualEQ(const std::vector<float>& bands) = 0;
    virtual void loadPresetWithName(const std::optional<std::string>& name, bool animate) = 0;
    virtual void setEQEnabled(bool enabled) = 0;
    virtual std::vector<float> manualEQ() const = 0;
    virtual std::optional<std::string> selectedPreset() const = 0;
    virtual bool eqEnabled() const = 0;
    virtual void setPlayingThru(bool on) = 0;
    virtual void setPlayThruEnabled(bool enabled) = 0;
    // The editor hears every change through the handler (replacing an earlier one).
    virtual void setUpdateHandler(UpdateHandler handler) = 0;
    // The equalizer's play-through button: true starts play-through, false stops it.
    using PlayThruHandler = std::function<void(bool on)>;
    virtual void setPlayThruHandler(PlayThruHandler handler) = 0;
};

struct SRSessionEditorServices {
    // A level meter: the widget the source tab shows and the meter the editor drives (which
    // may be the same object). The window owns the widget.
    struct Meter {
        QWidget* widget = nullptr;
        SRLevelMeterView* meter = nullptr;
    };
    std::function<Meter()> makeMeter;
    // The MP3 settings dialog, made on first use.
    SRFormatTab::MP3DialogFactory mp3Dialog;
    // The application's named images by key ("Playthru On", "Mac Audio Active Small"...);
    // empty: the platform's images of those names.
    std::function<std::shared_ptr<AppKit::Image>(const std::string& key)> images;
    // Not owned; must outlive the window.
    SRSaveLocationChooser* saveLocationChooser = nullptr;
    SRSessionEditorEqualizer* equalizer = nullptr;
};
