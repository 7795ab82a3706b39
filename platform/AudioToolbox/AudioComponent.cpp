// The components this stand-in offers and the opening of their units.

#include "AudioToolbox/AudioComponent.h"

#include "AudioToolbox/Units.h"

#include <array>

struct OpaqueAudioComponent {
    AudioComponentDescription description;
    AudioToolboxDetail::AUBase* (*make)(const AudioComponentDescription&);
};

namespace {

using namespace AudioToolboxDetail;

std::array<OpaqueAudioComponent, 6>& Components() {
    static std::array<OpaqueAudioComponent, 6> components{{
        {{kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0},
         NewHALOutputUnit},
        {{kAudioUnitType_Output, kAudioUnitSubType_DefaultOutput, kAudioUnitManufacturer_Apple, 0,
          0},
         NewDefaultOutputUnit},
        {{kAudioUnitType_Output, kAudioUnitSubType_GenericOutput, kAudioUnitManufacturer_Apple, 0,
          0},
         NewGenericOutputUnit},
        {{kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter,
          kAudioUnitManufacturer_Apple, 0, 0},
         NewFormatConverterUnit},
        {{kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer, kAudioUnitManufacturer_Apple, 0, 0},
         NewStereoMixerUnit},
        {{kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ, kAudioUnitManufacturer_Apple, 0, 0},
         NewGraphicEQUnit},
    }};
    return components;
}

bool Matches(OSType wanted, OSType offered) {
    return wanted == 0 || wanted == offered;
}

} // namespace

AudioComponent AudioComponentFindNext(AudioComponent inComponent,
                                      const AudioComponentDescription* inDesc) {
    if (!inDesc)
        return nullptr;
    auto& all = Components();
    std::size_t index = 0;
    if (inComponent) {
        while (index < all.size() && &all[index] != inComponent)
            ++index;
        ++index;
    }
    for (; index < all.size(); ++index) {
        const AudioComponentDescription& d = all[index].description;
        if (Matches(inDesc->componentType, d.componentType) &&
            Matches(inDesc->componentSubType, d.componentSubType) &&
            Matches(inDesc->componentManufacturer, d.componentManufacturer))
            return &all[index];
    }
    return nullptr;
}

OSStatus AudioComponentInstanceNew(AudioComponent inComponent,
                                   AudioComponentInstance* outInstance) {
    if (!inComponent || !outInstance)
        return paramErr;
    *outInstance = inComponent->make(inComponent->description);
    return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) {
    delete inInstance;
    return noErr;
}

OSStatus AudioComponentGetDescription(AudioComponent inComponent,
                                      AudioComponentDescription* outDesc) {
    if (!inComponent || !outDesc)
        return paramErr;
    *outDesc = inComponent->description;
    return noErr;
}
