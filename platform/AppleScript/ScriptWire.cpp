#include "AppleScript/ScriptWire.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_set>

namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kReplyKind = 0x81;
constexpr std::uint8_t kVocabularyKind = 0x82;
constexpr std::uint32_t kMaxVocabularyEntries = 4096;

class Writer {
public:
    void u8(std::uint8_t v) { out.push_back(v); }
    void u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(std::uint8_t(v >> shift));
        }
    }
    void u64(std::uint64_t v) {
        u32(std::uint32_t(v >> 32));
        u32(std::uint32_t(v));
    }
    void text(const std::string& s) {
        u32(std::uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    void descriptor(const NSAppleEventDescriptor& d) {
        DescType type = d.descriptorType();
        u32(type);
        switch (type) {
        case typeUnicodeText:
            text(d.stringValue().value_or(""));
            break;
        case typeSInt32:
            u32(std::uint32_t(d.int32Value()));
            break;
        case typeIEEE64BitFloatingPoint: {
            double value = d.doubleValue();
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            u64(bits);
            break;
        }
        case typeBoolean:
            u8(d.booleanValue() ? 1 : 0);
            break;
        case typeType:
            u32(d.typeCodeValue());
            break;
        case typeEnumerated:
            u32(d.enumCodeValue());
            break;
        case typeAEList:
            u32(std::uint32_t(d.numberOfItems()));
            for (std::size_t i = 1; i <= d.numberOfItems(); ++i) {
                descriptor(*d.descriptorAtIndex(i));
            }
            break;
        case typeAERecord:
            u32(std::uint32_t(d.numberOfItems()));
            for (std::size_t i = 1; i <= d.numberOfItems(); ++i) {
                u32(d.keywordForDescriptorAtIndex(i));
                descriptor(*d.descriptorAtIndex(i));
            }
            break;
        default: // "no value"; kinds that never cross the wire go as no value
            break;
        }
    }
    ScriptBytes out;
};

class Reader {
public:
    explicit Reader(const ScriptBytes& bytes, const std::atomic<bool>* cancel = nullptr)
        : b_(bytes), cancel_(cancel) {}

    bool u8(std::uint8_t& v) {
        if (left() < 1) {
            return false;
        }
        v = b_[pos_++];
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (left() < 4) {
            return false;
        }
        v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | b_[pos_++];
        }
        return true;
    }
    bool u64(std::uint64_t& v) {
        std::uint32_t hi, lo;
        if (!u32(hi) || !u32(lo)) {
            return false;
        }
        v = (std::uint64_t(hi) << 32) | lo;
        return true;
    }
    bool text(std::string& s) {
        std::uint32_t n;
        if (!u32(n) || n > left()) {
            return false;
        }
        s.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return true;
    }
    // A count of items each at least minSize bytes long, which must fit in what is left.
    bool count(std::uint32_t& n, std::size_t minSize) {
        return u32(n) && std::size_t(n) <= left() / minSize;
    }
    bool descriptor(NSAppleEventDescriptor& d, int depth = 0) {
        std::uint32_t type;
        if (depth > kMaxDescriptorDepth || cancelled() || !u32(type)) {
            return false;
        }
        switch (type) {
        case typeNull:
            d = NSAppleEventDescriptor();
            return true;
        case typeUnicodeText: {
            std::string s;
            if (!text(s)) {
                return false;
            }
            d = NSAppleEventDescriptor::descriptorWithString(std::move(s));
            return true;
        }
        case typeSInt32: {
            std::uint32_t v;
            if (!u32(v)) {
                return false;
            }
            d = NSAppleEventDescriptor::descriptorWithInt32(std::int32_t(v));
            return true;
        }
        case typeIEEE64BitFloatingPoint: {
            std::uint64_t bits;
            if (!u64(bits)) {
                return false;
            }
            double value;
            std::memcpy(&value, &bits, sizeof value);
            d = NSAppleEventDescriptor::descriptorWithDouble(value);
            return true;
        }
        case typeBoolean: {
            std::uint8_t v;
            if (!u8(v) || v > 1) {
                return false;
            }
            d = NSAppleEventDescriptor::descriptorWithBoolean(v == 1);
            return true;
        }
        case typeType:
        case typeEnumerated: {
            std::uint32_t code;
            if (!u32(code)) {
                return false;
            }
            d = type == typeType ? NSAppleEventDescriptor::descriptorWithTypeCode(code)
                                 : NSAppleEventDescriptor::descriptorWithEnumCode(code);
            return true;
        }
        case typeAEList:
            return list(d, depth);
        case typeAERecord:
            return record(d, depth);
        default:
            return false;
        }
    }
    bool optionalDescriptor(std::optional<NSAppleEventDescriptor>& d) {
        std::uint8_t present;
        if (!u8(present) || present > 1) {
            return false;
        }
        if (present) {
            d = NSAppleEventDescriptor();
            return descriptor(*d);
        }
        d.reset();
        return true;
    }
    bool atEnd() const { return pos_ == b_.size(); }

private:
    std::size_t left() const { return b_.size() - pos_; }
    bool cancelled() const {
        return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
    }

    bool list(NSAppleEventDescriptor& d, int depth) {
        std::uint32_t n;
        if (!count(n, 4)) {
            return false;
        }
        d = NSAppleEventDescriptor::listDescriptor();
        for (std::uint32_t i = 0; i < n; ++i) {
            NSAppleEventDescriptor item;
            if (!descriptor(item, depth + 1)) {
                return false;
            }
            d.insertDescriptor(std::move(item), 0);
        }
        return true;
    }
    bool record(NSAppleEventDescriptor& d, int depth) {
        std::uint32_t n;
        if (!count(n, 8)) {
            return false;
        }
        std::vector<std::pair<AEKeyword, NSAppleEventDescriptor>> fields;
        std::unordered_set<AEKeyword> keys;
        fields.reserve(n);
        keys.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t key;
            NSAppleEventDescriptor value;
            if (!u32(key) || !descriptor(value, depth + 1) || !keys.insert(key).second) {
                return false; // a key given twice is a damaged record
            }
            fields.emplace_back(key, std::move(value));
        }
        d = NSAppleEventDescriptor::recordDescriptor(std::move(fields));
        return true;
    }

    const ScriptBytes& b_;
    const std::atomic<bool>* cancel_;
    std::size_t pos_ = 0;
};

Writer header(std::uint8_t kind) {
    Writer w;
    w.u8(kVersion);
    w.u8(kind);
    return w;
}

bool readHeader(Reader& r, std::uint8_t& kind) {
    std::uint8_t version;
    return r.u8(version) && version == kVersion && r.u8(kind);
}

template <typename Entry, typename ReadOne>
bool readEntries(Reader& r, std::vector<Entry>& out, std::size_t minSize, ReadOne readOne) {
    std::uint32_t n;
    if (!r.count(n, minSize) || n > kMaxVocabularyEntries) {
        return false;
    }
    out.resize(n);
    for (Entry& e : out) {
        if (!readOne(e)) {
            return false;
        }
    }
    return true;
}

} // namespace

ScriptBytes ScriptEncodeRequest(const ScriptRequest& request) {
    Writer w = header(std::uint8_t(request.kind));
    w.u32(request.timeoutMilliseconds);
    switch (request.kind) {
    case ScriptRequest::Kind::Vocabulary:
        break;
    case ScriptRequest::Kind::Get:
        w.u32(request.property);
        break;
    case ScriptRequest::Kind::Set:
        w.u32(request.property);
        w.descriptor(request.value.value_or(NSAppleEventDescriptor()));
        break;
    case ScriptRequest::Kind::Command:
        w.u32(request.eventClass);
        w.u32(request.eventID);
        w.u8(request.value ? 1 : 0);
        if (request.value) {
            w.descriptor(*request.value);
        }
        break;
    }
    return std::move(w.out);
}

std::optional<ScriptRequest> ScriptDecodeRequest(const ScriptBytes& body,
                                                 const std::atomic<bool>* cancel) {
    Reader r(body, cancel);
    std::uint8_t kind;
    ScriptRequest q;
    if (!readHeader(r, kind) || !r.u32(q.timeoutMilliseconds)) {
        return std::nullopt;
    }
    bool ok = false;
    switch (kind) {
    case std::uint8_t(ScriptRequest::Kind::Vocabulary):
        ok = true;
        break;
    case std::uint8_t(ScriptRequest::Kind::Get):
        ok = r.u32(q.property);
        break;
    case std::uint8_t(ScriptRequest::Kind::Set):
        q.value = NSAppleEventDescriptor();
        ok = r.u32(q.property) && r.descriptor(*q.value);
        break;
    case std::uint8_t(ScriptRequest::Kind::Command):
        ok = r.u32(q.eventClass) && r.u32(q.eventID) && r.optionalDescriptor(q.value);
        break;
    default:
        return std::nullopt;
    }
    q.kind = ScriptRequest::Kind(kind);
    return ok && r.atEnd() ? std::optional<ScriptRequest>(std::move(q)) : std::nullopt;
}

ScriptBytes ScriptEncodeReply(const ScriptReply& reply) {
    Writer w = header(kReplyKind);
    w.u32(std::uint32_t(reply.error));
    w.text(reply.message);
    w.u8(reply.result ? 1 : 0);
    if (reply.result) {
        w.descriptor(*reply.result);
    }
    return std::move(w.out);
}

std::optional<ScriptReply> ScriptDecodeReply(const ScriptBytes& body) {
    Reader r(body);
    std::uint8_t kind;
    std::uint32_t error;
    ScriptReply reply;
    if (!readHeader(r, kind) || kind != kReplyKind || !r.u32(error) || !r.text(reply.message) ||
        !r.optionalDescriptor(reply.result) || !r.atEnd()) {
        return std::nullopt;
    }
    reply.error = OSStatus(error);
    return reply;
}

ScriptBytes ScriptEncodeVocabulary(const ScriptVocabulary& v) {
    Writer w = header(kVocabularyKind);
    w.u32(std::uint32_t(v.properties.size()));
    for (const auto& p : v.properties) {
        w.text(p.term);
        w.u32(p.code);
    }
    w.u32(std::uint32_t(v.commands.size()));
    for (const auto& c : v.commands) {
        w.text(c.term);
        w.u32(c.eventClass);
        w.u32(c.eventID);
    }
    w.u32(std::uint32_t(v.enumerators.size()));
    for (const auto& e : v.enumerators) {
        w.text(e.term);
        w.u32(e.code);
    }
    return std::move(w.out);
}

std::optional<ScriptVocabulary> ScriptDecodeVocabulary(const ScriptBytes& body) {
    Reader r(body);
    std::uint8_t kind;
    ScriptVocabulary v;
    bool ok =
        readHeader(r, kind) && kind == kVocabularyKind &&
        readEntries(r, v.properties, 8, [&](auto& p) { return r.text(p.term) && r.u32(p.code); }) &&
        readEntries(
            r, v.commands, 12,
            [&](auto& c) { return r.text(c.term) && r.u32(c.eventClass) && r.u32(c.eventID); }) &&
        readEntries(r, v.enumerators, 8,
                    [&](auto& e) { return r.text(e.term) && r.u32(e.code); }) &&
        r.atEnd();
    return ok ? std::optional<ScriptVocabulary>(std::move(v)) : std::nullopt;
}

bool ScriptWriteMessage(int fd, const ScriptBytes& body) {
    if (body.size() > kMaxScriptMessage) {
        return false;
    }
    Writer prefix;
    prefix.u32(std::uint32_t(body.size()));
    ScriptBytes all = std::move(prefix.out);
    all.insert(all.end(), body.begin(), body.end());
    std::size_t sent = 0;
    while (sent < all.size()) {
        ssize_t n = ::send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += std::size_t(n);
    }
    return true;
}

namespace {

bool readFully(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::recv(fd, data + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += std::size_t(n);
    }
    return true;
}

} // namespace

std::optional<ScriptBytes> ScriptReadMessage(int fd) {
    std::uint8_t prefix[4];
    if (!readFully(fd, prefix, sizeof prefix)) {
        return std::nullopt;
    }
    std::uint32_t size = (std::uint32_t(prefix[0]) << 24) | (std::uint32_t(prefix[1]) << 16) |
                         (std::uint32_t(prefix[2]) << 8) | prefix[3];
    if (size > kMaxScriptMessage) {
        return std::nullopt;
    }
    ScriptBytes body(size);
    if (!readFully(fd, body.data(), size)) {
        return std::nullopt;
    }
    return body;
}
