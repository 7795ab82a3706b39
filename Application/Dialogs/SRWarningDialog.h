#pragma once
// A warning with an image, a title, a message, OK and Cancel buttons and a check box (callers
// title it "Do not show again"). Shown modally with an answer, or modelessly with a callback
// that is told how it ended. The window is built at the first show and reused; the check box
// keeps its state between shows. Main thread.

#include "AppKit/Button.h"
#include "AppKit/Image.h"
#include "AppKit/ImageView.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"

#include <functional>
#include <memory>
#include <string>

class SRWarningDialog {
public:
    // Return codes of a modeless show.
    static constexpr int kOK = 1;
    static constexpr int kCancel = 0;
    using ModelessDelegate = std::function<void(SRWarningDialog& dialog, int returnCode)>;

    SRWarningDialog();
    ~SRWarningDialog();
    SRWarningDialog(const SRWarningDialog&) = delete;
    SRWarningDialog& operator=(const SRWarningDialog&) = delete;

    // Kept for the next show.
    void setImage(std::shared_ptr<AppKit::Image> image) { mImage = std::move(image); }
    // The buttons exist only from the first show on; before it these do nothing.
    void setOKTitle(const std::string& title);
    void setCancelTitle(const std::string& title);

    // Runs the dialog modally through the application object; true when closed with OK.
    bool showWarningWithTitle(const std::string& title, const std::string& message,
                              const std::string& checkBoxTitle);
    // Shows the dialog centred, key and in front, and returns at once; the delegate (replacing
    // an earlier one) hears how it ended.
    void beginWarningWithTitle(const std::string& title, const std::string& message,
                               const std::string& checkBoxTitle, ModelessDelegate delegate);

    void okayClicked();
    void cancelClicked();

    bool checkBoxState() const;
    // Does nothing: the check box is the user's.
    void setCheckBox(bool) {}
    bool okayButtonPressed() const { return mOkayButtonPressed; }

    // The window and its controls; null before the first show.
    AppKit::Window* window() const { return mWarningWindow.get(); }
    AppKit::Button* okButton() const { return mOKButton; }
    AppKit::Button* cancelButton() const { return mCancelButton; }
    AppKit::Button* checkBox() const { return mWarningCheckBox; }
    AppKit::TextField* titleField() const { return mTitle; }
    AppKit::TextField* messageField() const { return mMessage; }
    AppKit::ImageView* imageView() const { return mImageView; }

private:
    void loadWindow();
    void fill(const std::string& title, const std::string& message,
              const std::string& checkBoxTitle);
    void end(bool okay);

    std::unique_ptr<AppKit::Window> mWarningWindow;
    AppKit::Button* mWarningCheckBox = nullptr;
    AppKit::TextField* mTitle = nullptr;
    AppKit::TextField* mMessage = nullptr;
    AppKit::ImageView* mImageView = nullptr;
    AppKit::Button* mOKButton = nullptr;
    AppKit::Button* mCancelButton = nullptr;
    bool mOkayButtonPressed = false;
    std::shared_ptr<AppKit::Image> mImage;
    ModelessDelegate mModelessDelegate;
};
