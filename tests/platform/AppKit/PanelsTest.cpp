#include "AppKitTestSupport.h"

#include "AppKit/Alert.h"
#include "AppKit/FilePanels.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

using namespace AppKit;

namespace {

class PanelsTest : public testing::Test, protected AppFixtureBase {
protected:
    static void click(QWidget* modal, const QString& title) {
        for (auto* button : modal->findChildren<QAbstractButton*>()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }
};

struct AlertCase {
    const char* name;
    const char* click;
    int answer;
};

class AlertPanelTest : public PanelsTest, public testing::WithParamInterface<AlertCase> {};

TEST_P(AlertPanelTest, AnswersTheButtonPressed) {
    QString shown;
    whenModal([&](QWidget* modal) {
        shown = static_cast<QMessageBox*>(modal)->informativeText();
        click(modal, GetParam().click);
    });
    EXPECT_EQ(runAlertPanel("", "Error: -43 %s%n line: 12", "Continue", "Retry", "Quit"),
              GetParam().answer);
    EXPECT_EQ(shown, "Error: -43 %s%n line: 12") << "the text was not shown as it stands";
    EXPECT_EQ(app->modalDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AlertPanelTest,
                         testing::Values(AlertCase{"Default", "Continue", kAlertDefaultReturn},
                                         AlertCase{"Alternate", "Retry", kAlertAlternateReturn},
                                         AlertCase{"Other", "Quit", kAlertOtherReturn}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelsTest, AlertAnswersByTheOrderOfItsButtons) {
    Alert alert;
    alert.setMessageText("Recording in Progress");
    alert.addButton("Cancel");
    alert.addButton("Stop and Quit");
    whenModal([&](QWidget* modal) { click(modal, "Stop and Quit"); });
    EXPECT_EQ(alert.runModal(), kAlertFirstButtonReturn + 1);
}

TEST_F(PanelsTest, AlertDismissedWithEscapeEndsItsRun) {
    Alert alert;
    alert.addButton("Continue");
    alert.addButton("Quit");
    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(alert.runModal(), kModalResponseAbort);
    EXPECT_EQ(app->modalDepth(), 0);
}

TEST_F(PanelsTest, OpenPanelAnswersTheChosenFile) {
    home.writeFile("music/take.aiff", 10);
    OpenPanel panel;
    panel.setDirectory(home.file("music"));
    whenModal([&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        chooseFile(dialog, home.file("music/take.aiff"));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(panel.runModal(), kFileHandlingPanelOKButton);
    EXPECT_EQ(panel.filenames(), std::vector<std::string>{home.file("music/take.aiff")});
}

TEST_F(PanelsTest, CancelledPanelChoosesNothing) {
    OpenPanel panel;
    whenModal([](QWidget* modal) { static_cast<QFileDialog*>(modal)->reject(); });
    EXPECT_EQ(panel.runModal(home.path()), kFileHandlingPanelCancelButton);
    EXPECT_TRUE(panel.filenames().empty());
}

TEST_F(PanelsTest, SavePanelAddsTheRequiredExtension) {
    SavePanel panel;
    panel.setRequiredFileType("aiff");
    whenModal([&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        chooseFile(dialog, "take");
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(panel.runModal(home.path(), "take"), kFileHandlingPanelOKButton);
    EXPECT_EQ(panel.filename(), home.path() + "/take.aiff");
}

TEST_F(PanelsTest, FolderSheetEndsWithItsCodeAndTheChosenFolder) {
    std::filesystem::create_directories(home.file("scratch"));
    Window parent(Rect(0, 0, 400, 300), kTitledWindowMask);
    parent.orderFront();
    OpenPanel panel;
    panel.setCanChooseDirectories(true);
    panel.setCanChooseFiles(false);
    std::vector<int> codes;
    panel.beginSheet(parent, home.path(), [&](int code) { codes.push_back(code); });
    EXPECT_EQ(app->attachedSheet(parent), &panel.window());
    EXPECT_EQ(panel.dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel.dialog()->parentWidget(), parent.widget());
    chooseFile(panel.dialog(), home.file("scratch"));
    static_cast<QDialog*>(panel.dialog())->accept();
    EXPECT_EQ(codes, std::vector<int>{kFileHandlingPanelOKButton});
    EXPECT_EQ(panel.filename(), home.file("scratch"));
    EXPECT_EQ(app->attachedSheet(parent), nullptr);
}

TEST_F(PanelsTest, ASheetHangsCentredFromTheTopOfItsWindow) {
    Window parent(Rect(100, 200, 400, 300), kTitledWindowMask);
    parent.orderFront();
    Window sheet(Rect(0, 0, 200, 100), kTitledWindowMask, Window::Kind::Panel);
    app->beginSheet(sheet, parent, [](int) {});
    EXPECT_EQ(sheet.frame(), Rect(200, 400, 200, 100));
    app->endSheet(sheet, 0);
}

TEST_F(PanelsTest, TheNameFieldsCompletionListGoesWithThePanel) {
    Window parent(Rect(0, 0, 400, 300), kTitledWindowMask);
    parent.orderFront();
    OpenPanel panel;
    panel.setCanChooseDirectories(true);
    panel.setCanChooseFiles(false);
    panel.beginSheet(parent, home.path(), [](int) {});
    const auto completers = panel.dialog()->findChildren<QCompleter*>();
    ASSERT_FALSE(completers.empty());
    for (QCompleter* completer : completers) {
        completer->popup()->show(); // as typing a name shows it
    }
    static_cast<QDialog*>(panel.dialog())->accept();
    for (QCompleter* completer : completers) {
        EXPECT_FALSE(completer->popup()->isVisible()) << "the completion list stays up";
    }
}

TEST_F(PanelsTest, AlertSheetHandsItsCodeToTheCallback) {
    Window parent(Rect(0, 0, 400, 300), kTitledWindowMask);
    parent.orderFront();
    Alert alert;
    alert.addButton("OK");
    alert.addButton("Cancel");
    int code = 0;
    alert.beginSheetModalForWindow(parent, [&](int c) { code = c; });
    click(alert.box(), "Cancel");
    EXPECT_EQ(code, kAlertFirstButtonReturn + 1);
    EXPECT_FALSE(alert.box()->isVisible());
}

TEST_F(PanelsTest, AWindowUsedAsASheetOutlivesTheWindowItWasShownOn) {
    auto parent = std::make_unique<Window>(Rect(0, 0, 400, 300), kTitledWindowMask);
    parent->orderFront();
    Window sheet(Rect(0, 0, 200, 100), kTitledWindowMask, Window::Kind::Panel);
    std::vector<int> codes;
    app->beginSheet(sheet, *parent, [&](int code) { codes.push_back(code); });
    EXPECT_EQ(sheet.widget()->parentWidget(), parent->widget());
    app->endSheet(sheet, 7);
    sheet.orderOut();
    QPointer<QWidget> widget = sheet.widget();
    parent.reset();
    ASSERT_FALSE(widget.isNull());
    EXPECT_EQ(widget->parentWidget(), nullptr);
    EXPECT_EQ(codes, std::vector<int>{7});
    // And it can be shown as a sheet again on another window.
    Window other(Rect(0, 0, 400, 300), kTitledWindowMask);
    app->beginSheet(sheet, other, nullptr);
    EXPECT_EQ(app->attachedSheet(other), &sheet);
    app->endSheet(sheet, 0);
}

} // namespace
