#include "ActionViewWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace AutomatorTool {

ActionViewWindow::ActionViewWindow(Automator::AMBundleAction& action,
                                   Automator::AMViewProvider& provider, const QString& title)
    : view_(provider.makeView()) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    if (view_) {
        layout->addWidget(view_);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Done");
    connect(buttons, &QDialogButtonBox::accepted, this, &QWidget::close);
    layout->addWidget(buttons);
    action.awakeFromNib();
}

} // namespace AutomatorTool
