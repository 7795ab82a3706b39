#pragma once
// The desktop's services for files and addresses: opening a file with its default application,
// showing a file in the file manager, opening a web address, and a file's icon. Main thread.

#include "AppKit/Image.h"

#include <memory>
#include <string>

namespace AppKit::Workspace {

bool openFile(const std::string& path);
// Opens the folder that holds path in the file manager (the file selected where the file
// manager offers that).
bool selectFile(const std::string& path);
bool openURL(const std::string& url);
// The icon the desktop shows for the file; none when the file does not exist.
std::shared_ptr<Image> iconForFile(const std::string& path);

} // namespace AppKit::Workspace
