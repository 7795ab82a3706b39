#include "Application/Dialogs/SREqualizerModel.h"

#include "Foundation/Clock.h"
#include "Foundation/Notification.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::Pointwise;

namespace {

const SREQBands kLoudness{2.5f, 2.1f, 0, 0, -0.4f, 0, -0.2f, -2.0f, 2.3f, 0.2f};
const SREQBands kBassBooster{2.4f, 1.92f, 1.44f, 1.0f, 0.5f, 0, 0, 0, 0, 0};
const SREQBands kFlat(10, 0.0f);

struct Update {
    bool enabled;
    SREQBands settings;
};

// Records every EQ update dictionary and play-through request it is given.
class RecordingDelegate : public SREqualizerDelegate {
public:
    void eqUpdated(const Foundation::Dictionary& update) override {
        Update u{};
        if (auto* e = update.find(kSREQEnabled)) {
            u.enabled = e->boolean().value_or(false);
        }
        if (auto* s = update.find(kSR_EQ_Cur_Settings); s && s->array()) {
            for (const auto& v : *s->array()) {
                u.settings.push_back(float(v.number().value_or(99)));
            }
        }
        EXPECT_EQ(update.size(), 2u);
        updates.push_back(u);
    }
    void startPlayThru() override { requests.push_back("start"); }
    void stopPlayThru() override { requests.push_back("stop"); }
    std::vector<Update> updates;
    std::vector<std::string> requests;
};

// A model on its own user defaults in a temporary home, under a virtual clock.
class SREqualizerModelTest : public ::testing::Test {
protected:
    void SetUp() override { previous = Foundation::setProcessClock(clock); }
    void TearDown() override { Foundation::setProcessClock(previous); }

    std::unique_ptr<SREqualizerModel> make() {
        auto model = std::make_unique<SREqualizerModel>(defaults);
        model->loadPresets();
        return model;
    }
    // Runs the main run loop for that many animation intervals.
    void runSteps(int steps) {
        for (int i = 0; i < steps; ++i) {
            Foundation::RunLoop::main().runMode(
                Foundation::RunLoopMode::Default,
                Foundation::Date::now().addingTimeInterval(SREqualizerModel::kAnimationInterval));
        }
    }
    static std::vector<std::string> titles(const SREqualizerModel& model) {
        std::vector<std::string> out;
        for (const auto& item : model.popupItems()) {
            out.push_back(item.separator ? "---" : item.title);
        }
        return out;
    }
    std::map<std::string, SREQBands> storedCustom() const {
        std::map<std::string, SREQBands> out;
        if (auto dict = defaults.dictionaryForKey(kSREqualizerCustomPresets)) {
            for (const auto& [name, value] : *dict) {
                SREQBands bands;
                for (const auto& v : *value.array()) {
                    bands.push_back(float(*v.number()));
                }
                out[name] = bands;
            }
        }
        return out;
    }

    TempHome home;
    Foundation::UserDefaults defaults{"test.equalizer"};
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(100);
    std::shared_ptr<Foundation::Clock> previous;
    RecordingDelegate delegate;
};

TEST_F(SREqualizerModelTest, AFreshInstanceShowsFlatAndTheBuiltInPresets) {
    auto model = make();
    EXPECT_EQ(model->selectedPreset(), "Flat");
    EXPECT_TRUE(model->manualEQ().empty());
    EXPECT_TRUE(model->customPresets().empty());
    EXPECT_THAT(titles(*model), ElementsAre("Manual", "---", "---", "Bass Booster", "Bass Reducer",
                                            "Flat", "Loudness", "Spoken Word", "Treble Booster",
                                            "Treble Reducer", "Vocal Booster"));
    EXPECT_EQ(model->selectedTitle(), "Flat");
    EXPECT_FALSE(model->deleteEnabled());
    EXPECT_THAT(model->sliderValues(), ElementsAreArray(kFlat));
}

TEST_F(SREqualizerModelTest, TheStoredPresetNameIsLoadedFirst) {
    defaults.setObject(kSREqualizerPresetName, "Loudness");
    auto model = make();
    EXPECT_EQ(model->selectedPreset(), "Loudness");
    EXPECT_THAT(model->sliderValues(), Pointwise(FloatEq(), kLoudness));
    EXPECT_FALSE(model->isAnimating());
}

TEST_F(SREqualizerModelTest, ChoosingManualWhileItIsEmptyLoadsFlatButKeepsItemZero) {
    auto model = make();
    model->loadPresetWithName("Loudness", false);
    model->selectPreset(0);
    EXPECT_EQ(model->selectedPreset(), "Flat");
    EXPECT_EQ(model->selectedItem(), 0);
    EXPECT_THAT(model->sliderValues(), ElementsAreArray(kFlat));
    EXPECT_FALSE(model->isAnimating());
}

TEST_F(SREqualizerModelTest, UnknownNamesLoadFlat) {
    auto model = make();
    model->loadPresetWithName("Loudness", false);
    EXPECT_TRUE(model->loadPresetWithName("No Such Preset", true));
    EXPECT_EQ(model->selectedPreset(), "Flat");
    EXPECT_THAT(model->sliderValues(), ElementsAreArray(kFlat));
}

TEST_F(SREqualizerModelTest, MovingABandOnAPresetMakesItManualAndTellsTheDelegateTwice) {
    auto model = make();
    model->loadPresetWithName("Loudness", false);
    model->setDelegate(&delegate);
    model->adjustSlider(3, 1.5f);
    EXPECT_EQ(model->selectedItem(), 0);
    EXPECT_FALSE(model->selectedPreset().has_value());
    SREQBands moved = kLoudness;
    moved[3] = 1.5f;
    EXPECT_THAT(model->sliderValues(), Pointwise(FloatEq(), moved));
    EXPECT_THAT(model->manualEQ(), Pointwise(FloatEq(), moved));
    ASSERT_EQ(delegate.updates.size(), 2u);
    EXPECT_THAT(delegate.updates[0].settings, Pointwise(FloatEq(), kLoudness));
    EXPECT_THAT(delegate.updates[1].settings, Pointwise(FloatEq(), moved));
    EXPECT_THAT(*model->settingsWithName("Loudness"), Pointwise(FloatEq(), kLoudness))
        << "moving a band never changes the stored preset";
}

TEST_F(SREqualizerModelTest, EnablingTellsTheDelegateOnlyOfChanges) {
    auto model = make();
    model->setDelegate(&delegate);
    model->setEQEnabled(false);
    EXPECT_TRUE(delegate.updates.empty());
    model->enabledChanged(true);
    ASSERT_EQ(delegate.updates.size(), 1u);
    EXPECT_TRUE(delegate.updates[0].enabled);
    EXPECT_THAT(delegate.updates[0].settings, ElementsAreArray(kFlat));
    model->setEQEnabled(true);
    EXPECT_EQ(delegate.updates.size(), 1u);
}

TEST_F(SREqualizerModelTest, PlayThroughButtonAsksTheDelegate) {
    auto model = make();
    model->setDelegate(&delegate);
    model->playThru(true);
    model->playThru(false);
    EXPECT_THAT(delegate.requests, ElementsAre("start", "stop"));
}

TEST_F(SREqualizerModelTest, ANewPresetIsStoredListedPostedAndSelectable) {
    auto model = make();
    model->adjustSlider(0, 4.0f);
    std::vector<const void*> posters;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        SREQUserDefaultsUpdated, nullptr,
        [&](const Foundation::Notification& n) { posters.push_back(n.object); });
    model->newPresetSheetEnded(SREqualizerModel::kSheetOK, "Mine");
    EXPECT_EQ(posters, (std::vector<const void*>{model.get()}));
    SREQBands mine = kFlat;
    mine[0] = 4.0f;
    EXPECT_EQ(storedCustom(), (std::map<std::string, SREQBands>{{"Mine", mine}}));
    EXPECT_EQ(titles(*model)[2], "Mine");
    EXPECT_EQ(titles(*model)[3], "---");
    EXPECT_EQ(model->selectedPreset(), "Mine");
    EXPECT_TRUE(model->deleteEnabled());

    // The same name again replaces the values.
    model->adjustSlider(1, -3.0f);
    EXPECT_TRUE(model->newPresetWithName("Mine"));
    mine[1] = -3.0f;
    EXPECT_EQ(storedCustom().at("Mine"), mine);
    EXPECT_EQ(model->customPresets().size(), 1u);
}

struct RefusedName {
    const char* name;
    std::string preset;
};

class SREqualizerRefusedNameTest : public SREqualizerModelTest,
                                   public ::testing::WithParamInterface<RefusedName> {};

TEST_P(SREqualizerRefusedNameTest, StoresNothingAndPostsNothing) {
    auto model = make();
    int posts = 0;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        SREQUserDefaultsUpdated, nullptr, [&](const Foundation::Notification&) { ++posts; });
    EXPECT_FALSE(model->newPresetWithName(GetParam().preset));
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(defaults.objectForKey(kSREqualizerCustomPresets).has_value());
}

INSTANTIATE_TEST_SUITE_P(Names, SREqualizerRefusedNameTest,
                         ::testing::Values(RefusedName{"Empty", ""},
                                           RefusedName{"TheManualItem", "Manual"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SREqualizerModelTest, ACustomPresetNamedLikeABuiltInOneIsShadowed) {
    auto model = make();
    model->adjustSlider(0, 4.0f);
    EXPECT_TRUE(model->newPresetWithName("Loudness"));
    EXPECT_EQ(storedCustom().count("Loudness"), 1u);
    model->loadPresetWithName("Loudness", false);
    EXPECT_THAT(model->sliderValues(), Pointwise(FloatEq(), kLoudness));
    EXPECT_FALSE(model->deleteEnabled());
    auto t = titles(*model);
    EXPECT_EQ(std::count(t.begin(), t.end(), "Loudness"), 1);
    EXPECT_EQ(t[2], "---") << "listed among the built-in names";
}

TEST_F(SREqualizerModelTest, DeletingNeedsConfirmationAndFallsBackToFlat) {
    auto model = make();
    model->adjustSlider(2, 2.0f);
    model->newPresetSheetEnded(SREqualizerModel::kSheetOK, "Mine");
    model->deletePresetConfirmed(0);
    EXPECT_EQ(model->selectedPreset(), "Mine");
    EXPECT_EQ(storedCustom().size(), 1u);

    int posts = 0;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        SREQUserDefaultsUpdated, nullptr, [&](const Foundation::Notification&) { ++posts; });
    model->deletePresetConfirmed(SREqualizerModel::kSheetOK);
    EXPECT_TRUE(storedCustom().empty());
    EXPECT_EQ(model->selectedPreset(), "Flat");
    EXPECT_EQ(titles(*model)[2], "---");
    EXPECT_EQ(posts, 1);
}

TEST_F(SREqualizerModelTest, CancellingTheSheetReloadsWhatWasCurrent) {
    auto model = make();
    model->loadPresetWithName("Loudness", false);
    model->newPresetSheetEnded(0, "Ignored");
    EXPECT_EQ(model->selectedPreset(), "Loudness");
    EXPECT_TRUE(model->customPresets().empty());
}

TEST_F(SREqualizerModelTest, OtherInstancesFollowCustomPresetsChangedElsewhere) {
    auto first = make();
    first->adjustSlider(0, 3.0f);
    first->newPresetSheetEnded(SREqualizerModel::kSheetOK, "Mine");
    auto onCustom = make();
    onCustom->loadPresetWithName("Mine", false);
    auto onBuiltIn = make();
    onBuiltIn->loadPresetWithName("Loudness", false);
    auto onManual = make();
    onManual->adjustSlider(5, 1.0f);

    first->adjustSlider(1, 1.0f);
    first->newPresetWithName("Other");
    EXPECT_EQ(onCustom->selectedPreset(), "Mine");
    EXPECT_TRUE(onCustom->isAnimating());
    EXPECT_EQ(onBuiltIn->selectedPreset(), "Flat");
    EXPECT_TRUE(onBuiltIn->isAnimating());
    EXPECT_EQ(onManual->selectedPreset(), "Flat");
    EXPECT_EQ(onBuiltIn->customPresets().size(), 2u);
    EXPECT_EQ(titles(*onBuiltIn)[2], "Mine");
    EXPECT_EQ(titles(*onBuiltIn)[3], "Other");
    EXPECT_FALSE(first->isAnimating()) << "its own notification is ignored";
    runSteps(20);
    EXPECT_THAT(onBuiltIn->sliderValues(), ElementsAreArray(kFlat));
}

TEST_F(SREqualizerModelTest, ABandOneAwayReachesItsTargetOnTheEighthStep) {
    auto model = make();
    model->setManualEQ(SREQBands{1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    model->setDelegate(&delegate);
    model->selectPreset(0);
    EXPECT_EQ(delegate.updates.size(), 1u) << "told once, when the load starts";
    const float expected[] = {0.3f, 0.51f, 0.657f, 0.7599f, 0.83193f, 0.882351f, 0.917646f, 1.0f};
    for (float value : expected) {
        EXPECT_TRUE(model->isAnimating());
        runSteps(1);
        EXPECT_NEAR(model->sliderValues()[0], value, 1e-5);
    }
    EXPECT_FALSE(model->isAnimating());
    EXPECT_EQ(model->sliderValues()[0], 1.0f);
    EXPECT_EQ(delegate.updates.size(), 1u);
}

TEST_F(SREqualizerModelTest, AFullSwingTakesFourteenSteps) {
    auto model = make();
    model->setManualEQ(SREQBands(10, -5.0f));
    model->loadPresetWithName(std::nullopt, false);
    model->setManualEQ(SREQBands(10, 5.0f));
    model->loadPresetWithName(std::nullopt, true);
    runSteps(13);
    EXPECT_TRUE(model->isAnimating());
    runSteps(1);
    EXPECT_FALSE(model->isAnimating());
    EXPECT_THAT(model->sliderValues(), ElementsAreArray(SREQBands(10, 5.0f)));
}

TEST_F(SREqualizerModelTest, ANewAnimationReplacesARunningOne) {
    auto model = make();
    model->loadPresetWithName("Bass Booster", true);
    runSteps(2);
    float before = model->sliderValues()[0];
    model->setManualEQ(SREQBands(10, -4.0f));
    model->loadPresetWithName(std::nullopt, true);
    runSteps(1);
    // One step of one timer: 0.3 of the way from where the band was.
    EXPECT_NEAR(model->sliderValues()[0], before + (-4.0f - before) * 0.3f, 1e-5);
    runSteps(30);
    EXPECT_FALSE(model->isAnimating());
    EXPECT_THAT(model->sliderValues(), ElementsAreArray(SREQBands(10, -4.0f)));
}

TEST_F(SREqualizerModelTest, DamagedStoredCustomPresetsAreLeftOut) {
    Foundation::Dictionary stored;
    stored.set("Good", Foundation::Array(10, Foundation::Value(1.0)));
    stored.set("Text", "not a preset");
    stored.set("Words", Foundation::Array{Foundation::Value("a")});
    defaults.setObject(kSREqualizerCustomPresets, stored);
    auto model = make();
    EXPECT_EQ(model->customPresets().size(), 1u);
    EXPECT_EQ(model->customPresets().count("Good"), 1u);
}

struct ParseCase {
    const char* name;
    const char* text;
    std::map<std::string, SREQBands> expected;
};

class SREqualizerPresetsParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SREqualizerPresetsParseTest, ReadsOnlyWellFormedLines) {
    EXPECT_EQ(SREqualizerPresets::parse(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SREqualizerPresetsParseTest,
    ::testing::Values(
        ParseCase{
            "OnePreset", "A = 1 2 3 4 5 0 0 0 0 -5\n", {{"A", {1, 2, 3, 4, 5, 0, 0, 0, 0, -5}}}},
        ParseCase{"CommentsAndBlanks", "# x = 1\n\n  \nB=0 0 0 0 0 0 0 0 0 0", {{"B", kFlat}}},
        ParseCase{"TooFewValues", "A = 1 2 3\n", {}},
        ParseCase{"TooManyValues", "A = 0 0 0 0 0 0 0 0 0 0 0\n", {}},
        ParseCase{"OutOfRange", "A = 0 0 0 0 0 0 0 0 0 5.5\n", {}},
        ParseCase{"NotANumber", "A = 0 0 0 0 0 0 0 0 0 x\n", {}},
        ParseCase{"NoName", " = 0 0 0 0 0 0 0 0 0 0\n", {}},
        ParseCase{"NoEquals", "A 0 0 0 0 0 0 0 0 0 0\n", {}},
        ParseCase{"LaterReplaces",
                  "A = 0 0 0 0 0 0 0 0 0 0\nA = 1 1 1 1 1 1 1 1 1 1\n",
                  {{"A", SREQBands(10, 1.0f)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SREqualizerPresetsTest, TheResourceFileHoldsTheEightBuiltInPresets) {
    const auto& table = SREqualizerPresets::builtIn();
    EXPECT_EQ(table.size(), 8u);
    EXPECT_THAT(table.at("Loudness"), Pointwise(FloatEq(), kLoudness));
    EXPECT_THAT(table.at("Bass Booster"), Pointwise(FloatEq(), kBassBooster));
    EXPECT_THAT(table.at("Flat"), ElementsAreArray(kFlat));
}

} // namespace

namespace {

// The owner hears of what the user changed in the panel, and of nothing it did itself.
TEST_F(SREqualizerModelTest, OnlyTheUsersChangesCountAsEdits) {
    auto model = make();
    int edits = 0;
    model->setOnEdited([&] { ++edits; });
    model->setManualEQ(kLoudness);
    model->loadPresetWithName(std::nullopt, false);
    model->setEQEnabled(true);
    model->setEQEnabled(false);
    EXPECT_EQ(edits, 0) << "the owner's loads are no edits";
    model->adjustSlider(5, -5.0f);
    EXPECT_EQ(edits, 1);
    model->enabledChanged(true);
    EXPECT_EQ(edits, 2);
    // The box ticked keeps the bands the user set: still manual, the moved band down.
    EXPECT_EQ(model->selectedPreset(), std::nullopt);
    EXPECT_FLOAT_EQ(model->currentSettings().at(5), -5.0f);
    EXPECT_FLOAT_EQ(model->sliderValues().at(5), -5.0f);
    model->selectPreset(model->selectedItem()); // the same item again still counts
    EXPECT_EQ(edits, 3);
}

} // namespace
