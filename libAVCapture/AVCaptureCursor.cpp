#include "AVCaptureCursor.h"

#include "Display/Cursor.h"

#include <atomic>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <regex.h>

namespace {

constexpr const char* kGraphicsImage = ".*/CoreGraphics$";

using BoolQuery = bool (*)();
using ScoreboardQuery = SInt32 (*)();

struct SymbolSearch {
    regex_t* pattern;
    const char* name;
    bool imageFound = false;
    void* address = nullptr;
};

// Address of a dynamic-section pointer: the loader relocates most of them, the vDSO's not.
template <typename T> const T* DynamicPointer(const dl_phdr_info* info, ElfW(Addr) value) {
    return reinterpret_cast<const T*>(value < info->dlpi_addr ? value + info->dlpi_addr : value);
}

// Number of dynamic symbols from the GNU hash table: one past the last chain's end.
UInt32 GnuHashSymbolCount(const UInt32* table) {
    const UInt32 buckets = table[0];
    const UInt32 offset = table[1];
    const UInt32 bloomWords = table[2];
    const auto* bucket = reinterpret_cast<const UInt32*>(reinterpret_cast<const UInt8*>(table + 4) +
                                                         bloomWords * sizeof(ElfW(Addr)));
    const UInt32* chain = bucket + buckets;
    UInt32 last = 0;
    for (UInt32 i = 0; i < buckets; ++i)
        last = bucket[i] > last ? bucket[i] : last;
    if (last < offset)
        return offset;
    while ((chain[last - offset] & 1) == 0)
        ++last;
    return last + 1;
}

void* SearchImage(const dl_phdr_info* info, const char* name) {
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic =
                reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
    if (dynamic == nullptr)
        return nullptr;
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    UInt64 stringBytes = 0;
    UInt32 count = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symbols = DynamicPointer<ElfW(Sym)>(info, d->d_un.d_ptr);
            break;
        case DT_STRTAB:
            strings = DynamicPointer<char>(info, d->d_un.d_ptr);
            break;
        case DT_STRSZ:
            stringBytes = d->d_un.d_val;
            break;
        case DT_HASH:
            count = DynamicPointer<UInt32>(info, d->d_un.d_ptr)[1];
            break;
        case DT_GNU_HASH:
            if (count == 0)
                count = GnuHashSymbolCount(DynamicPointer<UInt32>(info, d->d_un.d_ptr));
            break;
        default:
            break;
        }
    }
    // The four parts of a symbol look-up must all be there.
    if (symbols == nullptr || strings == nullptr || stringBytes == 0 || count == 0)
        return nullptr;
    const std::size_t nameLength = std::strlen(name);
    for (UInt32 i = 1; i < count; ++i) {
        const ElfW(Sym)& s = symbols[i];
        if (s.st_name == 0 || s.st_shndx == SHN_UNDEF || s.st_name + nameLength >= stringBytes)
            continue;
        if (std::memcmp(strings + s.st_name, name, nameLength + 1) == 0)
            return reinterpret_cast<void*>(info->dlpi_addr + s.st_value);
    }
    return nullptr;
}

int VisitImage(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<SymbolSearch*>(data);
    const char* path = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (regexec(search->pattern, path, 0, nullptr, 0) != 0)
        return 0;
    search->imageFound = true;
    search->address = SearchImage(info, search->name);
    return 1; // only the first matching image is searched
}

// Without the private functions the display server is asked; the fallbacks answer only when
// it cannot say.
bool VisibleFromDisplay() {
    bool visible = true;
    if (CGSGetCursorVisible(CGSMainConnectionID(), &visible) != kCGErrorSuccess)
        return true;
    return visible;
}

bool DrawnFromDisplay() {
    bool drawn = false;
    if (CGSGetCursorDrawnInFramebuffer(CGSMainConnectionID(), &drawn) != kCGErrorSuccess)
        return CursorDrawnFromScoreboard();
    return drawn;
}

// A query's function, looked up once.
template <typename F> F Resolve(std::atomic<F>& slot, const char* symbol, F fallback) {
    F f = slot.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = reinterpret_cast<F>(FindImageSymbol(kGraphicsImage, symbol));
        if (f == nullptr)
            f = fallback;
        slot.store(f, std::memory_order_release);
    }
    return f;
}

} // namespace

void* FindImageSymbol(const char* imagePattern, const char* symbolName) {
    if (imagePattern == nullptr || symbolName == nullptr)
        return nullptr;
    regex_t pattern;
    if (regcomp(&pattern, imagePattern, REG_NOSUB) != 0)
        return nullptr;
    SymbolSearch search{&pattern, symbolName};
    dl_iterate_phdr(VisitImage, &search);
    regfree(&pattern);
    return search.address;
}

bool CursorIsDrawnInFramebuffer() {
    static std::atomic<BoolQuery> slot{nullptr};
    return Resolve<BoolQuery>(slot, "_CGCursorIsDrawnInFramebuffer", DrawnFromDisplay)();
}

bool CursorIsVisible() {
    static std::atomic<BoolQuery> slot{nullptr};
    return Resolve<BoolQuery>(slot, "_CGCursorIsVisible", VisibleFromDisplay)();
}

bool CursorDrawnFromScoreboard() {
    static std::atomic<ScoreboardQuery> slot{nullptr};
    static std::atomic<bool> looked{false};
    ScoreboardQuery f = slot.load(std::memory_order_acquire);
    if (f == nullptr && !looked.load()) {
        f = reinterpret_cast<ScoreboardQuery>(FindImageSymbol(kGraphicsImage, "_CGSScoreboard"));
        slot.store(f, std::memory_order_release);
        looked.store(true);
    }
    if (f == nullptr)
        return false;
    const SInt32 answer = f();
    return answer == 0 || answer == -201;
}
