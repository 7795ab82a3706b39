#pragma once
// Points, sizes and rectangles in points as 32-bit floats, with the origin at the lower left and
// y growing upward (the coordinates of windows, views and screens here). Qt's coordinates run
// downward; the conversions happen only at the Qt boundary (Screen.h, View.h).

#include <optional>
#include <string>
#include <string_view>

namespace AppKit {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool intersects(const Rect& other) const;
    Rect insetBy(float dx, float dy) const;
    bool operator==(const Rect&) const = default;
};

// "{{x, y}, {width, height}}" with the numbers in shortest decimal form.
std::string stringFromRect(const Rect& rect);
// Reads the form above (blanks optional); none for anything else.
std::optional<Rect> rectFromString(std::string_view text);

} // namespace AppKit
