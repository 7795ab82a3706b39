#pragma once
// Alerts: a message, an informative text, an icon by style and up to a few buttons, run as a
// modal window of the application (so the run loop is in its modal-panel mode meanwhile) or as
// a sheet. Texts are shown as they are, never read as formats. Main thread.

#include "AppKit/Image.h"
#include "AppKit/Window.h"

#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AppKit {

// runModal answers kAlertFirstButtonReturn for the first button added, + 1 for the next.
inline constexpr int kAlertFirstButtonReturn = 1000;
// runAlertPanel's answers.
inline constexpr int kAlertDefaultReturn = 1;
inline constexpr int kAlertAlternateReturn = 0;
inline constexpr int kAlertOtherReturn = -1;

enum class AlertStyle { Warning, Informational, Critical };

class Alert {
public:
    Alert();
    ~Alert();

    void setMessageText(const std::string& text);
    void setInformativeText(const std::string& text);
    void setAlertStyle(AlertStyle style);
    void setIcon(std::shared_ptr<Image> image);
    // The first button is the default (Return); a button titled "Cancel" answers Escape.
    void addButton(const std::string& title);

    int runModal();
    void beginSheetModalForWindow(Window& parent, std::function<void(int)> didEnd);

    QMessageBox* box() const { return box_; }
    Window& window() { return *window_; }

private:
    int codeOf(QAbstractButton* button) const;

    QMessageBox* box_;
    std::unique_ptr<Window> window_;
    std::vector<QPushButton*> buttons_;
};

// The classic alert panel: title, message and up to three buttons (empty titles are left
// out; an empty default title shows "OK"). Answers kAlertDefaultReturn, kAlertAlternateReturn
// or kAlertOtherReturn.
int runAlertPanel(const std::string& title, const std::string& message,
                  const std::string& defaultButton, const std::string& alternateButton,
                  const std::string& otherButton);

} // namespace AppKit
