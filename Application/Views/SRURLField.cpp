#include "SRURLField.h"

#include "AppKit/Workspace.h"

#include <QUrl>

SRURLField::SRURLField(const AppKit::Rect& frame, Opener opener)
    : TextField(frame, false), opener_(std::move(opener)) {
    if (!opener_) {
        opener_ = [](const std::string& url) { return AppKit::Workspace::openURL(url); };
    }
}

void SRURLField::setLink(const std::string& text) {
    QUrl parsed(QString::fromStdString(text), QUrl::StrictMode);
    if (parsed.isValid() && !parsed.isRelative()) {
        setURL(parsed.toString().toStdString());
    } else {
        setURL(std::nullopt);
    }
}

void SRURLField::mouseDown(const AppKit::MouseEvent&) {
    if (url_) {
        opener_(*url_);
    }
}
