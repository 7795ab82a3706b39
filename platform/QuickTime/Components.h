#pragma once
// The component registry: the sound compressors ('scom', one per format), the standard sound
// compression component ('scdi'/'soun') and the MPEG-4 movie exporter ('spit'/'mpg4'). Components
// are found by description, described by name, and opened into instances. Any thread; an
// instance is used by one thread at a time.

#include "Carbon/MacMemory.h"
#include "QuickTime/QuickTimeTypes.h"

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    std::uint32_t componentFlags;
    std::uint32_t componentFlagsMask;
};

struct ComponentRecord;
using Component = ComponentRecord*;
struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord*;

// The manufacturer code of every component registered here.
constexpr OSType kSonarelComponentManufacturer = FOUR_CHAR("sonr");

// The registered component after aComponent (nullptr: the first) that matches looking: a 0 type,
// subtype or manufacturer matches any; flags are compared under the mask. nullptr at the end.
Component FindNextComponent(Component aComponent, const ComponentDescription* looking);
// The component's description, and its name as a length-prefixed string into componentName
// (resized to fit) when given. componentInfo and componentIcon are not filled (may be null).
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);
// A new instance, or nullptr.
ComponentInstance OpenComponent(Component aComponent);
// Opens the first component of that type and subtype.
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
OSErr CloseComponent(ComponentInstance aComponentInstance);
