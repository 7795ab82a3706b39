#pragma once
// The calls the recorder makes on a recording file the encoder has written: the seeks around
// the AIFF header and the syncs of the file and of its folder. A small interface, so that a
// test can make one of them fail; the default calls the system. Encoder thread.

#include <sys/types.h>

class SRRecorderFileOps {
public:
    virtual ~SRRecorderFileOps() = default;
    // As lseek: the new position, or -1 with errno set.
    virtual off_t seek(int fd, off_t offset, int whence);
    // As fsync: 0, or -1 with errno set.
    virtual int sync(int fd);
};
