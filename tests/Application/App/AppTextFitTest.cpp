// Every text of the windows a new user meets fits its field: the controller, each tab of the
// preferences (the session editor's tabs among them), each tab of the session editor as the
// sessions window shows it, the sound settings dialog, the timed-recording dialog and the save
// panel that names a recording (its columns and its list of places among them). A text wider
// than the control that shows it is cut on screen. With SONAREL_TEXT_FIT_SHOTS set to a folder,
// each window checked is kept there as a picture.
#include "AppFixture.h"

#include "Application/Dialogs/SRPrefsController.h"
#include "Application/MainWindow/SRMainController.h"
#include "Application/Views/SRMainWindow.h"
#include "Application/Views/SRStatusIndicator.h"
#include "Foundation/Value.h"
#include "QuickTime/SoundCompressionDialog.h"
#include "Sessions/Editor/SRFormatTab.h"
#include "Sessions/Editor/SRPathLabel.h"
#include "Sessions/Editor/SRSessionEditor.h"
#include "Sessions/Editor/SRSoundCompressionDialogWidget.h"
#include "Sessions/Window/SRSessionsApplicationEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using Strings = std::vector<std::string>;

std::string describe(const QWidget& widget, const QString& text, int needed, int width) {
    return std::string(widget.metaObject()->className()) + " \"" + text.toStdString() +
           "\" needs " + std::to_string(needed) + ", has " + std::to_string(width);
}

// The width a combo box leaves its current text: its own style's edit field.
int comboTextWidth(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.currentText = combo.currentText();
    return combo.style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
        .width();
}

// The shown controls under root whose one-line text is wider than the room they give it.
Strings cutTexts(const QWidget& root) {
    Strings cut;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root) || widget->width() <= 0) {
            continue;
        }
        const QFontMetrics metrics(widget->font());
        auto check = [&](const QString& text, int needed, int width) {
            if (!text.isEmpty() && needed > width) {
                cut.push_back(describe(*widget, text, needed, width));
            }
        };
        if (auto* path = dynamic_cast<const SRPathLabel*>(widget)) {
            // A path leaves its middle out where it is too wide: what it draws must fit.
            check(path->shownText(), metrics.horizontalAdvance(path->shownText()),
                  path->contentsRect().width());
        } else if (auto* label = qobject_cast<const QLabel*>(widget)) {
            if (!label->wordWrap() && label->pixmap().isNull() &&
                !Qt::mightBeRichText(label->text())) {
                check(label->text(), metrics.horizontalAdvance(label->text()),
                      label->contentsRect().width());
            }
        } else if (auto* box = qobject_cast<const QCheckBox*>(widget)) {
            check(box->text(), box->sizeHint().width(), box->width());
        } else if (auto* radio = qobject_cast<const QRadioButton*>(widget)) {
            check(radio->text(), radio->sizeHint().width(), radio->width());
        } else if (auto* button = qobject_cast<const QPushButton*>(widget)) {
            check(button->text(), metrics.horizontalAdvance(button->text()) + 8, button->width());
        } else if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            check(combo->currentText(), metrics.horizontalAdvance(combo->currentText()),
                  comboTextWidth(*combo));
        } else if (auto* tree = qobject_cast<const QTreeView*>(widget)) {
            // Each column's title and its rows' texts fit the column, and the columns the rows.
            const QHeaderView* header = tree->header();
            const QAbstractItemView* rows = tree;
            check(QStringLiteral("the columns"), header->length(), tree->viewport()->width());
            for (int column = 0; column < header->count(); ++column) {
                if (!tree->isColumnHidden(column)) {
                    const int needed =
                        std::max(header->sectionSizeHint(column), rows->sizeHintForColumn(column));
                    check(tree->model()->headerData(column, Qt::Horizontal).toString(), needed,
                          tree->columnWidth(column));
                }
            }
        } else if (auto* list = qobject_cast<const QListView*>(widget)) {
            check(list->objectName(), list->sizeHintForColumn(0), list->viewport()->width());
        } else if (auto* field = qobject_cast<const QLineEdit*>(widget)) {
            if (field->isReadOnly()) {
                check(field->text(), metrics.horizontalAdvance(field->text()) + 4,
                      field->contentsRect().width());
            }
        }
    }
    return cut;
}

// The texts of the controller's status display that are wider than its resting line, but for
// those already at the smallest size, which scroll sideways instead.
Strings cutStatusTexts(SRStatusIndicator& indicator) {
    Strings cut;
    SRStatusCycle& cycle = indicator.cycle();
    const float room = cycle.bounds().width - 2.0f * SRStatusCycle::kLeftMargin;
    if (const auto& group = cycle.getGroup()) {
        for (const auto& message : *group) {
            const float width = message->size().width;
            if (width > room && message->attributes()->font.pointSize > 8.0f) {
                cut.push_back("status \"" + message->message() + "\" needs " +
                              std::to_string(width) + ", has " + std::to_string(room));
            }
        }
    }
    return cut;
}

// Keeps a picture of the window as NAME.png in the folder SONAREL_TEXT_FIT_SHOTS names.
void keepPicture(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("SONAREL_TEXT_FIT_SHOTS");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    window.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

class TextFitTest : public AppFixture {
protected:
    TextFitTest() {
        start();
        app->awakeFromNib();
        app->finishLaunching();
    }
};

TEST_F(TextFitTest, TheControllersTextsFit) {
    SRMainController* controller = app->mainWindowController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(cutTexts(*controller->window().widget()), Strings{});
    EXPECT_EQ(cutStatusTexts(controller->statusIndicator()), Strings{});
    keepPicture(*controller->window().widget(), "fit_controller");
}

TEST_F(TextFitTest, EveryTabOfThePreferencesAndTheSoundSettingsFit) {
    // The dialog the program shows (its start installs it).
    SRSoundCompressionPresenter_Install();
    std::vector<std::pair<std::string, Strings>> found;
    Strings soundSettings{"not shown"};
    whenModal([&](QWidget*) {
        SRPrefsController& prefs = *app->prefsController();
        AppKit::TabView* tabs = prefs.tabView();
        for (int i = 0; i < tabs->numberOfTabs(); ++i) {
            tabs->selectTabAtIndex(i);
            found.emplace_back(tabs->identifierAtIndex(i), cutTexts(*prefs.window().widget()));
            keepPicture(*prefs.window().widget(), "fit_prefs_" + tabs->identifierAtIndex(i));
        }
        tabs->selectTabAtIndex(tabs->indexOfTabWithIdentifier("FORMAT"));
        auto* settings = tabs->qtTabs()->findChild<QPushButton*>("settingsButton");
        ASSERT_NE(settings, nullptr);
        whenModal([&](QWidget* dialog) {
            soundSettings = cutTexts(*dialog);
            keepPicture(*dialog, "fit_sound_settings");
            if (dialog->windowTitle().toStdString() != "Sound Settings") {
                soundSettings.push_back(std::string("the dialog is titled ") +
                                        dialog->windowTitle().toStdString());
            }
            // The window manager cuts a title wider than the bar leaves it.
            const int title = SRSoundCompressionDialogWidget::titleBarWidth(*dialog);
            if (dialog->width() < title) {
                soundSettings.push_back(std::string("the title needs ") + std::to_string(title) +
                                        ", has " + std::to_string(dialog->width()));
            }
            QMetaObject::invokeMethod(dialog, "reject");
        });
        settings->click();
        prefs.cancel();
    });
    Foundation::NotificationCenter::defaultCenter().post(kSRShowPreferences);
    SoundCompressionDialog_SetPresenter(nullptr);
    ASSERT_FALSE(found.empty());
    for (const auto& [tab, cut] : found) {
        EXPECT_EQ(cut, Strings{}) << tab;
    }
    EXPECT_EQ(soundSettings, Strings{});
}

TEST_F(TextFitTest, TheTimedRecordingDialogFits) {
    Strings cut{"not shown"};
    whenModal([&](QWidget* dialog) {
        cut = cutTexts(*dialog);
        keepPicture(*dialog, "fit_timed_recording");
        auto* cancel = dialog->findChild<QPushButton*>("cancel");
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    Foundation::NotificationCenter::defaultCenter().post("SR_Request_Timed_Recording");
    EXPECT_EQ(cut, Strings{});
}

TEST_F(TextFitTest, EveryTabOfTheSessionEditorFits) {
    // The editor as the sessions window shows it, on a new session.
    SRSessionsApplicationEnvironment* sessions = app->sessionsEnvironment();
    ASSERT_NE(sessions, nullptr);
    auto session = SRSession::defaultSession(defaults);
    session->setDesc(std::string("Evening news"));
    sessions->sheets().runEditorSheet(session, [](bool) {});
    SRSessionEditor* editor = sessions->sheets().editor();
    ASSERT_NE(editor, nullptr);
    AppKit::TabView* tabs = editor->mainView();
    QWidget* panel = editor->panel().widget();
    std::vector<std::pair<std::string, Strings>> found;
    for (int i = 0; i < tabs->numberOfTabs(); ++i) {
        tabs->selectTabAtIndex(i);
        QApplication::processEvents();
        found.emplace_back(tabs->identifierAtIndex(i), cutTexts(*panel));
        keepPicture(*panel, "fit_editor_" + tabs->identifierAtIndex(i));
    }
    editor->cancel();
    EXPECT_EQ(found.size(), 5u);
    for (const auto& [tab, cut] : found) {
        EXPECT_EQ(cut, Strings{}) << tab;
    }
}

TEST_F(TextFitTest, TheSavePanelStartsNamedAndItsTextsFit) {
    // A folder with an earlier take in it gives the panel's columns a row to show.
    const std::string folder = home.file("Takes");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Morning interview, part 2.aifc") << "take";
    defaults.setObject("LastSavedLocation", Foundation::Value(folder));
    const std::string recording = home.file("recording.aifc");
    std::ofstream(recording) << "new take";
    SRRecController* controller = app->recController();
    ASSERT_NE(controller, nullptr);
    Strings cut{"not shown"};
    std::string name;
    whenModal([&](QWidget* modal) {
        auto* panel = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(panel, nullptr);
        auto* rows = panel->findChild<QTreeView*>("treeView");
        ASSERT_NE(rows, nullptr);
        QElapsedTimer waited;
        waited.start();
        while (rows->model()->rowCount(rows->rootIndex()) == 0 && waited.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        QApplication::processEvents();
        EXPECT_GT(rows->model()->rowCount(rows->rootIndex()), 0) << "the folder was not listed";
        if (auto* field = panel->findChild<QLineEdit*>("fileNameEdit")) {
            name = field->text().toStdString();
        }
        cut = cutTexts(*panel);
        keepPicture(*panel, "fit_save_panel");
        QMetaObject::invokeMethod(panel, "reject");
    });
    EXPECT_EQ(controller->saveAsToHardDrive(recording, *controller->defaultSession()), "");
    EXPECT_EQ(cut, Strings{});
    // The name the session gives its recordings, new in the folder, with the recording's type.
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(name.ends_with(".aifc")) << name;
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + name)) << name;
}

} // namespace
