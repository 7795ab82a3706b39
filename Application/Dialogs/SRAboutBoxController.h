#pragma once
// The about box: a window with a tab view, the product's title (with the bundle version after
// it when the information dictionary has one) and a link to the maker's web page. Made once
// and shown on every request. Main thread.

#include "AppKit/TabView.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"
#include "Foundation/ValueFwd.h"
#include "Utils/SRProductInfo.h"
#include "Application/Views/SRURLField.h"

#include <memory>
#include <string>

class SRAboutBoxController {
public:
    // The application's information dictionary; "CFBundleVersion" is read from it.
    static Foundation::Dictionary applicationInfo();

    // opener opens the link's address when it is clicked (the desktop's default handler when
    // none is given).
    // With the application's information dictionary; links open in the desktop's default handler.
    SRAboutBoxController();
    explicit SRAboutBoxController(Foundation::Dictionary info, SRURLField::Opener opener = {});
    ~SRAboutBoxController();
    SRAboutBoxController(const SRAboutBoxController&) = delete;
    SRAboutBoxController& operator=(const SRAboutBoxController&) = delete;

    // Selects the first tab, centres the window and makes it key and front.
    void showAboutBox();

    AppKit::Window& window() const { return *mWindow; }
    AppKit::TabView& tabView() const { return *mTabView; }
    AppKit::TextField& titleField() const { return *mTitleField; }
    SRURLField& linkField() const { return *mLinkField; }
    // The address the link field opens.
    const std::string& linkAddress() const { return mLinkAddress; }

private:
    void awakeFromNib(const Foundation::Dictionary& info);

    std::unique_ptr<AppKit::Window> mWindow;
    AppKit::TabView* mTabView = nullptr;
    AppKit::TextField* mTitleField = nullptr;
    SRURLField* mLinkField = nullptr;
    std::string mLinkAddress;
};
