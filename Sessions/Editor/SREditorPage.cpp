#include "SREditorPage.h"

#include "AppKit/Image.h"
#include "AppKit/Workspace.h"
#include "Foundation/LocalizedString.h"

#include <QComboBox>
#include <QFormLayout>
#include <QIcon>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

SREditorPage::SREditorPage(SRSessionEditorController& editor, ChooserOpener openChooser)
    : AppKit::View(AppKit::Rect(0, 0, 500, 340)), mEditor(editor),
      mOpenChooser(std::move(openChooser)) {
    // The one plain widget of a view fills it; the form lays out the controls inside it.
    auto* content = new QWidget(this);
    mForm = new QFormLayout(content);
}

void SREditorPage::show(const SRSession& session) {
    mFilling = true;
    showSession(session, mEditor.display());
    mFilling = false;
}

namespace SREditorControls {

QString loc(const char* key) {
    return QString::fromStdString(Foundation::localizedString(key));
}

QString text(const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or(""));
}

void selectData(QComboBox* popUp, const QVariant& value) {
    const QSignalBlocker quiet(popUp);
    popUp->setCurrentIndex(popUp->findData(value));
}

void setText(QLineEdit* field, const QString& value) {
    if (field->text() == value)
        return;
    const QSignalBlocker quiet(field);
    field->setText(value);
}

void setItemEnabled(QComboBox* popUp, int index, bool enabled) {
    auto* model = qobject_cast<QStandardItemModel*>(popUp->model());
    if (QStandardItem* item = model != nullptr ? model->item(index) : nullptr)
        item->setEnabled(enabled);
}

QIcon iconOf(const std::shared_ptr<AppKit::Image>& image) {
    if (!image || !image->hasPixels())
        return {};
    return QIcon(QPixmap::fromImage(image->bitmap()));
}

QIcon namedIcon(const std::string& name) {
    return iconOf(AppKit::Image::named(name));
}

QIcon repositoryIcon(const SRSessionEditorServices& services, const std::string& key) {
    return services.images ? iconOf(services.images(key)) : namedIcon(key);
}

void fillApplications(QComboBox* popUp, const std::vector<SRApplicationMenuItem>& items,
                      const std::vector<std::pair<QString, QString>>& commands,
                      std::optional<std::size_t> selected) {
    const QSignalBlocker quiet(popUp);
    popUp->clear();
    popUp->setIconSize(QSize(16, 16));
    for (const auto& item : items)
        popUp->addItem(iconOf(AppKit::Workspace::iconForFile(item.appPath)),
                       QString::fromStdString(item.title), QString::fromStdString(item.identifier));
    popUp->insertSeparator(popUp->count());
    for (const auto& [title, name] : commands) {
        popUp->addItem(title);
        popUp->setItemData(popUp->count() - 1, name, kCommandRole);
    }
    popUp->setCurrentIndex(selected && *selected < items.size() ? int(*selected) : -1);
}

QString command(const QComboBox* popUp, int index) {
    return popUp->itemData(index, kCommandRole).toString();
}

} // namespace SREditorControls
