// The recording action's view, offscreen: it shows the action's menus, location and length,
// and the user's choices end up in the action's parameters.

#include "RecordAction/RecordActionView.h"
#include "RecordAction/RecordAction.h"
#include "Sessions/TimeView/SRTimeViewWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <memory>

namespace {

class RecordActionViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_recordaction_view";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) {
            application_ = new QApplication(argc, argv);
        }
    }

    static void TearDownTestSuite() {
        delete application_;
        application_ = nullptr;
    }

    void SetUp() override {
        action_.useDefaultParameters();
        provider_ = std::make_unique<RecordActionViewProvider>(action_);
        view_.reset(static_cast<RecordActionView*>(provider_->makeView()));
        action_.setFormat("MOV");
        action_.setSaveLocation("/music");
        action_.setDuration(120.0);
        action_.awakeFromNib();
        view_->show();
    }

    static inline QApplication* application_ = nullptr;
    RecordAction action_;
    std::unique_ptr<RecordActionViewProvider> provider_;
    std::unique_ptr<RecordActionView> view_;
};

TEST_F(RecordActionViewTest, ShowsTheParameters) {
    EXPECT_EQ(view_->formatPopUp()->count(), 5);
    EXPECT_EQ(view_->formatPopUp()->currentIndex(), 4);
    EXPECT_EQ(view_->sourcePopUp()->currentText().toStdString(), "Mac Audio Output");
    EXPECT_EQ(view_->saveLocationField()->text().toStdString(), "/music");
    EXPECT_EQ(view_->timeView()->durationField()->text().toStdString(), "2");
}

TEST_F(RecordActionViewTest, ChoicesBecomeTheParameters) {
    view_->formatPopUp()->setCurrentIndex(3);
    emit view_->formatPopUp()->activated(3);
    view_->sourcePopUp()->setCurrentIndex(1);
    emit view_->sourcePopUp()->activated(1);
    view_->saveLocationField()->setText("/elsewhere");
    emit view_->saveLocationField()->editingFinished();
    view_->timeView()->durationField()->setText("7");
    emit view_->timeView()->durationField()->textEdited("7");

    EXPECT_EQ(action_.format(), "MP3");
    EXPECT_EQ(action_.source(), "Default Input Device");
    EXPECT_EQ(action_.saveLocation(), "/elsewhere");
    EXPECT_EQ(action_.duration(), 420.0);
}

} // namespace
