#pragma once
// The system-audio service fed by the stepped test writer: blocks of 256 stereo float frames in
// a ring of 8, so that the capture's consumer delivers once two blocks are in.

#include "AudioSupport/AudioSupport.h"
#include "AudioSupport/AudioSupportSteppedWriter.h"

#include <memory>

inline std::shared_ptr<AudioSupportSteppedWriter> RegisterSteppedSystemAudio() {
    AudioSupportGeometry g;
    g.blockFrames = 256;
    g.ringBlocks = 8;
    g.deliveryFrames = 1024;
    auto writer = std::make_shared<AudioSupportSteppedWriter>(g);
    AudioSupport_RegisterSteppedWriter(writer);
    return writer;
}
