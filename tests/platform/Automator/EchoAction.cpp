// A test action: echoes its input items, fails when asked, and can wait on a one-shot timer
// that it has the main thread make, as an action waiting for a stop does.
//
// Parameters: "Prefix" (string put before each echoed item), "Repeat" (integer: how often
// each item is echoed), "FailWith" (string: when not empty, the run fails with it),
// "TimerSeconds" (real: when 0 or more, the run waits for a main-thread timer of that many
// seconds and reports on which threads it ran). Its view edits the prefix in a line edit
// named "Prefix".

#include "Automator/AMActionError.h"
#include "Automator/AMBundleAction.h"
#include "Foundation/Lock.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"

#include <QLineEdit>

namespace {

class EchoAction : public Automator::AMBundleAction, public Automator::AMViewProvider {
public:
    Foundation::Dictionary defaultParameters() const override {
        return {{"Prefix", ""}, {"Repeat", 1}, {"FailWith", ""}, {"TimerSeconds", -1.0}};
    }

    Foundation::Array runWithInput(const Foundation::Array& input, AMBundleAction*,
                                   Foundation::Dictionary* errorInfo) override {
        const std::string failure = text("FailWith");
        if (!failure.empty()) {
            *errorInfo = Automator::AMMakeError(failure, 7);
            return {};
        }
        Foundation::Array output;
        const double seconds = number("TimerSeconds");
        if (seconds >= 0) {
            output.emplace_back(std::string("worker on main thread: ") +
                                (Foundation::RunLoop::isMainThread() ? "yes" : "no"));
            waitForTimer(seconds);
            output.emplace_back(std::string("timer fired on main thread: ") +
                                (timerOnMainThread_ ? "yes" : "no"));
        }
        const std::string prefix = text("Prefix");
        for (const Foundation::Value& item : input) {
            for (int i = 0; i < int(number("Repeat")); ++i) {
                output.emplace_back(prefix + (item.string() ? *item.string() : ""));
            }
        }
        return output;
    }

    Automator::AMViewProvider* viewProvider() override { return this; }

    QWidget* makeView() override {
        prefixField_ = new QLineEdit;
        prefixField_->setObjectName("Prefix");
        QObject::connect(prefixField_, &QLineEdit::textEdited, [this](const QString& text) {
            parameters().set("Prefix", text.toStdString());
        });
        return prefixField_;
    }

    // Set up after the view (when there is one): it shows the prefix.
    void awakeFromNib() override {
        if (prefixField_) {
            prefixField_->setText(QString::fromStdString(text("Prefix")));
        }
    }

private:
    std::string text(const char* key) const {
        const Foundation::Value* value = parameters().find(key);
        return value && value->string() ? *value->string() : std::string();
    }
    double number(const char* key) const {
        const Foundation::Value* value = parameters().find(key);
        return value ? value->number().value_or(0) : 0;
    }

    // The handshake: 1 while waiting, set before the timer exists; the timer sets 0.
    void waitForTimer(double seconds) {
        handshake_.lock();
        waiting_ = 1;
        handshake_.unlock();
        Foundation::performOnMainThread(
            [this, seconds] {
                timer_ = Foundation::RunLoop::main().scheduleTimer(
                    seconds, false,
                    Foundation::RunLoopMode::Default | Foundation::RunLoopMode::ModalPanel,
                    [this](Foundation::Timer&) { stop(); });
            },
            true);
        handshake_.lock();
        while (waiting_ != 0) {
            handshake_.wait();
        }
        handshake_.unlock();
    }

    void stop() {
        timerOnMainThread_ = Foundation::RunLoop::isMainThread();
        handshake_.lock();
        waiting_ = 0;
        handshake_.signal();
        handshake_.unlock();
    }

    Foundation::Condition handshake_;
    int waiting_ = 0;
    bool timerOnMainThread_ = false;
    std::shared_ptr<Foundation::Timer> timer_;
    QLineEdit* prefixField_ = nullptr;
};

} // namespace

extern "C" Automator::AMBundleAction* AMCreateBundleAction() {
    return new EchoAction();
}
