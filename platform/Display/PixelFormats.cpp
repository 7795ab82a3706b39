#include "Display/PixelFormats.h"

#include <cstdlib>
#include <cstring>

namespace ScreenServer {

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels; // 216
constexpr int kGreyCount = 256 - kCubeSize;                        // 40

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

// 0..255 to the nearest of the six cube levels 0, 51, ..., 255 (0 darkest).
int cubeLevel(std::uint32_t channel) {
    return static_cast<int>((channel + 25) / 51);
}

std::uint32_t greyLevel(int i) { // i = 0 lightest of the ramp
    return static_cast<std::uint32_t>(250 - i * 250 / (kGreyCount - 1));
}

} // namespace

std::uint32_t PaletteColor(std::uint8_t index) {
    if (index < kCubeSize) {
        const int dark = index;
        const std::uint32_t r = 255 - 51 * static_cast<std::uint32_t>(dark / 36);
        const std::uint32_t g = 255 - 51 * static_cast<std::uint32_t>((dark / 6) % 6);
        const std::uint32_t b = 255 - 51 * static_cast<std::uint32_t>(dark % 6);
        return rgb(r, g, b);
    }
    const std::uint32_t v = greyLevel(index - kCubeSize);
    return rgb(v, v, v);
}

std::uint8_t PaletteIndex(std::uint32_t colour) {
    const std::uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const int cube = 36 * (5 - cubeLevel(r)) + 6 * (5 - cubeLevel(g)) + (5 - cubeLevel(b));
    if (r != g || g != b)
        return static_cast<std::uint8_t>(cube);
    // A grey: the cube holds six greys, the ramp forty more; take whichever lies closer.
    int best = cube;
    int bestDistance =
        std::abs(static_cast<int>(PaletteColor(static_cast<std::uint8_t>(cube)) & 0xFF) -
                 static_cast<int>(r));
    for (int i = 0; i < kGreyCount; ++i) {
        const int distance = std::abs(static_cast<int>(greyLevel(i)) - static_cast<int>(r));
        if (distance < bestDistance) {
            best = kCubeSize + i;
            bestDistance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

std::uint16_t RGBTo555(std::uint32_t colour) {
    const std::uint32_t r = (colour >> 19) & 0x1F, g = (colour >> 11) & 0x1F,
                        b = (colour >> 3) & 0x1F;
    return static_cast<std::uint16_t>((r << 10) | (g << 5) | b);
}

std::uint32_t RGBFrom555(std::uint16_t pixel) {
    // Spread five bits over eight so that full intensity stays 255.
    auto widen = [](std::uint32_t v) { return (v << 3) | (v >> 2); };
    return rgb(widen((pixel >> 10) & 0x1F), widen((pixel >> 5) & 0x1F), widen(pixel & 0x1F));
}

std::uint32_t ReadRGB(const std::uint8_t* p, int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
        return PaletteColor(*p);
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return RGBFrom555(v);
    }
    default: {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v & 0xFFFFFF;
    }
    }
}

std::uint32_t PixelValue(std::uint32_t colour, int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
        return PaletteIndex(colour);
    case 16:
        return RGBTo555(colour);
    default:
        return colour;
    }
}

void WriteRGB(std::uint8_t* p, int bitsPerPixel, std::uint32_t colour) {
    const std::uint32_t value = PixelValue(colour, bitsPerPixel);
    switch (bitsPerPixel) {
    case 8:
        *p = static_cast<std::uint8_t>(value);
        break;
    case 16: {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    default:
        std::memcpy(p, &value, sizeof value);
        break;
    }
}

} // namespace ScreenServer
