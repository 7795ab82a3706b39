#include "core/Compression.h"

#include "core/Memory.h"

#include <zlib.h>

#include <algorithm>

namespace {

using Byte8 = unsigned char;

constexpr std::uint32_t kGrowStep = 4096;
constexpr std::uint32_t kScratchCap = kInflateMaxBytes + 1;

// Scratch buffers grow by at least 4,096 bytes and by half their size, so that large data costs
// a logarithmic number of resizes rather than one per 4 KiB.
std::uint32_t GrownSize(std::uint32_t used) {
    return used + std::max<std::uint32_t>(kGrowStep, used / 2);
}

// First size of an expansion buffer: twice the input, at least 4,096, at most the cap.
std::uint32_t InitialInflateSize(std::uint32_t inputSize) {
    std::uint64_t wanted = std::max<std::uint64_t>(2ull * inputSize, kGrowStep);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, kScratchCap));
}

// A scratch handle freed on every path.
class Scratch {
public:
    Scratch() : h_(Handle_New(0)) {}
    ~Scratch() { Handle_Dispose(h_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    bool ok() const { return h_ != nullptr; }
    Handle get() const { return h_; }
    Byte8* bytes() const { return reinterpret_cast<Byte8*>(*h_); }

private:
    Handle h_;
};

// Appends to a scratch handle, growing it when the next piece would not fit.
class Writer {
public:
    explicit Writer(Handle h) : h_(h) {}
    std::uint32_t used() const { return used_; }

    OSStatus Reserve(std::uint32_t n, std::uint32_t cap = 0xFFFFFFFF) {
        std::uint64_t need = std::uint64_t(used_) + n;
        if (need <= capacity_) {
            return kLibNoErr;
        }
        if (need > cap) {
            return kLibErrBadState;
        }
        std::uint64_t grown = std::max<std::uint64_t>(need, GrownSize(capacity_));
        grown = std::min<std::uint64_t>(grown, cap);
        OSStatus status = Handle_SetSize(h_, static_cast<std::uint32_t>(grown));
        if (status == kLibNoErr) {
            capacity_ = static_cast<std::uint32_t>(grown);
        }
        return status;
    }
    // The caller reserved the room.
    void Put(const Byte8* data, std::uint32_t n) {
        Mem_Copy(*h_ + used_, data, n);
        used_ += n;
    }
    void PutByte(Byte8 b) { Put(&b, 1); }
    OSStatus Finish() { return Handle_SetSize(h_, used_); }

private:
    Handle h_;
    std::uint32_t used_ = 0;
    std::uint32_t capacity_ = 0;
};

OSStatus ZlibInitStatus(int r) {
    if (r == Z_OK) {
        return kLibNoErr;
    }
    return r == Z_MEM_ERROR ? kLibErrNoMemory : kLibErrBadState;
}

// Points the stream's output at the unused end of a scratch handle of the given size.
void SetOutput(z_stream& z, Handle scratch, std::uint32_t size) {
    z.next_out = reinterpret_cast<Bytef*>(*scratch) + z.total_out;
    z.avail_out = size - static_cast<std::uint32_t>(z.total_out);
}

// Runs deflate over the rest of the input into scratch, which starts at scratchSize and grows.
// Whole data ends with Z_FINISH; a stream piece (sync) ends with a sync flush once the input is
// used up and the flush left output room: a full output means zlib may hold more of it.
OSStatus RunDeflate(z_stream& z, const Byte8* data, std::uint32_t size, Handle scratch,
                    std::uint32_t scratchSize, bool sync) {
    for (;;) {
        scratchSize = std::max(scratchSize, GrownSize(static_cast<std::uint32_t>(z.total_out)));
        OSStatus status = Handle_SetSize(scratch, scratchSize);
        if (status != kLibNoErr) {
            return status;
        }
        z.next_in = const_cast<Bytef*>(data) + z.total_in;
        z.avail_in = size - static_cast<std::uint32_t>(z.total_in);
        SetOutput(z, scratch, scratchSize);
        const int flush = sync ? Z_SYNC_FLUSH : (z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        int r = deflate(&z, flush);
        if (r == Z_STREAM_END) {
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            return kLibErrBadState;
        }
        if (sync && z.avail_in == 0 && z.avail_out != 0) {
            break;
        }
    }
    return Handle_SetSize(scratch, static_cast<std::uint32_t>(z.total_out));
}

OSStatus DeflateAll(const Byte8* data, std::uint32_t size, Handle scratch) {
    z_stream z{};
    OSStatus status = ZlibInitStatus(deflateInit(&z, Z_DEFAULT_COMPRESSION));
    if (status != kLibNoErr) {
        return status;
    }
    // Room for the whole stream at once is the common case; growing covers the rest.
    const uLong bound = deflateBound(&z, size);
    status = RunDeflate(z, data, size, scratch,
                        bound < kScratchCap ? static_cast<std::uint32_t>(bound) : kGrowStep, false);
    if (deflateEnd(&z) != Z_OK && status == kLibNoErr) {
        status = kLibErrBadState;
    }
    return status;
}

// Runs inflate over the input into scratch until the stream ends (whole is set: a cut stream
// fails) or, for a stream piece, until the input is used up. Output is bounded.
OSStatus InflateInto(z_stream& z, const Byte8* data, std::uint32_t size, Handle scratch, bool whole,
                     int flush) {
    std::uint32_t scratchSize = InitialInflateSize(size);
    OSStatus status = Handle_SetSize(scratch, scratchSize);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = size;
    while (status == kLibNoErr) {
        SetOutput(z, scratch, scratchSize);
        int r = inflate(&z, flush);
        if (r == Z_STREAM_END) {
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            return kLibErrBadState;
        }
        if (z.avail_out != 0) {
            // inflate stopped with room left: the input is used up.
            if (whole) {
                return kLibErrBadState;
            }
            break;
        }
        if (scratchSize >= kScratchCap) {
            return kLibErrBadState;
        }
        scratchSize = std::min(GrownSize(static_cast<std::uint32_t>(z.total_out)), kScratchCap);
        status = Handle_SetSize(scratch, scratchSize);
    }
    if (status != kLibNoErr) {
        return status;
    }
    if (z.total_out > kInflateMaxBytes) {
        return kLibErrBadState;
    }
    return Handle_SetSize(scratch, static_cast<std::uint32_t>(z.total_out));
}

OSStatus InflateAll(const Byte8* data, std::uint32_t size, Handle scratch) {
    z_stream z{};
    OSStatus status = ZlibInitStatus(inflateInit(&z));
    if (status != kLibNoErr) {
        return status;
    }
    status = InflateInto(z, data, size, scratch, true, Z_NO_FLUSH);
    if (inflateEnd(&z) != Z_OK && status == kLibNoErr) {
        status = kLibErrBadState;
    }
    return status;
}

bool UnitsEqual(const Byte8* a, const Byte8* b, std::uint32_t unit) {
    return unit == 1 ? *a == *b : (a[0] == b[0] && a[1] == b[1]);
}

// One run of count equal units, as packets of at most 126 that split long runs evenly.
OSStatus PutRun(Writer& out, const Byte8* unitBytes, std::uint32_t unit, std::uint32_t count) {
    while (count > 0) {
        std::uint32_t n = count > 252 ? 126 : (count >= 127 ? (count + 1) / 2 : count);
        OSStatus status = out.Reserve(1 + unit);
        if (status != kLibNoErr) {
            return status;
        }
        out.PutByte(static_cast<Byte8>(1 - n));
        out.Put(unitBytes, unit);
        count -= n;
    }
    return kLibNoErr;
}

OSStatus PackBits(const Byte8* data, std::uint32_t size, std::uint32_t unit, Handle scratch) {
    if (size % unit != 0) {
        return kLibErrBadState;
    }
    const std::uint32_t units = size / unit;
    auto at = [&](std::uint32_t i) { return data + std::size_t(i) * unit; };
    Writer out(scratch);
    std::uint32_t pos = 0;
    while (pos < units) {
        if (pos + 2 < units && UnitsEqual(at(pos), at(pos + 1), unit) &&
            UnitsEqual(at(pos), at(pos + 2), unit)) {
            std::uint32_t run = 3;
            while (pos + run < units && UnitsEqual(at(pos), at(pos + run), unit)) {
                ++run;
            }
            OSStatus status = PutRun(out, at(pos), unit, run);
            if (status != kLibNoErr) {
                return status;
            }
            pos += run;
            continue;
        }
        std::uint32_t taken = 0;
        while (taken < 127 && pos + taken < units) {
            ++taken;
            if (taken >= 3 && UnitsEqual(at(pos + taken - 1), at(pos + taken - 2), unit) &&
                UnitsEqual(at(pos + taken - 1), at(pos + taken - 3), unit)) {
                break;
            }
        }
        OSStatus status = out.Reserve(1 + taken * unit);
        if (status != kLibNoErr) {
            return status;
        }
        out.PutByte(static_cast<Byte8>(taken - 1));
        out.Put(at(pos), taken * unit);
        pos += taken;
    }
    return out.Finish();
}

OSStatus UnpackBits(const Byte8* data, std::uint32_t size, std::uint32_t unit, Handle scratch) {
    Writer out(scratch);
    std::uint32_t pos = 0;
    while (pos < size) {
        Byte8 header = data[pos++];
        if (header == 128) {
            continue;
        }
        const bool literal = header < 128;
        const std::uint32_t count = literal ? header + 1u : 257u - header;
        const std::uint32_t inputBytes = literal ? count * unit : unit;
        if (inputBytes > size - pos) {
            return kLibErrBadState;
        }
        OSStatus status = out.Reserve(count * unit, kScratchCap);
        if (status != kLibNoErr) {
            return status;
        }
        if (literal) {
            out.Put(data + pos, inputBytes);
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                out.Put(data + pos, unit);
            }
        }
        pos += inputBytes;
    }
    return out.Finish();
}

void FillInfo(SquishInfo* info, OSType method, const void* plain, std::uint32_t plainSize,
              const void* packed, std::uint32_t packedSize) {
    if (info == nullptr) {
        return;
    }
    info->tag = kSquishInfoTag;
    info->method = method;
    info->uncompressedSize = plainSize;
    info->uncompressedCRC = Data_CRC32(plain, plainSize);
    info->compressedSize = packedSize;
    info->compressedCRC = Data_CRC32(packed, packedSize);
}

OSType CanonicalCompressMethod(OSType method) {
    if (method == kSquishAny || method == kSquishBest) {
        return kSquishZlib;
    }
    return method == kSquishFast ? kSquishPack : method;
}

// The frame shared by compression and expansion: checks, the work into a scratch handle, the
// info record, and the result copied back.
OSStatus Transform(Handle h, OSType method, SquishInfo* info, bool compress) {
    if (info != nullptr) {
        *info = SquishInfo{};
    }
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    if (Handle_IsLocked(h)) {
        return kLibErrBadState;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(Handle_GetSize(h));
    if (compress) {
        method = CanonicalCompressMethod(method);
    }
    if (size == 0) {
        method = kSquishNone;
    }
    const Byte8* data = reinterpret_cast<const Byte8*>(*h);
    if (method == kSquishNone) {
        FillInfo(info, method, data, size, data, size);
        return kLibNoErr;
    }
    Scratch scratch;
    if (!scratch.ok()) {
        return kLibErrNoMemory;
    }
    OSStatus status;
    if (method == kSquishZlib) {
        status = compress ? DeflateAll(data, size, scratch.get())
                          : InflateAll(data, size, scratch.get());
    } else if (method == kSquishPack || method == kSquishPack16) {
        std::uint32_t unit = method == kSquishPack ? 1 : 2;
        status = compress ? PackBits(data, size, unit, scratch.get())
                          : UnpackBits(data, size, unit, scratch.get());
    } else {
        return kLibErrUnsupported;
    }
    if (status != kLibNoErr) {
        return status;
    }
    const std::uint32_t resultSize = static_cast<std::uint32_t>(Handle_GetSize(scratch.get()));
    if (compress) {
        FillInfo(info, method, data, size, scratch.bytes(), resultSize);
    } else {
        FillInfo(info, method, scratch.bytes(), resultSize, data, size);
    }
    return Handle_SetData(h, scratch.bytes(), resultSize);
}

z_stream* StreamOf(const ZHandleRecord* record) {
    return static_cast<z_stream*>(record->stream);
}

void EndStream(ZHandleRecord* record) {
    z_stream* z = StreamOf(record);
    if (z != nullptr) {
        if (record->magic == kZStreamDeflate) {
            deflateEnd(z);
        } else {
            inflateEnd(z);
        }
        Ptr_Dispose(z);
    }
    record->stream = nullptr;
}

// Makes the record's stream on first use; -7001 for a record of another kind or a failed one.
OSStatus OpenStream(ZHandleRecord* record, std::uint32_t magic) {
    if (record->magic == magic) {
        return record->stream != nullptr ? kLibNoErr : kLibErrBadArgument;
    }
    if (record->magic != kZStreamUnused) {
        return kLibErrBadArgument;
    }
    *record = ZHandleRecord{};
    record->magic = magic;
    auto* z = reinterpret_cast<z_stream*>(Ptr_NewClear(sizeof(z_stream)));
    if (z == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = ZlibInitStatus(
        magic == kZStreamDeflate ? deflateInit(z, Z_DEFAULT_COMPRESSION) : inflateInit(z));
    if (status != kLibNoErr) {
        Ptr_Dispose(z);
        return status;
    }
    record->stream = z;
    return kLibNoErr;
}

OSStatus StreamPiece(Handle h, ZHandleRecord* record, std::uint32_t magic) {
    if (h == nullptr || record == nullptr) {
        return kLibErrBadArgument;
    }
    if (record->magic != kZStreamUnused && record->magic != magic) {
        return kLibErrBadArgument;
    }
    // Refused before the stream sees the data, so the stream stays usable.
    if (Handle_IsLocked(h)) {
        return kLibErrBadState;
    }
    OSStatus status = OpenStream(record, magic);
    if (status == kLibNoErr) {
        z_stream& z = *StreamOf(record);
        z.total_in = 0;
        z.total_out = 0;
        const Byte8* data = reinterpret_cast<const Byte8*>(*h);
        const std::uint32_t size = static_cast<std::uint32_t>(Handle_GetSize(h));
        Scratch scratch;
        if (!scratch.ok()) {
            status = kLibErrNoMemory;
        } else if (magic == kZStreamDeflate) {
            status = RunDeflate(z, data, size, scratch.get(), 0, true);
        } else if (size > 0) {
            status = InflateInto(z, data, size, scratch.get(), false, Z_SYNC_FLUSH);
        }
        if (status == kLibNoErr) {
            status = Handle_SetData(h, scratch.bytes(),
                                    static_cast<std::uint32_t>(Handle_GetSize(scratch.get())));
        }
    }
    if (status != kLibNoErr && record->magic == magic) {
        EndStream(record);
        record->magic = kZStreamFailed;
    }
    return status;
}

} // namespace

std::uint32_t Data_CRC32(const void* address, std::uint32_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    if (address == nullptr || length == 0) {
        return static_cast<std::uint32_t>(crc);
    }
    return static_cast<std::uint32_t>(crc32(crc, static_cast<const Bytef*>(address), length));
}

OSStatus Handle_Compress(Handle h, OSType method, SquishInfo* info) {
    return Transform(h, method, info, true);
}

OSStatus Handle_Decompress(Handle h, OSType method, SquishInfo* info) {
    return Transform(h, method, info, false);
}

OSStatus Handle_Deflate(Handle h, ZHandleRecord* record) {
    return StreamPiece(h, record, kZStreamDeflate);
}

OSStatus Handle_Inflate(Handle h, ZHandleRecord* record) {
    return StreamPiece(h, record, kZStreamInflate);
}

void Handle_EndZStream(ZHandleRecord* record) {
    if (record == nullptr) {
        return;
    }
    if (record->magic == kZStreamDeflate || record->magic == kZStreamInflate) {
        EndStream(record);
    }
    *record = ZHandleRecord{};
}
