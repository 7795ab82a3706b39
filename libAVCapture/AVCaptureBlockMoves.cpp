#include "AVCaptureBlockMoves.h"

#include <cstring>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr UInt32 kBlock = 32;

UInt64 Repeated(UInt32 value) {
    return (UInt64(value) << 32) | value;
}

} // namespace

void BlockCopyScalar(const UInt8* source, UInt8* destination, std::ptrdiff_t sourceRowBytes,
                     std::ptrdiff_t destinationRowBytes, UInt32 widthBytes, UInt32 rows) {
    const UInt32 blocks = widthBytes / kBlock;
    for (UInt32 row = 0; row < rows; ++row) {
        const UInt8* s = source;
        UInt8* d = destination;
        for (UInt32 b = 0; b < blocks; ++b, s += kBlock, d += kBlock) {
            UInt64 words[4];
            std::memcpy(words, s, sizeof(words));
            std::memcpy(d, words, sizeof(words));
        }
        source += sourceRowBytes;
        destination += destinationRowBytes;
    }
}

void BlockFillScalar(UInt8* destination, std::ptrdiff_t rowBytes, UInt32 value, UInt32 widthBytes,
                     UInt32 rows) {
    const UInt32 blocks = widthBytes / kBlock;
    const UInt64 words[4] = {Repeated(value), Repeated(value), Repeated(value), Repeated(value)};
    for (UInt32 row = 0; row < rows; ++row) {
        UInt8* d = destination;
        for (UInt32 b = 0; b < blocks; ++b, d += kBlock)
            std::memcpy(d, words, sizeof(words));
        destination += rowBytes;
    }
}

#if defined(__SSE2__)

void BlockCopyVector(const UInt8* source, UInt8* destination, std::ptrdiff_t sourceRowBytes,
                     std::ptrdiff_t destinationRowBytes, UInt32 widthBytes, UInt32 rows) {
    const UInt32 blocks = widthBytes / kBlock;
    for (UInt32 row = 0; row < rows; ++row) {
        const UInt8* s = source;
        UInt8* d = destination;
        for (UInt32 b = 0; b < blocks; ++b, s += kBlock, d += kBlock) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), c);
        }
        source += sourceRowBytes;
        destination += destinationRowBytes;
    }
}

void BlockFillVector(UInt8* destination, std::ptrdiff_t rowBytes, UInt32 value, UInt32 widthBytes,
                     UInt32 rows) {
    const UInt32 blocks = widthBytes / kBlock;
    const __m128i v = _mm_set1_epi32(int(value));
    for (UInt32 row = 0; row < rows; ++row) {
        UInt8* d = destination;
        for (UInt32 b = 0; b < blocks; ++b, d += kBlock) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), v);
        }
        destination += rowBytes;
    }
}

bool ProcessorHasVectorUnit() {
    return __builtin_cpu_supports("sse2");
}

#else

void BlockCopyVector(const UInt8* source, UInt8* destination, std::ptrdiff_t sourceRowBytes,
                     std::ptrdiff_t destinationRowBytes, UInt32 widthBytes, UInt32 rows) {
    BlockCopyScalar(source, destination, sourceRowBytes, destinationRowBytes, widthBytes, rows);
}

void BlockFillVector(UInt8* destination, std::ptrdiff_t rowBytes, UInt32 value, UInt32 widthBytes,
                     UInt32 rows) {
    BlockFillScalar(destination, rowBytes, value, widthBytes, rows);
}

bool ProcessorHasVectorUnit() {
    return false;
}

#endif

bool ProcessorCacheLine32() {
    const long line = sysconf(_SC_LEVEL1_DCACHE_LINESIZE);
    return line <= 0 || line == 32;
}
