#pragma once
// An image with a size in points: a file of the program's resources (read when first drawn),
// one of the platform's named icons, or pixels made in memory. Images are shared: the named
// image of a name is one object, so a size set on it is seen by every user. Main thread.

#include "AppKit/Geometry.h"

#include <QIcon>
#include <QImage>
#include <memory>
#include <optional>
#include <string>

namespace AppKit {

class Image {
public:
    // The named image: the platform icons "AlertStopIcon", "AlertCautionIcon", "AlertNoteIcon"
    // and "NSApplicationIcon", else the resource "<name>.png" of the images folder. None when
    // there is no such image.
    static std::shared_ptr<Image> named(const std::string& name);
    // An image that refers to a file; none when the file does not exist. The pixels are read
    // when first asked for.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    static std::shared_ptr<Image> fromPixels(QImage pixels, std::string name = {});
    // No pixels, size 0 x 0.
    static std::shared_ptr<Image> empty();

    // The path of the resource "<name>.<type>" in the images folder of the resources; none
    // when it is missing.
    static std::optional<std::string> pathForResource(const std::string& name,
                                                      const std::string& type);

    const std::string& name() const { return name_; }
    Size size() const;
    void setSize(Size size) { size_ = size; }
    // The pixels (read from the file on first use); a null image when they cannot be read.
    const QImage& bitmap() const;
    bool hasPixels() const { return !bitmap().isNull(); }
    // The pixels as an icon, made once: every menu item that shows the image shares its pixels
    // rather than holding a copy of its own.
    const QIcon& icon() const;

    Image() = default;

private:
    std::string name_;
    std::string path_;
    mutable std::optional<QImage> pixels_;
    mutable std::optional<QIcon> icon_;
    std::optional<Size> size_;
};

} // namespace AppKit
