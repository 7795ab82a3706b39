#include "AppKit/Workspace.h"

#include "AppKit/VolumeWatcher.h"
#include "Foundation/RunLoop.h"

#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <map>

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
    // The desktop draws one icon per type of file: each type's pixels are made once (the
    // theme's images are decoded for it) and shared by every file of the type.
    static std::map<QString, QImage> icons;
    const QString type = info.isDir() ? QStringLiteral("inode/directory")
                                      : QMimeDatabase().mimeTypeForFile(info).name();
    auto found = icons.find(type);
    if (found == icons.end()) {
        QImage pixels = QFileIconProvider().icon(info).pixmap(32, 32).toImage();
        if (pixels.isNull()) {
            pixels = QImage(32, 32, QImage::Format_RGBA8888);
            pixels.fill(QColor(200, 200, 200));
        }
        found = icons.emplace(type, pixels).first;
    }
    return Image::fromPixels(found->second, info.fileName().toStdString());
}

} // namespace AppKit::Workspace
