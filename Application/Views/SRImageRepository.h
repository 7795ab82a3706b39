#pragma once
// The one table of the user interface's named images: every image of the controller window,
// drawer, equalizer window, sessions toolbar and status display under a descriptive key, 23 of
// them chosen between a blue and a graphite file by the control tint asked once while loading.
// "Empty Image" is always there. Main thread; filled before any window loads, read afterwards.

#include "AppKit/Image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class SRImageRepository {
public:
    // The control tint that selects the graphite files.
    static constexpr std::uint32_t kGraphiteControlTint = 6;

    // themeTint is asked once, between the plain images and the themed ones. With no tint
    // source the blue files are taken.
    explicit SRImageRepository(std::function<std::uint32_t()> themeTint = {});

    // Loads the whole table in its order (done by the constructor).
    void loadImages();
    // Stores the resource "<file>.png" under key by reference to its file; logs
    // "unable to load image: <file>" and stores nothing when it is missing.
    void loadImage(const std::string& file, const std::string& key);
    void setObject(std::shared_ptr<AppKit::Image> image, const std::string& key);
    // The image under key, or none.
    std::shared_ptr<AppKit::Image> valueForKey(const std::string& key) const;
    std::size_t count() const { return storage_.size(); }

private:
    std::function<std::uint32_t()> themeTint_;
    std::map<std::string, std::shared_ptr<AppKit::Image>> storage_;
};
