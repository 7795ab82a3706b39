#include "KVDarkenedImage.h"

#include "Foundation/Log.h"

#include <algorithm>

namespace {

int subtractionFor(float component) {
    return int(256.0f - 255.0f * std::clamp(component, 0.0f, 1.0f));
}

} // namespace

std::shared_ptr<AppKit::Image> darkenedImageWithColor(const AppKit::Image& image,
                                                      const AppKit::Color& color) {
    if (!image.hasPixels()) {
        Foundation::log("not a bitmap image rep");
        return nullptr;
    }
    // Straight (not premultiplied) RGBA bytes, so the fourth byte of each pixel is its alpha.
    QImage source = image.bitmap().convertToFormat(QImage::Format_RGBA8888);
    const int amounts[3] = {subtractionFor(color.red), subtractionFor(color.green),
                            subtractionFor(color.blue)};
    AppKit::Size size = image.size();
    int width = std::max(0, int(size.width));
    int height = std::max(0, int(size.height));
    QImage result(width, height, QImage::Format_RGBA8888);
    result.fill(Qt::transparent);
    // A size set larger than the pixels leaves the pixels beyond the source transparent.
    int rows = std::min(height, source.height());
    int columns = std::min(width, source.width());
    for (int y = 0; y < rows; ++y) {
        const uchar* in = source.constScanLine(y);
        uchar* out = result.scanLine(y);
        for (int x = 0; x < columns; ++x) {
            for (int c = 0; c < 3; ++c) {
                out[4 * x + c] = uchar(std::max(0, int(in[4 * x + c]) - amounts[c]));
            }
            out[4 * x + 3] = in[4 * x + 3];
        }
    }
    auto darkened = AppKit::Image::fromPixels(std::move(result));
    darkened->setSize(size);
    return darkened;
}
