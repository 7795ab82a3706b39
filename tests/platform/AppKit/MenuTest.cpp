#include "AppKitTestSupport.h"

#include "Foundation/Value.h"

#include <gtest/gtest.h>

using namespace AppKit;

namespace {

// Enables the items whose tag it lists, checks the item tagged 2.
class TagValidator : public MenuValidator {
public:
    std::vector<int> enabled;
    int asked = 0;
    bool validateMenuItem(MenuItem& item) override {
        ++asked;
        if (item.tag() == 2) {
            item.setState(kOnState);
        }
        return std::find(enabled.begin(), enabled.end(), item.tag()) != enabled.end();
    }
};

class MenuTest : public testing::Test, protected AppFixtureBase {
protected:
    void SetUp() override {
        for (int tag : {1, 2, 3}) {
            auto item = std::make_unique<MenuItem>(
                "Item " + std::to_string(tag), [this, tag](MenuItem&) { ran.push_back(tag); },
                "Ctrl+" + std::to_string(tag));
            item->setTag(tag);
            item->setTarget(&validator);
            menu.addItem(std::move(item));
        }
    }
    Menu menu{"Test"};
    TagValidator validator;
    std::vector<int> ran;
};

TEST_F(MenuTest, ItemsAreValidatedBeforeTheMenuShows) {
    validator.enabled = {1, 2};
    menu.qtMenu()->popup(QPoint(0, 0));
    spinEvents();
    EXPECT_TRUE(menu.itemWithTag(1)->qtAction()->isEnabled());
    EXPECT_TRUE(menu.itemWithTag(2)->qtAction()->isChecked());
    EXPECT_FALSE(menu.itemWithTag(3)->qtAction()->isEnabled());
    EXPECT_FALSE(menu.itemWithTag(3)->isEnabled());
    menu.qtMenu()->hide();
}

TEST_F(MenuTest, KeyEquivalentsAreValidatedBeforeTheyAct) {
    validator.enabled = {1};
    menu.itemWithTag(3)->qtAction()->trigger(); // what its shortcut does
    menu.itemWithTag(1)->qtAction()->trigger();
    EXPECT_EQ(ran, std::vector<int>{1});
    validator.enabled = {1, 3};
    menu.itemWithTag(3)->qtAction()->trigger();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST_F(MenuTest, WithoutAutoenablingItemsKeepTheirOwnState) {
    menu.setAutoenablesItems(false);
    menu.itemWithTag(1)->setEnabled(false);
    menu.update();
    EXPECT_EQ(validator.asked, 0);
    EXPECT_FALSE(menu.itemWithTag(1)->perform());
    EXPECT_TRUE(menu.itemWithTag(2)->perform());
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(MenuTest, ItemsWithoutTargetAskTheApplication) {
    class Only100 : public Application {
    public:
        using Application::Application;
        bool validateMenuItem(MenuItem& item) override { return item.tag() == 100; }
    };
    app.reset();
    Only100 only(arguments.argc, arguments.pointers.data());
    MenuItem hundred("Close", [](MenuItem&) {});
    hundred.setTag(100);
    MenuItem other("Other", [](MenuItem&) {});
    EXPECT_TRUE(hundred.validate());
    EXPECT_FALSE(other.validate());
}

TEST_F(MenuTest, CopiesKeepTagRepresentedObjectAndActionButNotTheSubmenu) {
    MenuItem* item = menu.itemWithTag(2);
    item->setRepresentedObject(Foundation::Value("/sessions/a.snrl"));
    item->setSubmenu(std::make_unique<Menu>("Sub"));
    auto copy = item->copy();
    EXPECT_EQ(copy->tag(), 2);
    EXPECT_EQ(copy->title(), "Item 2");
    EXPECT_EQ(copy->representedObject(), Foundation::Value("/sessions/a.snrl"));
    EXPECT_EQ(copy->submenu(), nullptr);
    validator.enabled = {2};
    EXPECT_TRUE(copy->perform());
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(MenuTest, InsertingAndRemovingKeepsTheOrder) {
    menu.insertItem(MenuItem::separator(), 1);
    EXPECT_EQ(menu.numberOfItems(), 4);
    EXPECT_TRUE(menu.itemAtIndex(1)->isSeparator());
    EXPECT_EQ(menu.qtMenu()->actions().at(1), menu.itemAtIndex(1)->qtAction());
    menu.removeItemAtIndex(0);
    EXPECT_EQ(menu.itemAtIndex(0)->isSeparator(), true);
    EXPECT_EQ(menu.itemWithTag(1), nullptr);
    menu.removeAllItems();
    EXPECT_EQ(menu.numberOfItems(), 0);
    EXPECT_TRUE(menu.qtMenu()->actions().isEmpty());
}

} // namespace

// A long menu of items with one image holds its pixels once, not a copy per item; an item
// without an image shows none.
TEST_F(MenuTest, ItemsShowingOneImageShareItsPixels) {
    QImage pixels(16, 16, QImage::Format_RGBA8888);
    pixels.fill(Qt::red);
    auto image = AppKit::Image::fromPixels(pixels, "red");
    AppKit::Menu menu("Sessions");
    for (const char* title : {"One", "Two"})
        menu.addItem(std::make_unique<AppKit::MenuItem>(title))->setImage(image);
    menu.addItem(std::make_unique<AppKit::MenuItem>("Three"))->setImage(nullptr);
    const QIcon first = menu.itemAtIndex(0)->qtAction()->icon();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.cacheKey(), menu.itemAtIndex(1)->qtAction()->icon().cacheKey());
    EXPECT_EQ(first.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_TRUE(menu.itemAtIndex(2)->qtAction()->icon().isNull());
}
