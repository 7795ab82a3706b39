#include "Window/SRSessionsWindowWidget.h"

#include "FakeSessionsEnvironment.h"
#include "QtTestApplication.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

class SessionsWindowWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No display is needed: the table is driven offscreen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qtTestApplication();
        for (const char* name : {"Bravo", "Alpha"}) {
            auto s = std::make_shared<SRSession>(std::nullopt, std::nullopt);
            s->setDesc(std::string(name));
            s->setEnabled(true);
            env.list.push_back(s);
        }
        widget = std::make_unique<SRSessionsWindowWidget>(table, env);
    }
    QString text(int row, int column) const {
        return widget->tableView()->item(row, column)->text();
    }

    FakeEnvironment env;
    SRSessionsTable table{env};
    std::unique_ptr<SRSessionsWindowWidget> widget;
};

TEST_F(SessionsWindowWidgetTest, HeaderClicksSortTheRowsAndShowTheIndicator) {
    widget->reload();
    ASSERT_EQ(widget->tableView()->rowCount(), 2);
    EXPECT_EQ(text(0, 2), "Not Scheduled");

    emit widget->tableView()->horizontalHeader()->sectionClicked(1);
    EXPECT_TRUE(text(0, 1).startsWith("Alpha\n"));
    EXPECT_EQ(widget->tableView()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    emit widget->tableView()->horizontalHeader()->sectionClicked(1);
    EXPECT_TRUE(text(0, 1).startsWith("Bravo\n"));
    EXPECT_EQ(widget->tableView()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(SessionsWindowWidgetTest, TheCheckBoxWritesEverySessionAndDoubleClickEdits) {
    widget->reload();
    widget->tableView()->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(env.list[1]->enabled());
    EXPECT_EQ(env.saved.size(), 2u);

    std::optional<std::size_t> edited;
    widget->setDoubleAction([&](std::size_t row) { edited = row; });
    emit widget->tableView()->cellDoubleClicked(1, 1);
    EXPECT_EQ(edited, 1u);

    widget->tableView()->selectRow(1);
    EXPECT_EQ(widget->selectedRows(), std::vector<std::size_t>{1});
}

TEST_F(SessionsWindowWidgetTest, TheDescriptionIsDrawnInItsStylesAndTheStatusAsItsImage) {
    std::vector<std::string> asked;
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    widget->setImageProvider([&](const std::string& name) -> std::shared_ptr<AppKit::Image> {
        asked.push_back(name);
        return name == "Empty Image" ? AppKit::Image::fromPixels(red, name) : nullptr;
    });
    env.list[0]->setRecFromMacAudio(true);
    env.list[0]->setRecFromMicAudio(false);
    widget->reload();
    auto* label = qobject_cast<QLabel*>(widget->tableView()->cellWidget(0, 1));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains("Bravo<br>"));
    EXPECT_TRUE(label->text().contains("font-weight:700"));
    // No image by the status name: the empty image stands in.
    EXPECT_EQ(asked.front(), "Mac Audio");
    EXPECT_EQ(widget->tableView()->item(0, 4)->data(Qt::UserRole).toString(), "Mac Audio");
    EXPECT_FALSE(widget->tableView()->item(0, 4)->icon().isNull());
    // Single-style cells keep their text in the item, in the bottom-line size.
    EXPECT_EQ(widget->tableView()->cellWidget(0, 2), nullptr);
}

TEST_F(SessionsWindowWidgetTest, ASelectedRowShowsItsDescriptionOnlyThroughItsLabel) {
    widget->resize(640, 300);
    widget->show();
    widget->reload();
    QTableWidget* view = widget->tableView();
    view->selectRow(0);
    // The labels the reload replaced go when the event loop would delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    auto* label = qobject_cast<QLabel*>(view->cellWidget(0, 1));
    ASSERT_NE(label, nullptr);
    EXPECT_GE(view->rowHeight(0), label->sizeHint().height()) << "the row cuts the label off";
    label->clear();
    label->repaint();
    // With the label emptied the selected cell is the selection's colour alone: no text beneath.
    const QImage cell = view->viewport()->grab(view->visualItemRect(view->item(0, 1))).toImage();
    const QRgb fill = cell.pixel(cell.width() / 2, 1);
    int others = 0;
    for (int y = 2; y < cell.height() - 2; ++y)
        for (int x = 2; x < cell.width() - 2; ++x)
            others += cell.pixel(x, y) != fill;
    EXPECT_EQ(others, 0) << "the item's own text is drawn under the label";
}

} // namespace
