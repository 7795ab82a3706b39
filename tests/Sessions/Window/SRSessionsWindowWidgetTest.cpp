#include "Sessions/Window/SRSessionsWindowWidget.h"

#include "FakeSessionsRoles.h"
#include "tests/platform/Automator/QtTestApplication.h"
#include "tests/platform/Foundation/TempHome.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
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
            env.list().push_back(s);
        }
        widget = std::make_unique<SRSessionsWindowWidget>(table);
    }
    QModelIndex index(int row, int column) const {
        return widget->tableView()->model()->index(row, column);
    }
    QString text(int row, int column) const { return index(row, column).data().toString(); }
    int rows() const { return widget->tableView()->model()->rowCount(); }

    TempHome home;
    FakeSessionsParts env;
    SRSessionsTable table{env.files, env.calendar, env.recording, env.view};
    std::unique_ptr<SRSessionsWindowWidget> widget;
};

TEST_F(SessionsWindowWidgetTest, HeaderClicksSortTheRowsAndShowTheIndicator) {
    widget->reload();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(text(0, 2), "Not Scheduled");

    emit widget->tableView()->horizontalHeader()->sectionClicked(1);
    EXPECT_TRUE(text(0, 1).startsWith("Alpha\n"));
    EXPECT_EQ(widget->tableView()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(widget->tableView()->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(widget->tableView()->horizontalHeader()->sortIndicatorSection(), 1);
    // Sorted again from outside (a launch, an edit), the indicator stays.
    table.resort();
    widget->reload();
    EXPECT_EQ(widget->tableView()->horizontalHeader()->sortIndicatorSection(), 1);

    emit widget->tableView()->horizontalHeader()->sectionClicked(1);
    EXPECT_TRUE(text(0, 1).startsWith("Bravo\n"));
    EXPECT_EQ(widget->tableView()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(SessionsWindowWidgetTest, TheCheckBoxWritesEverySessionAndDoubleClickEdits) {
    widget->reload();
    EXPECT_EQ(index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // The box as the view toggles it.
    widget->tableView()->model()->setData(index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(env.list()[1]->enabled());
    EXPECT_EQ(index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Every session is written, each with its own box.
    for (const auto& session : env.list()) {
        const auto stored = FakeSessionsParts::readBack(session->sessionFilePath());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->enabled(), session->enabled());
    }

    std::optional<std::size_t> edited;
    widget->setDoubleAction([&](std::size_t row) { edited = row; });
    emit widget->tableView()->doubleClicked(index(1, 1));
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
    env.list()[0]->setRecFromMacAudio(true);
    env.list()[0]->setRecFromMicAudio(false);
    widget->reload();
    EXPECT_TRUE(text(0, 1).startsWith("Bravo\nMac Audio Output "));
    // The description on its line in the main-line style, the device part in bold below it.
    const auto lines = widget->layOut(table.cellRuns(0, "DESCRIPTION"));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(lines[0][0].text, "Bravo");
    EXPECT_EQ(lines[0][0].font.pixelSize(), 15);
    ASSERT_GE(lines[1].size(), 1u);
    EXPECT_EQ(lines[1][0].text, "Mac Audio Output ");
    EXPECT_TRUE(lines[1][0].font.bold());
    EXPECT_EQ(lines[1][0].font.pixelSize(), 10);
    // No image by the status name: the empty image stands in, asked for once.
    EXPECT_EQ(index(0, 4).data(Qt::UserRole).toString(), "Mac Audio");
    EXPECT_FALSE(index(0, 4).data(Qt::DecorationRole).value<QIcon>().isNull());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "Mac Audio");
    const std::size_t asks = asked.size();
    index(0, 4).data(Qt::DecorationRole);
    EXPECT_EQ(asked.size(), asks);
    // Single-style cells are the item's own text in the bottom-line size.
    EXPECT_EQ(index(0, 2).data(Qt::FontRole).value<QFont>().pixelSize(), 10);
}

// Pixels of the image that differ from its colour at (x, y) in the band of rows [top, bottom).
int othersInBand(const QImage& image, QRgb fill, int top, int bottom) {
    int others = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            others += image.pixel(x, y) != fill;
    return others;
}

TEST_F(SessionsWindowWidgetTest, ASelectedRowShowsItsWholeDescriptionOnTheSelection) {
    env.list()[0]->setRecFromMacAudio(true);
    widget->resize(640, 300);
    widget->show();
    widget->reload();
    QTableView* view = widget->tableView();
    view->selectRow(0);
    QApplication::processEvents();
    const auto lines = widget->layOut(table.cellRuns(0, "DESCRIPTION"));
    EXPECT_GE(view->rowHeight(0), SRSessionsWindowWidget::heightOf(lines))
        << "the row cuts the description off";
    const QImage cell = view->viewport()->grab(view->visualRect(index(0, 1))).toImage();
    const QRgb fill = cell.pixel(cell.width() - 2, 1);
    EXPECT_NE(QColor(fill), view->palette().color(QPalette::Base)) << "the row is not selected";
    // Both lines are drawn on the selection: the description above, the device below.
    const int middle = cell.height() / 2 + 2;
    EXPECT_GT(othersInBand(cell, fill, 0, middle), 10) << "the description is not to be seen";
    EXPECT_GT(othersInBand(cell, fill, middle, cell.height()), 10) << "the second line is missing";
    // A selection kept over a reload.
    widget->reload();
    EXPECT_EQ(widget->selectedRows(), std::vector<std::size_t>{0});
}

TEST_F(SessionsWindowWidgetTest, ADescriptionOfSeveralLinesGetsARowAsHighAsThey) {
    env.list()[1]->setDesc(std::string("Alpha\nsecond\nthird"));
    widget->reload();
    QTableView* view = widget->tableView();
    EXPECT_GT(view->rowHeight(1), view->rowHeight(0));
    EXPECT_GE(view->rowHeight(1),
              SRSessionsWindowWidget::heightOf(widget->layOut(table.cellRuns(1, "DESCRIPTION"))));
    // Sorted, the tall row moves and the row now there is as high as the others.
    emit view->horizontalHeader()->sectionClicked(1);
    EXPECT_TRUE(text(0, 1).startsWith("Alpha\n"));
    EXPECT_GT(view->rowHeight(0), view->rowHeight(1));
}

} // namespace
