#pragma once
// What every open component instance is underneath, and the factories of the kinds registered.
// Private to this library.

#include "QuickTime/Components.h"

struct ComponentInstanceRecord {
    ComponentInstanceRecord(OSType type, OSType subtype) : type(type), subtype(subtype) {}
    virtual ~ComponentInstanceRecord() = default;
    const OSType type;
    const OSType subtype;
};

namespace QuickTimeComponents {

ComponentInstanceRecord* newSoundCompressor(OSType subtype);
ComponentInstanceRecord* newStandardSoundCompression();
ComponentInstanceRecord* newMovieExporter();

// The instance as the kind T, or nullptr when it is another kind.
template <class T> T* instanceAs(ComponentInstance ci) {
    return dynamic_cast<T*>(ci);
}

} // namespace QuickTimeComponents
