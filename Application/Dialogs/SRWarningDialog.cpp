#include "SRWarningDialog.h"

#include "AppKit/Application.h"
#include "Foundation/LocalizedString.h"
#include "SRUtilsWindows.h"

SRWarningDialog::SRWarningDialog() = default;
SRWarningDialog::~SRWarningDialog() = default;

void SRWarningDialog::loadWindow() {
    if (mWarningWindow) {
        return;
    }
    const AppKit::Rect content(0, 0, 460, 160);
    mWarningWindow = std::make_unique<AppKit::Window>(content, AppKit::kTitledWindowMask,
                                                      AppKit::Window::Kind::Panel);
    auto* view = new AppKit::View(content);
    mImageView = new AppKit::ImageView(AppKit::Rect(20, 76, 64, 64));
    mTitle = new AppKit::TextField(AppKit::Rect(100, 120, 340, 20), false);
    mTitle->setFont(AppKit::Font::boldSystem(13));
    mMessage = new AppKit::TextField(AppKit::Rect(100, 64, 340, 52), false);
    mMessage->setFont(AppKit::Font::system(11));
    mWarningCheckBox =
        new AppKit::Button(AppKit::Rect(100, 40, 340, 18), AppKit::Button::Type::Switch);
    mCancelButton = new AppKit::Button(AppKit::Rect(250, 8, 96, 28));
    mCancelButton->setTitle(Foundation::localizedString("Cancel"));
    mCancelButton->setKeyEquivalent("Escape");
    mCancelButton->setAction([this](AppKit::Button&) { cancelClicked(); });
    mOKButton = new AppKit::Button(AppKit::Rect(350, 8, 96, 28));
    mOKButton->setTitle(Foundation::localizedString("OK"));
    mOKButton->setKeyEquivalent("Return");
    mOKButton->setAction([this](AppKit::Button&) { okayClicked(); });
    for (AppKit::View* sub : std::initializer_list<AppKit::View*>{
             mImageView, mTitle, mMessage, mWarningCheckBox, mCancelButton, mOKButton}) {
        view->addSubview(sub);
    }
    mWarningWindow->setContentView(view);
}

void SRWarningDialog::fill(const std::string& title, const std::string& message,
                           const std::string& checkBoxTitle) {
    loadWindow();
    mImageView->setImage(mImage);
    mTitle->setStringValue(title);
    mMessage->setStringValue(message);
    mWarningCheckBox->setTitle(checkBoxTitle);
}

void SRWarningDialog::setOKTitle(const std::string& title) {
    if (mOKButton != nullptr) {
        mOKButton->setTitle(title);
    }
}

void SRWarningDialog::setCancelTitle(const std::string& title) {
    if (mCancelButton != nullptr) {
        mCancelButton->setTitle(title);
    }
}

bool SRWarningDialog::showWarningWithTitle(const std::string& title, const std::string& message,
                                           const std::string& checkBoxTitle) {
    fill(title, message, checkBoxTitle);
    mOkayButtonPressed = false;
    mModelessDelegate = nullptr;
    if (auto* app = AppKit::Application::shared()) {
        app->runModalForWindow(*mWarningWindow);
    }
    return mOkayButtonPressed;
}

void SRWarningDialog::beginWarningWithTitle(const std::string& title, const std::string& message,
                                            const std::string& checkBoxTitle,
                                            ModelessDelegate delegate) {
    fill(title, message, checkBoxTitle);
    mOkayButtonPressed = false;
    mWarningWindow->center();
    mWarningWindow->makeKeyAndOrderFront();
    mModelessDelegate = std::move(delegate);
}

void SRWarningDialog::end(bool okay) {
    mOkayButtonPressed = okay;
    if (mModelessDelegate) {
        // The delegate may let the dialog go; keep what is needed on the stack.
        ModelessDelegate delegate = mModelessDelegate;
        AppKit::Window* window = mWarningWindow.get();
        window->orderOut();
        delegate(*this, okay ? kOK : kCancel);
        return;
    }
    if (auto* app = AppKit::Application::shared()) {
        app->stopModal();
    }
    if (mWarningWindow) {
        mWarningWindow->orderOut();
    }
}

void SRWarningDialog::okayClicked() {
    end(true);
}

void SRWarningDialog::cancelClicked() {
    end(false);
}

bool SRWarningDialog::checkBoxState() const {
    return mWarningCheckBox != nullptr && SRUtils::checkBoxState(*mWarningCheckBox);
}
