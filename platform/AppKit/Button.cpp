#include "AppKit/Button.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace AppKit {

namespace {

// A key that picks the item of an open pop-up list belongs to it alone: the key equivalent of a
// button of the window behind does not fire as well. The pop-up closes while the key is still
// being matched against shortcuts, so whether one was open is noted as the key arrives.
// Main thread.
class PopUpKeyGuard : public QObject {
public:
    static void install() {
        static PopUpKeyGuard* guard = nullptr;
        if (guard == nullptr && QCoreApplication::instance() != nullptr) {
            guard = new PopUpKeyGuard(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(guard);
        }
    }

protected:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            // The same key travels on to the parents after the pop-up has closed.
            const auto timestamp = static_cast<QKeyEvent*>(event)->timestamp();
            if (timestamp != keyTimestamp_) {
                keyTimestamp_ = timestamp;
                popUpOwnsKey_ = QApplication::activePopupWidget() != nullptr;
            }
        } else if (event->type() == QEvent::Shortcut && popUpOwnsKey_ &&
                   qobject_cast<QAbstractButton*>(receiver) != nullptr) {
            return true;
        }
        return false;
    }

private:
    bool popUpOwnsKey_ = false;
    quint64 keyTimestamp_ = 0;
};

} // namespace

Button::Button(const Rect& frame, Type type) : View(frame), type_(type) {
    if (type == Type::Switch) {
        button_ = new QCheckBox(this);
    } else if (type == Type::Radio) {
        auto* radio = new QRadioButton(this);
        // The group's owner sets the cells, so that a click on the cell already on keeps it on.
        radio->setAutoExclusive(false);
        button_ = radio;
    } else {
        auto* push = new QPushButton(this);
        push->setCheckable(type == Type::Toggle);
        button_ = push;
    }
    button_->setGeometry(rect());
    QObject::connect(button_, &QAbstractButton::clicked, button_, [this] { clicked(); });
}

std::string Button::title() const {
    return button_->text().toStdString();
}

void Button::setTitle(const std::string& title) {
    button_->setText(QString::fromStdString(title));
}

void Button::setState(int state) {
    if (state == kMixedState && !allowsMixed_) {
        state = kOnState;
    }
    state_ = state;
    if (auto* box = qobject_cast<QCheckBox*>(button_)) {
        box->setTristate(allowsMixed_);
        box->setCheckState(state == kOnState    ? Qt::Checked
                           : state == kOffState ? Qt::Unchecked
                                                : Qt::PartiallyChecked);
    } else if (button_->isCheckable()) {
        button_->setChecked(state == kOnState);
    }
    showImage();
}

void Button::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    showImage();
}

void Button::setAlternateImage(std::shared_ptr<Image> image) {
    alternate_ = std::move(image);
    showImage();
}

void Button::showImage() {
    const auto& shown = (state_ == kOnState && alternate_) ? alternate_ : image_;
    if (shown && shown->hasPixels()) {
        button_->setIcon(QIcon(QPixmap::fromImage(shown->bitmap())));
        Size s = shown->size();
        button_->setIconSize(QSize(int(s.width), int(s.height)));
    } else {
        button_->setIcon(QIcon());
    }
}

void Button::setKeyEquivalent(const std::string& key) {
    PopUpKeyGuard::install();
    button_->setShortcut(QKeySequence(QString::fromStdString(key)));
    if (auto* push = qobject_cast<QPushButton*>(button_); push && key == "Return") {
        push->setDefault(true);
    }
}

void Button::performClick() {
    if (isEnabled()) {
        button_->click();
    }
}

void Button::clicked() {
    if (type_ != Type::MomentaryPush) {
        state_ = button_->isChecked() ? kOnState : kOffState;
        showImage();
    }
    if (action_) {
        Action action = action_;
        action(*this);
    }
}

} // namespace AppKit
