#pragma once
// Styled text: runs of text, each with a font, a colour and a paragraph's line spacing. Fonts
// are named by family; a family the system lacks falls back to the system font of the same
// size and weight when the text is drawn.

#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <string>
#include <vector>

namespace AppKit {

struct Color {
    float red = 0, green = 0, blue = 0, alpha = 1;
    static Color black() { return Color{0, 0, 0, 1}; }
    static Color clear() { return Color{0, 0, 0, 0}; }
    QColor qt() const { return QColor::fromRgbF(red, green, blue, alpha); }
    bool operator==(const Color&) const = default;
};

struct Font {
    std::string family; // empty: the system font
    float pointSize = 13;
    bool bold = false;

    static Font system(float size) { return Font{"", size, false}; }
    static Font boldSystem(float size) { return Font{"", size, true}; }
    // The named family when it is installed, else the system font of that size and weight.
    // Each family is looked up once per run.
    static Font named(const std::string& family, float size, bool bold);
    QFont qt() const;
    bool operator==(const Font&) const = default;
};

struct TextAttributes {
    Font font = Font::system(13);
    Color color = Color::black();
    float lineSpacing = 0;
    bool operator==(const TextAttributes&) const = default;
};

class AttributedString {
public:
    struct Run {
        std::string text;
        TextAttributes attributes;
    };

    AttributedString() = default;
    AttributedString(std::string text, TextAttributes attributes);

    void append(std::string text, TextAttributes attributes);
    void append(const AttributedString& other);
    // The plain text of every run.
    std::string string() const;
    const std::vector<Run>& runs() const { return runs_; }
    bool empty() const { return runs_.empty(); }
    // Lays the text out into the document (wrapped at its text width, no margin).
    void layOut(QTextDocument& document) const;
    // How tall the text is, wrapped at the width.
    float heightForWidth(float width) const;

private:
    std::vector<Run> runs_;
};

} // namespace AppKit
