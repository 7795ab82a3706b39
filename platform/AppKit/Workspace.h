#pragma once
// The desktop's services for files and addresses: opening a file with its default application,
// showing a file in the file manager, opening a web address, and a file's icon; and the
// workspace's own notification centre, where volume mounts and unmounts are posted. Main thread.

#include "AppKit/Image.h"
#include "Foundation/NotificationCenter.h"

#include <memory>
#include <string>

namespace AppKit {

// Posted on the workspace's centre, on the main thread, for each volume mounted or unmounted,
// with the volume's mount path (a string) under kWorkspaceDevicePathKey.
inline constexpr const char* kWorkspaceDidMountNotification = "NSWorkspaceDidMountNotification";
inline constexpr const char* kWorkspaceDidUnmountNotification = "NSWorkspaceDidUnmountNotification";
inline constexpr const char* kWorkspaceDevicePathKey = "NSDevicePath";

} // namespace AppKit

namespace AppKit::Workspace {

// The workspace's notification centre (not the default one). The process's mount table is
// watched from the first call on, by a thread that waits for the kernel's change signal.
Foundation::NotificationCenter& notificationCenter();

bool openFile(const std::string& path);
// Opens the folder that holds path in the file manager (the file selected where the file
// manager offers that).
bool selectFile(const std::string& path);
bool openURL(const std::string& url);
// The icon the desktop shows for the file (the one of its type); none when the file does not
// exist.
std::shared_ptr<Image> iconForFile(const std::string& path);

} // namespace AppKit::Workspace
