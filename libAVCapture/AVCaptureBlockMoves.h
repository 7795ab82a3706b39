#pragma once
// Block copies and fills of frame-buffer rectangles in whole 32-byte blocks: of each row only
// width / 32 blocks are moved (a remainder of under 32 bytes is left alone). A plain form of
// 8-byte moves and a vector form of 16-byte moves give the same bytes; the vector form takes
// any alignment. Any thread.

#include "Carbon/MacTypes.h"

#include <cstddef>

void BlockCopyScalar(const UInt8* source, UInt8* destination, std::ptrdiff_t sourceRowBytes,
                     std::ptrdiff_t destinationRowBytes, UInt32 widthBytes, UInt32 rows);
void BlockCopyVector(const UInt8* source, UInt8* destination, std::ptrdiff_t sourceRowBytes,
                     std::ptrdiff_t destinationRowBytes, UInt32 widthBytes, UInt32 rows);
void BlockFillScalar(UInt8* destination, std::ptrdiff_t rowBytes, UInt32 value, UInt32 widthBytes,
                     UInt32 rows);
void BlockFillVector(UInt8* destination, std::ptrdiff_t rowBytes, UInt32 value, UInt32 widthBytes,
                     UInt32 rows);

// Whether the processor has the vector unit the vector forms use.
bool ProcessorHasVectorUnit();
// Whether the processor's data cache line is 32 bytes (true when the size cannot be had).
bool ProcessorCacheLine32();
