#include "SRImageRepository.h"

#include "Foundation/Log.h"

#include <array>
#include <utility>

namespace {

struct Entry {
    const char* key;
    const char* file;
};

constexpr std::array<Entry, 14> kPlainBefore{{
    {"Prefs Dim", "prefs_dim"},
    {"Prefs Lit", "prefs_lit"},
    {"Sessions Dim", "sessions_dim"},
    {"Sessions Lit", "sessions_lit"},
    {"Equalizer Dim", "eq_button_dim"},
    {"Equalizer Lit", "eq_button_lit"},
    {"Input Mic", "input_mic"},
    {"Input Speaker", "input_speaker"},
    {"Input Speaker And Mic", "input_dual"},
    {"Gain High", "mic_loud"},
    {"Gain Low", "mic_quiet"},
    {"EQ Background", "eq_slider_background"},
    {"EQ Knob", "eq_slider_knob"},
    {"EQ Knob In Background", "eq_slider_knob_bg"},
}};

constexpr std::array<Entry, 23> kThemed{{
    {"Timed Rec Dim", "timed_rec_dim"},
    {"Timed Rec Lit", "timed_rec_lit"},
    {"EQ Add Lit", "add_eq_lit"},
    {"EQ Delete Lit", "delete_eq_lit"},
    {"EQ Add Dim", "add_eq_dim"},
    {"EQ Delete Dim", "delete_eq_dim"},
    {"Record Dim", "rec_dim"},
    {"Record Lit", "rec_lit"},
    {"Stop Dim", "stop_dim"},
    {"Stop Lit", "stop_lit"},
    {"Pause Dim", "pause_dim"},
    {"Pause Lit", "pause_lit"},
    {"Toolbar Start", "toolbar_start"},
    {"Toolbar Edit", "toolbar_edit"},
    {"Toolbar Add", "toolbar_add"},
    {"Toolbar Remove", "toolbar_remove"},
    {"Toolbar Clone", "toolbar_clone"},
    {"Toolbar Schedule", "toolbar_schedule"},
    {"Toolbar Unschedule", "toolbar_unschedule"},
    {"Toolbar Customize", "toolbar_customize"},
    {"Toolbar Sharing", "toolbar_sharing"},
    {"Toolbar Timed", "toolbar_timed"},
    {"Playthru On", "playthru_on"},
}};

constexpr std::array<Entry, 13> kPlainAfter{{
    {"Playthru Off", "playthru_off"},
    {"Mac Audio", "speaker_dim_24X24"},
    {"Mac Audio Active", "speaker_lit_24X24"},
    {"Input Audio", "mic_dim_24X24"},
    {"Input Audio Active", "mic_lit_24X24"},
    {"Both Audio", "both_dim_24X24"},
    {"Both Audio Active", "both_lit_24X24"},
    {"Mac Audio Active Small", "drop_menu_speaker"},
    {"Input Audio Active Small", "drop_menu_mic"},
    {"Both Audio Active Small", "drop_menu_both"},
    {"Gain Indicator Lit", "led_lit"},
    {"Gain Indicator Dim", "led_dim"},
    {"LCD Display", "lcd_display"},
}};

} // namespace

SRImageRepository::SRImageRepository(std::function<std::uint32_t()> themeTint)
    : themeTint_(std::move(themeTint)) {
    setObject(AppKit::Image::empty(), "Empty Image");
    loadImages();
}

void SRImageRepository::loadImages() {
    for (const Entry& entry : kPlainBefore) {
        loadImage(entry.file, entry.key);
    }
    bool graphite = themeTint_ && themeTint_() == kGraphiteControlTint;
    const char* suffix = graphite ? "_GRAPHITE" : "_AQUA";
    for (const Entry& entry : kThemed) {
        loadImage(std::string(entry.file) + suffix, entry.key);
    }
    for (const Entry& entry : kPlainAfter) {
        loadImage(entry.file, entry.key);
    }
}

void SRImageRepository::loadImage(const std::string& file, const std::string& key) {
    std::optional<std::string> path = AppKit::Image::pathForResource(file, "png");
    std::shared_ptr<AppKit::Image> image = path ? AppKit::Image::fromFile(*path) : nullptr;
    if (!image) {
        Foundation::log("unable to load image: " + file);
        return;
    }
    setObject(std::move(image), key);
}

void SRImageRepository::setObject(std::shared_ptr<AppKit::Image> image, const std::string& key) {
    storage_[key] = std::move(image);
}

std::shared_ptr<AppKit::Image> SRImageRepository::valueForKey(const std::string& key) const {
    auto found = storage_.find(key);
    return found == storage_.end() ? nullptr : found->second;
}
