#include "SRRecorderFileOps.h"

#include <unistd.h>

off_t SRRecorderFileOps::seek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}

int SRRecorderFileOps::sync(int fd) {
    return ::fsync(fd);
}
