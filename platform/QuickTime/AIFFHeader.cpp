#include "QuickTime/AIFFHeader.h"

#include "QuickTime/BigEndian.h"
#include "QuickTime/SoundCompressorCatalog.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace QuickTimeBytes;

namespace {

constexpr std::uint32_t kAIFCVersion1 = 0xA2805140;
// The common chunk's body at most: its fields, the compression type, a name of 255 bytes and pad.
// The header's vectors reserve their room up front: GCC 12 at -O3 falsely warns
// (-Wstringop-overflow, -Warray-bounds) on vectors it sees grow from empty.
constexpr std::size_t kMaxCommBytes = 18 + 4 + 1 + 255 + 1;

// The rate as an 80-bit IEEE extended number: sign and 15-bit exponent, then a 64-bit mantissa
// with its integer bit set. A 16.16 value converts exactly.
void appendExtended(std::vector<std::uint8_t>& out, UnsignedFixed rate) {
    std::uint8_t bytes[10] = {};
    if (rate != 0) {
        int top = 31;
        while (!(rate & (1u << top)))
            --top;
        const std::uint16_t exponent = std::uint16_t(16383 + top - 16);
        const std::uint64_t mantissa = std::uint64_t(rate) << (63 - top);
        writeU16(bytes, exponent);
        writeU32(bytes + 2, std::uint32_t(mantissa >> 32));
        writeU32(bytes + 6, std::uint32_t(mantissa));
    }
    out.insert(out.end(), bytes, bytes + 10);
}

void appendChunkHead(std::vector<std::uint8_t>& out, const char (&id)[5], std::uint32_t size) {
    appendU32(out, FOUR_CHAR(id));
    appendU32(out, size);
}

std::string compressionName(OSType compression) {
    if (compression == kFloat32Format)
        return "32-bit floating point";
    for (const auto& spec : QuickTimeCodecs::registeredCompressors())
        if (spec.subtype == compression)
            return spec.name;
    return "";
}

std::vector<std::uint8_t> headerBytes(short numChannels, UnsignedFixed sampleRate, short sampleSize,
                                      OSType compressionType, std::uint32_t numBytes,
                                      std::uint32_t numFrames) {
    const bool plain = compressionType == kSoundNotCompressed;
    std::vector<std::uint8_t> comm;
    comm.reserve(kMaxCommBytes);
    appendU16(comm, std::uint16_t(numChannels));
    appendU32(comm, numFrames);
    appendU16(comm, std::uint16_t(sampleSize));
    appendExtended(comm, sampleRate);
    if (!plain) {
        appendU32(comm, compressionType);
        const std::string name = compressionName(compressionType);
        comm.push_back(std::uint8_t(name.size()));
        comm.insert(comm.end(), name.begin(), name.end());
        if (comm.size() % 2 != 0)
            comm.push_back(0); // the name's length byte and text take an even count
    }

    std::vector<std::uint8_t> body;
    body.reserve(kMaxCommBytes + 44);
    appendU32(body, plain ? FOUR_CHAR("AIFF") : FOUR_CHAR("AIFC"));
    if (!plain) {
        appendChunkHead(body, "FVER", 4);
        appendU32(body, kAIFCVersion1);
    }
    appendChunkHead(body, "COMM", std::uint32_t(comm.size()));
    body.insert(body.end(), comm.begin(), comm.end());
    appendChunkHead(body, "SSND", 8 + numBytes);
    appendU32(body, 0); // offset
    appendU32(body, 0); // block size

    // FORM counts everything after its own head, sample data (and its pad byte) included.
    const std::uint32_t pad = numBytes % 2;
    std::vector<std::uint8_t> out;
    out.reserve(8 + body.size());
    appendChunkHead(out, "FORM", std::uint32_t(body.size()) + numBytes + pad);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

OSErr SetupAIFFHeader(short fRefNum, short numChannels, UnsignedFixed sampleRate, short sampleSize,
                      OSType compressionType, unsigned long numBytes, unsigned long numFrames) {
    if (fRefNum < 0 || numChannels < 1)
        return paramErr;
    const auto bytes = headerBytes(numChannels, sampleRate, sampleSize, compressionType,
                                   std::uint32_t(numBytes), std::uint32_t(numFrames));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fRefNum, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return errno == ENOSPC ? dskFulErr : ioErr;
        done += size_t(n);
    }
    return noErr;
}
