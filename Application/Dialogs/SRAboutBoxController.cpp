#include "SRAboutBoxController.h"

#include "Foundation/LocalizedString.h"
#include "Foundation/Value.h"

namespace {
AppKit::TextField* label(const AppKit::Rect& frame, const std::string& text) {
    auto* field = new AppKit::TextField(frame, false);
    field->setStringValue(text);
    return field;
}
} // namespace

Foundation::Dictionary SRAboutBoxController::applicationInfo() {
    return Foundation::Dictionary{{"CFBundleVersion", kSRApplicationVersion}};
}

SRAboutBoxController::SRAboutBoxController() : SRAboutBoxController(applicationInfo()) {}

SRAboutBoxController::SRAboutBoxController(Foundation::Dictionary info, SRURLField::Opener opener) {
    const AppKit::Rect content(0, 0, 400, 260);
    mWindow = std::make_unique<AppKit::Window>(content, AppKit::kTitledWindowMask |
                                                            AppKit::kClosableWindowMask);
    mWindow->setTitle(Foundation::localizedString("About Sonarel Pro"));
    mWindow->setClosesOnEscape(true);
    auto* view = new AppKit::View(content);
    mTitleField = label(AppKit::Rect(20, 220, 360, 24), kSRApplicationName);
    mTitleField->setFont(AppKit::Font::boldSystem(16));
    mTabView = new AppKit::TabView(AppKit::Rect(20, 40, 360, 170));
    mTabView->addTab("ABOUT", Foundation::localizedString("About"),
                     label(AppKit::Rect(0, 0, 340, 130),
                           Foundation::localizedString("A desktop audio recorder.")));
    mTabView->addTab("CREDITS", Foundation::localizedString("Credits"),
                     label(AppKit::Rect(0, 0, 340, 130),
                           Foundation::localizedString("MP3 encoding by the LAME project.")));
    mLinkField = new SRURLField(AppKit::Rect(20, 12, 360, 20), std::move(opener));
    view->addSubview(mTitleField);
    view->addSubview(mTabView);
    view->addSubview(mLinkField);
    mWindow->setContentView(view);
    awakeFromNib(info);
}

SRAboutBoxController::~SRAboutBoxController() = default;

void SRAboutBoxController::awakeFromNib(const Foundation::Dictionary& info) {
    mLinkAddress = kSRMakerWebAddress;
    mLinkField->setStringValue(mLinkAddress);
    mLinkField->setLink(mLinkAddress);
    if (const Foundation::Value* version = info.find("CFBundleVersion")) {
        if (const std::string* text = version->string()) {
            mTitleField->setStringValue(mTitleField->stringValue() + " " + *text);
        }
    }
}

void SRAboutBoxController::showAboutBox() {
    mTabView->selectTabAtIndex(0);
    mWindow->center();
    mWindow->makeKeyAndOrderFront();
}
