#pragma once
// One tab of the session editor's window: a view of the tab view whose controls sit in a form
// layout, hand the user's actions to the editor and show what the editor's last refresh
// displayed. Signals that arrive while the page is being filled are not the user's and are
// ignored. Also the helpers the pages share for filling pop-ups. Main thread.

#include "AppKit/View.h"
#include "SRApplicationMenuItem.h"
#include "SRSessionEditorController.h"
#include "SRSessionEditorServices.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFormLayout;
class QLineEdit;

class SREditorPage : public AppKit::View {
public:
    // Opens the file chooser for a context of SRSessionEditorController::openPanelDidEnd.
    using ChooserOpener = std::function<void(const std::string& context)>;

    SREditorPage(SRSessionEditorController& editor, ChooserOpener openChooser);

    // Shows the edited session as the editor's last refresh displayed it.
    void show(const SRSession& session);
    // Puts what the page's controls hold into the form.
    virtual void readForm(SRSessionEditorForm&) const {}

protected:
    virtual void showSession(const SRSession& session,
                             const SRSessionEditorController::Display& shown) = 0;
    QFormLayout* formLayout() const { return mForm; }
    bool filling() const { return mFilling; }
    void openChooser(const std::string& context) const { mOpenChooser(context); }

    SRSessionEditorController& mEditor;

private:
    QFormLayout* mForm;
    ChooserOpener mOpenChooser;
    bool mFilling = false;
};

namespace SREditorControls {

// Item data of a pop-up's command items (choosing one runs a command, not a value).
inline constexpr int kCommandRole = 0x0101; // Qt::UserRole + 1

// The text of the localization table for a key (the key itself when it has no entry).
QString loc(const char* key);
QString text(const std::optional<std::string>& value);
// Selects the item whose data is the value (none when no item has it), quietly.
void selectData(QComboBox* popUp, const QVariant& value);
// Sets the text unless the field holds it already (so typing keeps its cursor), quietly.
void setText(QLineEdit* field, const QString& value);
void setItemEnabled(QComboBox* popUp, int index, bool enabled);
// The image as an icon; null when there is none or it has no pixels.
QIcon iconOf(const std::shared_ptr<AppKit::Image>& image);
// The named image of the application's resources as an icon; null when there is none.
QIcon namedIcon(const std::string& name);
// The application's image under a key of its named images, as an icon.
QIcon repositoryIcon(const SRSessionEditorServices& services, const std::string& key);
// Fills a pop-up with application items (title, icon of the application at 16 x 16 points,
// the identifier as data), a separator and the command items, and selects an item.
void fillApplications(QComboBox* popUp, const std::vector<SRApplicationMenuItem>& items,
                      const std::vector<std::pair<QString, QString>>& commands,
                      std::optional<std::size_t> selected);
// The command of a pop-up's item; empty for a value item.
QString command(const QComboBox* popUp, int index);

} // namespace SREditorControls
