#pragma once
// Open and save panels on Qt's own (non-native) file dialog, run modally through the
// application object or as sheets. They answer kFileHandlingPanelOK or ...Cancel. Main thread.

#include "AppKit/Window.h"

#include <QFileDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AppKit {

inline constexpr int kFileHandlingPanelCancelButton = 0;
inline constexpr int kFileHandlingPanelOKButton = 1;

class SavePanel {
public:
    SavePanel();
    virtual ~SavePanel();

    void setTitle(const std::string& title);
    void setPrompt(const std::string& prompt);
    void setDirectory(const std::string& path);
    // The extension added to a name that lacks it (without the dot); empty for none.
    void setRequiredFileType(const std::string& extension);
    void setCanCreateDirectories(bool flag);

    // Starts in directory (empty: the last one) with the name filled in.
    int runModal(const std::string& directory = {}, const std::string& name = {});
    void beginSheet(Window& parent, const std::string& directory, std::function<void(int)> didEnd);
    // The chosen path (the first one for an open panel); empty before a choice.
    std::string filename() const;

    QFileDialog* dialog() const { return dialog_; }
    Window& window() { return *window_; }

protected:
    explicit SavePanel(QFileDialog::AcceptMode mode);
    std::vector<std::string> chosen_;

private:
    void finished(int result);

    QFileDialog* dialog_;
    std::unique_ptr<Window> window_;
    bool asSheet_ = false;
};

class OpenPanel : public SavePanel {
public:
    OpenPanel();

    void setCanChooseFiles(bool flag);
    void setCanChooseDirectories(bool flag);
    void setAllowsMultipleSelection(bool flag);
    // The chosen paths, in the dialog's order.
    const std::vector<std::string>& filenames() const { return chosen_; }

private:
    void applyMode();
    bool files_ = true;
    bool directories_ = false;
    bool multiple_ = false;
};

} // namespace AppKit
