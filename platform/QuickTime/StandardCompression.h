#pragma once
// The standard sound-compression component ('scdi'/'soun'): holds one set of sound settings,
// moves them in and out of a settings atom container, and lets the user edit them in the
// standard sound-compression dialog (SoundCompressionDialog.h). Main thread.
//
// The container holds, under the root, one atom (ID 1) per setting, big-endian: 'ssct' (4
// bytes), 'ssrt' (4, 16.16), 'ssss' (2), 'sscc' (2), 'cvbr' (1), 'rcok' (1), 'brat' (4, bits
// per second) when a bit rate was chosen, and 'cdec' (the codec settings' bytes) when there are
// codec settings.

#include "QuickTime/AtomContainer.h"
#include "QuickTime/Components.h"

constexpr OSType StandardCompressionType = FOUR_CHAR("scdi");
constexpr OSType StandardCompressionSubTypeSound = FOUR_CHAR("soun");

// Setting selectors; the info pointer points at a value of the type named.
constexpr OSType scSoundCompressionType = FOUR_CHAR("ssct");    // OSType
constexpr OSType scSoundSampleRateType = FOUR_CHAR("ssrt");     // UnsignedFixed
constexpr OSType scSoundSampleSizeType = FOUR_CHAR("ssss");     // short
constexpr OSType scSoundSampleSizeAltType = FOUR_CHAR("sssz");  // short, the same setting
constexpr OSType scSoundChannelCountType = FOUR_CHAR("sscc");   // short
constexpr OSType scSoundVBRCompressionOK = FOUR_CHAR("cvbr");   // Boolean
constexpr OSType scSoundSampleRateChangeOK = FOUR_CHAR("rcok"); // Boolean
constexpr OSType scSoundBitRateType = FOUR_CHAR("brat");        // UInt32, bits/s; 0: none
// Handle: setting copies the handle's bytes (nullptr: none); getting gives a new handle the
// caller disposes of, or nullptr when there are none.
constexpr OSType scCodecSettingsType = FOUR_CHAR("cdec");
// Handle of four-character compressor subtypes in host order, offered by the dialog. Setting
// copies it; nullptr offers every registered compressor.
constexpr OSType scCompressionListType = FOUR_CHAR("ctyl");

// SCRequestImmediateSettings' answer when the user cancelled.
constexpr OSStatus scUserCancelled = 1;

OSStatus SCSetInfo(ComponentInstance ci, OSType infoType, void* info);
OSStatus SCGetInfo(ComponentInstance ci, OSType infoType, void* info);
// A new container with the settings; the caller disposes of it.
OSStatus SCGetSettingsAsAtomContainer(ComponentInstance ci, QTAtomContainer* settings);
// Takes each setting the container holds with the right size; the others keep their values. A
// damaged container changes nothing (invalidAtomContainerErr).
OSStatus SCSetSettingsFromAtomContainer(ComponentInstance ci, QTAtomContainer settings);
// Shows the dialog over the settings; noErr when accepted (the settings are the user's choice,
// with codec settings made to suit an AAC choice), scUserCancelled when cancelled (unchanged).
OSStatus SCRequestImmediateSettings(ComponentInstance ci);
