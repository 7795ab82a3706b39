#include "Display/DisplayBackend.h"

#include "Display/DisplayLock.h"
#include "Display/FakeDisplay.h"
#include "Display/X11Display.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ScreenServer {

namespace {

std::unique_ptr<DisplayBackend>& backendSlot() {
    static std::unique_ptr<DisplayBackend> backend;
    return backend;
}

std::uint64_t& generationSlot() {
    static std::uint64_t generation = 0;
    return generation;
}

FakeDisplay*& fakeSlot() {
    static FakeDisplay* fake = nullptr;
    return fake;
}

// An X server asked for by name may still be starting (its socket exists before it accepts
// connections): give it up to five seconds. Without the request, one try decides.
std::unique_ptr<DisplayBackend> openX11(bool asked) {
    const int tries = asked && std::getenv("DISPLAY") ? 50 : 1;
    for (int i = 0; i < tries; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (auto x11 = X11Display::open())
            return x11;
    }
    return nullptr;
}

std::unique_ptr<DisplayBackend> chooseBackend() {
    const char* wanted = std::getenv("SONAREL_DISPLAY_BACKEND");
    const bool wantFake = wanted && std::strcmp(wanted, "fake") == 0;
    const bool wantX11 = wanted && std::strcmp(wanted, "x11") == 0;
    if (!wantFake) {
        if (auto x11 = openX11(wantX11))
            return x11;
    }
    auto fake = std::make_unique<FakeDisplay>();
    fakeSlot() = fake.get();
    return fake;
}

} // namespace

void AlignedBytes::Free::operator()(std::uint8_t* p) const {
    std::free(p);
}

void AlignedBytes::reset(std::size_t size) {
    constexpr std::size_t kAlign = 64;
    const std::size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
    memory_.reset(
        static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, rounded ? rounded : kAlign)));
    size_ = memory_ ? size : 0;
    if (memory_)
        std::memset(memory_.get(), 0, rounded ? rounded : kAlign);
}

std::uint32_t PaddedRowBytes(std::uint32_t width, std::uint32_t bitsPerPixel) {
    return (width * (bitsPerPixel / 8) + 31) / 32 * 32;
}

DisplayID StableDisplayID(const std::string& name, const std::vector<DisplayID>& taken) {
    // FNV-1a: the same name gives the same identifier in every run.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    while (hash == 0 || std::find(taken.begin(), taken.end(), hash) != taken.end())
        ++hash;
    return hash;
}

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    if (right <= left || bottom <= top)
        return ScreenRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), 0, 0};
    return ScreenRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::int32_t>(right - left),
                      static_cast<std::int32_t>(bottom - top)};
}

DisplayBackend* CurrentBackend() {
    auto& slot = backendSlot();
    if (!slot) {
        slot = chooseBackend();
        ++generationSlot();
    }
    return slot.get();
}

std::uint64_t BackendGeneration() {
    CurrentBackend();
    return generationSlot();
}

FakeDisplay* CurrentFakeDisplay() {
    std::lock_guard<std::mutex> lock(DisplayLock());
    CurrentBackend();
    return fakeSlot();
}

void ResetBackend() {
    std::lock_guard<std::mutex> lock(DisplayLock());
    ResetDisplayRegistrations();
    backendSlot().reset();
    fakeSlot() = nullptr;
}

} // namespace ScreenServer
