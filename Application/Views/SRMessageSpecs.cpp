#include "SRMessageSpecs.h"

#include "Foundation/Log.h"

#include <QFontMetricsF>

SRScrollSpecs SRMakeScrollSpecs(float startPause, float endPause, float rate) {
    return SRScrollSpecs{startPause, endPause, rate};
}

SRMessageSpecs::SRMessageSpecs(const std::string* text,
                               std::shared_ptr<const SRTextAttributes> attributes,
                               SRScrollSpecs horizontal, SRScrollSpecs vertical,
                               SRScrollSpecs fadeUp, SRScrollSpecs fadeDown)
    : message_(text ? *text : std::string()),
      attributesOriginal_(attributes ? std::move(attributes)
                                     : std::make_shared<const SRTextAttributes>()),
      attributes_(std::make_shared<SRTextAttributes>(*attributesOriginal_)), horSpecs_(horizontal),
      vertSpecs_(vertical), fadeUpSpecs_(fadeUp), fadeDownSpecs_(fadeDown) {}

std::shared_ptr<SRMessageSpecs> SRMessageSpecs::messageSpecsWithString(
    const std::string& text, std::shared_ptr<const SRTextAttributes> attr, SRScrollSpecs horizontal,
    SRScrollSpecs vertical, SRScrollSpecs fadeUp, SRScrollSpecs fadeDown) {
    return std::make_shared<SRMessageSpecs>(&text, std::move(attr), horizontal, vertical, fadeUp,
                                            fadeDown);
}

void SRMessageSpecs::setAttributes(std::shared_ptr<SRTextAttributes> attributes) {
    if (attributes) {
        attributes_ = std::move(attributes);
    }
}

void SRMessageSpecs::reset() {
    attributes_ = std::make_shared<SRTextAttributes>(*attributesOriginal_);
}

AppKit::Size SRMessageSpecs::size() const {
    // The display asks for the size at every animation step; laying the text out costs far
    // more than comparing it.
    if (measured_ && measured_->text == message_ && measured_->font == attributes_->font) {
        return measured_->size;
    }
    QFontMetricsF metrics(attributes_->font.qt());
    const AppKit::Size size{float(metrics.horizontalAdvance(QString::fromStdString(message_))),
                            float(metrics.height())};
    measured_ = Measured{message_, attributes_->font, size};
    return size;
}

AppKit::AttributedString SRMessageSpecs::attributedString() const {
    AppKit::TextAttributes attributes;
    attributes.font = attributes_->font;
    attributes.color = attributes_->color.value_or(AppKit::Color::black());
    return AppKit::AttributedString(message_, attributes);
}

void SRSetMessageAlpha(SRMessageSpecs& message, float alpha) {
    auto& color = message.attributes()->color;
    if (color) {
        color->alpha = alpha;
    }
}

void SRDumpGroup(const std::shared_ptr<SRMessageGroup>& group) {
    if (!group) {
        return;
    }
    Foundation::logFormat("[group retainCount]: %d", int(group.use_count()));
    for (std::size_t i = 0; i < group->size(); ++i) {
        const auto& message = (*group)[i];
        Foundation::logFormat("i: %d [object retainCount]: %d", int(i), int(message.use_count()));
        Foundation::log(message ? message->message() : std::string());
    }
}
