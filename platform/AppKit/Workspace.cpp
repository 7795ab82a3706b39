#include "AppKit/Workspace.h"

#include "AppKit/VolumeWatcher.h"
#include "Foundation/RunLoop.h"

#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QUrl>

namespace AppKit::Workspace {

namespace {

struct WorkspaceCenter {
    Foundation::NotificationCenter center;
    VolumeWatcher watcher{systemMountTable(), center, Foundation::RunLoop::main()};
};

} // namespace

Foundation::NotificationCenter& notificationCenter() {
    static WorkspaceCenter shared;
    return shared.center;
}

bool openFile(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool selectFile(const std::string& path) {
    QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

bool openURL(const std::string& url) {
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(parsed);
}

std::shared_ptr<Image> iconForFile(const std::string& path) {
    QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) {
        return nullptr;
    }
    QFileIconProvider provider;
    QIcon icon = provider.icon(info);
    QImage pixels = icon.pixmap(32, 32).toImage();
    if (pixels.isNull()) {
        pixels = QImage(32, 32, QImage::Format_RGBA8888);
        pixels.fill(QColor(200, 200, 200));
    }
    return Image::fromPixels(pixels, info.fileName().toStdString());
}

} // namespace AppKit::Workspace
