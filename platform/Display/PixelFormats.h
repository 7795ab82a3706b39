#pragma once
// The three pixel formats of frame buffers and offscreen pictures, and conversion between them
// through 32-bit colour 0x00RRGGBB: 32 bits (x8-r8-g8-b8, top byte ignored), 16 bits
// (x1-r5-g5-b5, top bit ignored) and 8 bits (an index into the fixed palette below).

#include <cstdint>

namespace ScreenServer {

// Index 0 is white, 215 black: a 6 x 6 x 6 colour cube from light to dark; 216-255 are greys
// from light to dark.
std::uint32_t PaletteColor(std::uint8_t index);
// The palette entry closest to the colour (the cube, or the grey ramp for greys).
std::uint8_t PaletteIndex(std::uint32_t rgb);

std::uint16_t RGBTo555(std::uint32_t rgb);
std::uint32_t RGBFrom555(std::uint16_t pixel);

// The pixel at p, of 8, 16 or 32 bits, as 0x00RRGGBB.
std::uint32_t ReadRGB(const std::uint8_t* p, int bitsPerPixel);
// Stores the colour at p in the pixel format of bitsPerPixel (8, 16 or 32).
void WriteRGB(std::uint8_t* p, int bitsPerPixel, std::uint32_t rgb);
// The colour as a pixel value of that format (the palette index, the 1-5-5-5 value or itself).
std::uint32_t PixelValue(std::uint32_t rgb, int bitsPerPixel);

} // namespace ScreenServer
