#include "AppKit/Image.h"

#include "Foundation/LocalizedString.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <filesystem>
#include <map>

namespace AppKit {

namespace {

std::optional<QStyle::StandardPixmap> platformIcon(const std::string& name) {
    static const std::map<std::string, QStyle::StandardPixmap> icons = {
        {"AlertStopIcon", QStyle::SP_MessageBoxCritical},
        {"AlertCautionIcon", QStyle::SP_MessageBoxWarning},
        {"AlertNoteIcon", QStyle::SP_MessageBoxInformation},
        {"NSApplicationIcon", QStyle::SP_ComputerIcon},
    };
    auto it = icons.find(name);
    if (it == icons.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::shared_ptr<Image> makeNamed(const std::string& name) {
    if (auto icon = platformIcon(name); icon && QApplication::instance() != nullptr) {
        QIcon qicon = QApplication::style()->standardIcon(*icon);
        QImage pixels = qicon.pixmap(64, 64).toImage();
        if (pixels.isNull()) {
            // Styles without the icon still give the user a visible mark of its kind.
            pixels = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
            pixels.fill(Qt::gray);
        }
        return Image::fromPixels(pixels, name);
    }
    if (auto path = Image::pathForResource(name, "png")) {
        auto image = Image::fromFile(*path);
        return image;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<Image> Image::named(const std::string& name) {
    static std::map<std::string, std::shared_ptr<Image>> cache;
    auto it = cache.find(name);
    if (it != cache.end()) {
        return it->second;
    }
    auto image = makeNamed(name);
    if (image) {
        image->name_ = name;
        cache.emplace(name, image);
    }
    return image;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->path_ = path;
    image->name_ = std::filesystem::path(path).stem().string();
    return image;
}

std::shared_ptr<Image> Image::fromPixels(QImage pixels, std::string name) {
    auto image = std::make_shared<Image>();
    image->pixels_ = std::move(pixels);
    image->name_ = std::move(name);
    return image;
}

std::shared_ptr<Image> Image::empty() {
    auto image = std::make_shared<Image>();
    image->pixels_ = QImage();
    image->size_ = Size{0, 0};
    return image;
}

std::optional<std::string> Image::pathForResource(const std::string& name,
                                                  const std::string& type) {
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find("..") != std::string::npos) {
        return std::nullopt;
    }
    std::string path = Foundation::resourcesFolder() + "/images/" + name + "." + type;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    return path;
}

Size Image::size() const {
    if (size_) {
        return *size_;
    }
    const QImage& pixels = bitmap();
    return Size{float(pixels.width()), float(pixels.height())};
}

const QImage& Image::bitmap() const {
    if (!pixels_) {
        QImage loaded(QString::fromStdString(path_));
        pixels_ = loaded.isNull() ? QImage() : loaded.convertToFormat(QImage::Format_RGBA8888);
    }
    return *pixels_;
}

const QIcon& Image::icon() const {
    if (!icon_)
        icon_ = hasPixels() ? QIcon(QPixmap::fromImage(bitmap())) : QIcon();
    return *icon_;
}

} // namespace AppKit
