#pragma once
// A folder of one running process inside a folder of temporary recordings: it carries the
// process's lock, so that another copy of the program knows it is taken for as long as the
// process lives, however it ends. Recordings are written in it; what a process left when it
// ended is found in folders whose lock is free, and only there. Main thread.

#include "Foundation/ProcessLock.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class SRRunFolder {
public:
    // A new folder of this process in parent (made when missing); none when it cannot be made.
    static std::unique_ptr<SRRunFolder> make(const std::string& parent);
    // The folders in parent that processes which have ended left, each locked for this one.
    static std::vector<std::unique_ptr<SRRunFolder>> takeLeft(const std::string& parent);

    ~SRRunFolder();
    SRRunFolder(const SRRunFolder&) = delete;
    SRRunFolder& operator=(const SRRunFolder&) = delete;

    const std::string& path() const { return path_; }
    // The entries of the folder but its lock, as paths.
    std::vector<std::string> contents() const;
    // Removes every entry but the lock and the paths in keep.
    void clear(const std::set<std::string>& keep);
    // Removes the folder with everything in it; the lock goes with it.
    void remove();

private:
    SRRunFolder(std::string path, std::unique_ptr<Foundation::ProcessLock> lock);
    std::string path_;
    std::unique_ptr<Foundation::ProcessLock> lock_;
};
