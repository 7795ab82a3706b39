// The format converter unit: one input, one output, any linear PCM on either side; sample
// rate, sample type, byte order, interleaving and channels converted between them.

#include "AudioToolbox/ConvertingUnit.h"
#include "AudioToolbox/Units.h"

namespace AudioToolboxDetail {

AUBase* NewFormatConverterUnit(const AudioComponentDescription& description) {
    return new ConvertingUnit(description, 1);
}

} // namespace AudioToolboxDetail
