// Whatever is typed into the fields of the time-entry view, then the time and duration read
// back from it.

#include "Sessions/TimeView/SRTimeView.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SRTimeView view;
    std::size_t index = 0;
    while (index + 2 <= size) {
        const auto field = SRTimeView::Field(data[index] % 3);
        const std::size_t length = std::min<std::size_t>(data[index + 1] % 16, size - index - 2);
        view.textDidChange(field,
                           std::string(reinterpret_cast<const char*>(data + index + 2), length));
        view.selectAMPM(data[index] / 3 % 3);
        view.stepperClicked(data[index] & 0x80 ? 1 : -1);
        index += 2 + length;
    }
    (void)view.date();
    (void)view.duration();
    return 0;
}
