#include "AppKit/Alert.h"

#include "AppKit/Application.h"

#include <QPixmap>
#include <QPushButton>
#include <algorithm>

namespace AppKit {

Alert::Alert() : box_(new QMessageBox()) {
    box_->setTextFormat(Qt::PlainText);
    window_ = std::make_unique<Window>(box_, Window::Kind::Panel);
    QObject::connect(box_, &QMessageBox::buttonClicked, box_, [this](QAbstractButton* button) {
        if (auto* app = Application::shared(); app && app->modalWindow() == window_.get()) {
            app->stopModalWithCode(codeOf(button));
        }
    });
}

Alert::~Alert() = default;

void Alert::setMessageText(const std::string& text) {
    box_->setText(QString::fromStdString(text));
}

void Alert::setInformativeText(const std::string& text) {
    box_->setInformativeText(QString::fromStdString(text));
}

void Alert::setAlertStyle(AlertStyle style) {
    switch (style) {
    case AlertStyle::Warning:
        box_->setIcon(QMessageBox::Warning);
        break;
    case AlertStyle::Informational:
        box_->setIcon(QMessageBox::Information);
        break;
    case AlertStyle::Critical:
        box_->setIcon(QMessageBox::Critical);
        break;
    }
}

void Alert::setIcon(std::shared_ptr<Image> image) {
    if (image && image->hasPixels()) {
        box_->setIconPixmap(
            QPixmap::fromImage(image->bitmap()).scaled(64, 64, Qt::KeepAspectRatio));
    }
}

void Alert::addButton(const std::string& title) {
    QString text = QString::fromStdString(title);
    QMessageBox::ButtonRole role = buttons_.empty()   ? QMessageBox::AcceptRole
                                   : text == "Cancel" ? QMessageBox::RejectRole
                                                      : QMessageBox::ActionRole;
    QPushButton* button = box_->addButton(text, role);
    if (buttons_.empty()) {
        box_->setDefaultButton(button);
    }
    if (role == QMessageBox::RejectRole) {
        box_->setEscapeButton(button);
    }
    buttons_.push_back(button);
}

int Alert::codeOf(QAbstractButton* button) const {
    auto it = std::find(buttons_.begin(), buttons_.end(), button);
    return it == buttons_.end() ? kAlertFirstButtonReturn
                                : kAlertFirstButtonReturn + int(it - buttons_.begin());
}

int Alert::runModal() {
    if (buttons_.empty()) {
        addButton("OK");
    }
    auto* app = Application::shared();
    if (app == nullptr) {
        return codeOf(nullptr);
    }
    int code = app->runModalForWindow(*window_);
    box_->hide();
    return code;
}

void Alert::beginSheetModalForWindow(Window& parent, std::function<void(int)> didEnd) {
    if (buttons_.empty()) {
        addButton("OK");
    }
    auto* app = Application::shared();
    if (app == nullptr) {
        return;
    }
    QObject::disconnect(box_, &QMessageBox::buttonClicked, nullptr, nullptr);
    QObject::connect(box_, &QMessageBox::buttonClicked, box_, [this, app](QAbstractButton* button) {
        box_->hide();
        app->endSheet(*window_, codeOf(button));
    });
    app->beginSheet(*window_, parent, std::move(didEnd));
}

int runAlertPanel(const std::string& title, const std::string& message,
                  const std::string& defaultButton, const std::string& alternateButton,
                  const std::string& otherButton) {
    Alert alert;
    alert.setMessageText(title);
    alert.setInformativeText(message);
    alert.setAlertStyle(AlertStyle::Warning);
    std::vector<int> answers;
    alert.addButton(defaultButton.empty() ? "OK" : defaultButton);
    answers.push_back(kAlertDefaultReturn);
    if (!alternateButton.empty()) {
        alert.addButton(alternateButton);
        answers.push_back(kAlertAlternateReturn);
    }
    if (!otherButton.empty()) {
        alert.addButton(otherButton);
        answers.push_back(kAlertOtherReturn);
    }
    int index = alert.runModal() - kAlertFirstButtonReturn;
    if (index < 0 || index >= int(answers.size())) {
        return kAlertDefaultReturn;
    }
    return answers[std::size_t(index)];
}

} // namespace AppKit
