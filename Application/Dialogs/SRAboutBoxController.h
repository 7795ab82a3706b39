#pragma once
// The about box: a window with a tab view, the product's title (with the bundle version after
// it when the information dictionary has one) and a link to the maker's web page. Made once
// and shown on every request. Main thread.

#include "AppKit/TabView.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"
#include "Foundation/Value.h"

#include <memory>
#include <string>

// The maker's web page that the about box links to.
inline constexpr const char* kSRMakerWebPage = "https://www.sonarel.example/";
// The application's own version, as its information dictionary carries it.
inline constexpr const char* kSRBundleVersion = "1.1.3";

class SRAboutBoxController {
public:
    // The application's information dictionary; "CFBundleVersion" is read from it.
    static Foundation::Dictionary applicationInfo();

    explicit SRAboutBoxController(Foundation::Dictionary info = applicationInfo());
    ~SRAboutBoxController();
    SRAboutBoxController(const SRAboutBoxController&) = delete;
    SRAboutBoxController& operator=(const SRAboutBoxController&) = delete;

    // Selects the first tab, centres the window and makes it key and front.
    void showAboutBox();

    AppKit::Window& window() const { return *mWindow; }
    AppKit::TabView& tabView() const { return *mTabView; }
    AppKit::TextField& titleField() const { return *mTitleField; }
    // The address the link field opens.
    const std::string& linkAddress() const { return mLinkAddress; }

private:
    void awakeFromNib(const Foundation::Dictionary& info);

    std::unique_ptr<AppKit::Window> mWindow;
    AppKit::TabView* mTabView = nullptr;
    AppKit::TextField* mTitleField = nullptr;
    AppKit::TextField* mLinkField = nullptr;
    std::string mLinkAddress;
};
