#include "QuickTime/AIFFHeader.h"

#include "QuickTime/BigEndian.h"
#include "QuickTime/SoundCompressorCatalog.h"

#include <algorithm>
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

namespace {

// Bytes of one frame (one packet of a packed format) on disk; 0 when unknown.
std::uint32_t unitBytes(OSType compression, std::uint16_t channels, std::uint16_t sampleSize) {
    switch (compression) {
    case kSoundNotCompressed:
    case FOUR_CHAR("twos"):
    case FOUR_CHAR("sowt"):
    case FOUR_CHAR("raw "):
    case FOUR_CHAR("in24"):
    case FOUR_CHAR("in32"):
        return std::uint32_t(channels) * ((std::uint32_t(sampleSize) + 7) / 8);
    case FOUR_CHAR("fl32"):
        return 4u * channels;
    case FOUR_CHAR("fl64"):
        return 8u * channels;
    case FOUR_CHAR("ulaw"):
    case FOUR_CHAR("alaw"):
        return channels;
    case FOUR_CHAR("ima4"):
        return 34u * channels; // 64 frames a packet, counted in packets
    default:
        return 0;
    }
}

bool writeAllAt(int fd, const std::uint8_t* bytes, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= std::size_t(n);
        at += n;
    }
    return true;
}

bool writeU32At(int fd, std::uint32_t value, off_t at) {
    std::uint8_t bytes[4];
    writeU32(bytes, value);
    return writeAllAt(fd, bytes, 4, at);
}

} // namespace

OSErr RepairAIFFLength(int fd) {
    // The header SetupAIFFHeader writes fits in its first bytes.
    std::uint8_t head[512];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (got < 12 || end < 0 || readU32(head) != FOUR_CHAR("FORM"))
        return paramErr;
    const std::uint32_t form = readU32(head + 8);
    if (form != FOUR_CHAR("AIFF") && form != FOUR_CHAR("AIFC"))
        return paramErr;
    std::size_t at = 12, comm = 0, ssnd = 0;
    while (at + 8 <= std::size_t(got) && ssnd == 0) {
        const std::uint32_t id = readU32(head + at);
        const std::uint32_t size = readU32(head + at + 4);
        if (id == FOUR_CHAR("COMM"))
            comm = at;
        else if (id == FOUR_CHAR("SSND"))
            ssnd = at;
        else if (size > sizeof head)
            return paramErr;
        at += 8 + size + (size % 2);
    }
    if (comm == 0 || ssnd == 0 || ssnd + 16 > std::size_t(got) || comm + 8 + 18 > std::size_t(got))
        return paramErr;
    const std::uint16_t channels = readU16(head + comm + 8);
    const std::uint16_t sampleSize = readU16(head + comm + 14);
    OSType compression = kSoundNotCompressed;
    if (form == FOUR_CHAR("AIFC")) {
        if (comm + 8 + 22 > std::size_t(got))
            return paramErr;
        compression = readU32(head + comm + 8 + 18);
    }
    const std::uint32_t unit = unitBytes(compression, channels, sampleSize);
    const std::uint64_t dataStart = ssnd + 16 + std::uint64_t(readU32(head + ssnd + 8));
    if (unit == 0 || channels == 0 || dataStart > std::uint64_t(end))
        return paramErr;
    // What the format's counts can say: the 32-bit FORM size bounds the data.
    const std::uint64_t limit = 0xFFFFFFFFull - dataStart;
    const std::uint64_t units =
        std::min<std::uint64_t>(std::uint64_t(end) - dataStart, limit) / unit;
    const std::uint64_t bytes = units * unit;
    const std::uint64_t pad = bytes % 2;
    const off_t size = off_t(dataStart + bytes + pad);
    const std::uint8_t zero = 0;
    if (::ftruncate(fd, size) != 0 ||
        (pad != 0 && !writeAllAt(fd, &zero, 1, off_t(dataStart + bytes))))
        return ioErr;
    if (!writeU32At(fd, std::uint32_t(size - 8), 4) ||
        !writeU32At(fd, std::uint32_t(units), off_t(comm + 8 + 2)) ||
        !writeU32At(fd, std::uint32_t(8 + bytes), off_t(ssnd + 4)))
        return ioErr;
    return noErr;
}
