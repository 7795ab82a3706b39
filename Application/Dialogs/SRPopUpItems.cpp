#include "SRPopUpItems.h"

#include <QStandardItemModel>

namespace SRPopUpItems {

void addSeparator(AppKit::PopUpButton& popup, Foundation::Value representedObject) {
    popup.addItem("\u2500\u2500\u2500\u2500\u2500\u2500", std::move(representedObject));
    if (auto* model = qobject_cast<QStandardItemModel*>(popup.qtCombo()->model())) {
        if (QStandardItem* item = model->item(popup.numberOfItems() - 1)) {
            item->setEnabled(false);
        }
    }
}

} // namespace SRPopUpItems
