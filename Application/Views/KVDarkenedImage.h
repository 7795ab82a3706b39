#pragma once
// A darker copy of a bitmap image: each colour channel of every pixel less an amount that
// depends on the colour (256 - 255 x component, truncated), clamped at 0; alpha is kept.
// Main thread.

#include "AppKit/AttributedString.h"
#include "AppKit/Image.h"

#include <memory>

// A new image of the receiver's size (truncated to whole pixels), or none when the image has
// no pixels ("not a bitmap image rep" is logged). The colour's alpha plays no part.
std::shared_ptr<AppKit::Image> darkenedImageWithColor(const AppKit::Image& image,
                                                      const AppKit::Color& color);
