// Loads arbitrary bytes as a memory archive, walks every entry at every depth, reads each one
// and then writes into the container, which moves regions and may double the table.
#include "core/Memory.h"
#include "files/FileApi.h"
#include "files/FolderWalk.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

OSStatus readEach(FileArg root, const char* path, const FileInfo& info, std::uint32_t,
                  std::uint32_t depth, void*) {
    if (depth == 0 || info.folder) {
        return noErr;
    }
    const std::string name = std::string(path) + info.name;
    Handle h = nullptr;
    if (File_ReadToHandle(root, FileArg_Path(name.c_str()), 1u << 20, false, &h) == noErr) {
        Handle_Dispose(h);
    }
    return noErr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = File_Startup() == noErr;
    if (!started || size == 0 || size > (1u << 20)) {
        return 0;
    }
    Handle h = Handle_FromData(data, std::int32_t(size));
    FileRef archive = nullptr;
    if (h != nullptr && File_OpenMemoryArchive(h, true, &archive) == noErr) {
        (void)File_Walk(FileArg_Ref(archive), readEach, nullptr, kWalkDescend);
        FileInfo info{};
        std::snprintf(info.name, sizeof info.name, "fuzz");
        info.readable = info.writable = 1;
        if (File_Create(FileArg_Ref(archive), info) == noErr) {
            Handle bytes = Handle_FromData(data, std::int32_t(size < 64 ? size : 64));
            (void)File_WriteHandle(FileArg_Ref(archive), FileArg_Path("fuzz"), true, 0, 0, bytes);
            (void)File_Delete(FileArg_Ref(archive), FileArg_Path("fuzz"));
            Handle_Dispose(bytes);
        }
        File_DisposeRef(FileArg_Ref(archive));
    }
    Handle_Dispose(h);
    return 0;
}
