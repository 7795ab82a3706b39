#pragma once
// The reader's view of the state block that the system-audio service writes: its geometry and
// ring positions, every value checked before use because the block is written by the other
// side. Any thread; the dynamic words are read atomically.

#include "Carbon/MacTypes.h"

struct AVCaptureRingGeometry {
    UInt32 deliveryFrames = 0; // frames per delivery (sizes the consumer buffer)
    UInt32 channels = 0;       // channels per frame in the ring
    UInt32 ringFrames = 0;
    UInt32 blockFrames = 0;
    UInt64 frameTime = 0; // nanoseconds per frame
    UInt64 cycleTime = 0; // nanoseconds per ring cycle
    UInt64 blockTime = 0; // nanoseconds per block
};

struct AVCaptureRingPosition {
    UInt32 cycle = 0;
    UInt32 index = 0; // frame index in the ring
    bool operator==(const AVCaptureRingPosition&) const = default;
};

// Reads the fixed words of a state block of stateSize bytes next to a sample ring of
// sampleSize bytes. kAVCaptureErrBadData unless the block is big enough, holds the asked
// channel count, at least two whole blocks that fit in the ring, a delivery of at least one
// block and non-zero times.
OSStatus AVCaptureRing_ReadGeometry(const UInt8* state, UInt64 stateSize, UInt64 sampleSize,
                                    UInt32 askedChannels, AVCaptureRingGeometry* geometry);

// The write cycle and write index, read together as one word.
AVCaptureRingPosition AVCaptureRing_ReadWritePosition(const UInt8* state);
UInt32 AVCaptureRing_ReadOldestIndex(const UInt8* state);
// Whether the writer said that a tapped output went away. Read before the write position, it
// promises that the position read after is the writer's last.
bool AVCaptureRing_SourceGone(const UInt8* state);

// Whether a frame index starts a whole block inside the ring.
bool AVCaptureRing_ValidIndex(const AVCaptureRingGeometry& geometry, UInt32 index);
// Whether position a lies before position b.
bool AVCaptureRing_Before(AVCaptureRingPosition a, AVCaptureRingPosition b);
// The oldest valid position given the write position and the oldest index: in the previous
// cycle when the write index has not passed it (never before cycle 0).
AVCaptureRingPosition AVCaptureRing_OldestPosition(AVCaptureRingPosition write, UInt32 oldestIndex);
// Nanoseconds between two positions on the writer's clock, whichever comes first: whole
// cycles in cycle time, whole blocks in block time, frames in frame time; saturating.
UInt64 AVCaptureRing_Distance(const AVCaptureRingGeometry& geometry, AVCaptureRingPosition a,
                              AVCaptureRingPosition b);
// Nanoseconds of the frames between two positions, whichever comes first, counted as the
// reader reads them: whole blocks in block time, the rest in frame time. A writer's rounded
// cycle time can differ from its blocks' sum, so n blocks weigh n block times here wherever
// the ring wraps between them; saturating.
UInt64 AVCaptureRing_WaitingTime(const AVCaptureRingGeometry& geometry, AVCaptureRingPosition a,
                                 AVCaptureRingPosition b);
