#include "QuickTime/AtomContainer.h"

#include "QuickTime/BigEndian.h"
#include "QuickTime/HandleBytes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace QuickTimeBytes;

namespace {

constexpr long kContainerHeaderSize = 12;
constexpr long kAtomHeaderSize = 20;
constexpr long kRootOffset = kContainerHeaderSize;
constexpr OSType kRootType = FOUR_CHAR("sean");
constexpr int kMaxDepth = 64;

struct AtomInfo {
    long offset;
    long size;
    int childCount;
    long parent; // offset of the parent atom; -1 for the root
};

// Every atom of a well-formed container, parents before their children; none for damage.
using AtomTable = std::vector<AtomInfo>;

const unsigned char* bytesOf(QTAtomContainer c) {
    return reinterpret_cast<const unsigned char*>(*c);
}
unsigned char* mutableBytesOf(QTAtomContainer c) {
    return reinterpret_cast<unsigned char*>(*c);
}

bool walkChildren(const unsigned char* bytes, const AtomInfo& parent, int depth, AtomTable& out) {
    if (depth > kMaxDepth)
        return false;
    long offset = parent.offset + kAtomHeaderSize;
    const long end = parent.offset + parent.size;
    for (int i = 0; i < parent.childCount; ++i) {
        if (end - offset < kAtomHeaderSize)
            return false;
        const long size = long(readU32(bytes + offset));
        if (size < kAtomHeaderSize || size > end - offset)
            return false;
        AtomInfo child{offset, size, readU16(bytes + offset + 14), parent.offset};
        out.push_back(child);
        if (child.childCount > 0 && !walkChildren(bytes, child, depth + 1, out))
            return false;
        offset += size;
    }
    return offset == end || parent.childCount == 0;
}

std::optional<AtomTable> parse(QTAtomContainer c) {
    if (c == nullptr || *c == nullptr)
        return std::nullopt;
    const long total = GetHandleSize(c);
    if (total < kRootOffset + kAtomHeaderSize)
        return std::nullopt;
    const unsigned char* bytes = bytesOf(c);
    AtomInfo root{kRootOffset, long(readU32(bytes + kRootOffset)),
                  readU16(bytes + kRootOffset + 14), -1};
    if (root.size != total - kRootOffset || readU32(bytes + kRootOffset + 4) != kRootType)
        return std::nullopt;
    AtomTable table{root};
    if (!walkChildren(bytes, root, 1, table))
        return std::nullopt;
    return table;
}

long resolve(QTAtom atom) {
    return atom == kParentAtomIsContainer ? kRootOffset : atom;
}

const AtomInfo* find(const AtomTable& table, QTAtom atom) {
    const long offset = resolve(atom);
    for (const AtomInfo& info : table)
        if (info.offset == offset)
            return &info;
    return nullptr;
}

OSType typeAt(const unsigned char* bytes, long offset) {
    return readU32(bytes + offset + 4);
}
QTAtomID idAt(const unsigned char* bytes, long offset) {
    return QTAtomID(std::int32_t(readU32(bytes + offset + 8)));
}

// Children of parent in order, by offset.
std::vector<long> childrenOf(const AtomTable& table, long parent) {
    std::vector<long> children;
    for (const AtomInfo& info : table)
        if (info.parent == parent)
            children.push_back(info.offset);
    return children;
}

void writeAtomHeader(unsigned char* p, long size, QTAtomType type, QTAtomID id) {
    std::memset(p, 0, kAtomHeaderSize);
    writeU32(p, std::uint32_t(size));
    writeU32(p + 4, std::uint32_t(type));
    writeU32(p + 8, std::uint32_t(id));
}

// Makes room for delta bytes at offset (or removes -delta bytes there) and grows every atom on
// the way from the root to ancestor by delta.
OSErr resizeAt(QTAtomContainer c, const AtomTable& table, long ancestor, long offset, long delta) {
    const long oldTotal = GetHandleSize(c);
    if (delta > 0) {
        if (OSErr err = QuickTimeHandles::resize(c, oldTotal + delta); err != noErr)
            return err;
        unsigned char* bytes = mutableBytesOf(c);
        std::memmove(bytes + offset + delta, bytes + offset, size_t(oldTotal - offset));
    } else if (delta < 0) {
        unsigned char* bytes = mutableBytesOf(c);
        std::memmove(bytes + offset, bytes + offset - delta, size_t(oldTotal - offset + delta));
        SetHandleSize(c, oldTotal + delta);
    }
    unsigned char* bytes = mutableBytesOf(c);
    for (const AtomInfo* info = find(table, ancestor); info != nullptr;
         info = info->parent < 0 ? nullptr : find(table, info->parent))
        writeU32(bytes + info->offset, std::uint32_t(readU32(bytes + info->offset) + delta));
    return noErr;
}

// The container's atoms and the leaf atom named in them, or the status that refuses them.
OSErr findLeaf(QTAtomContainer c, QTAtom atom, AtomTable* table, const AtomInfo** leaf) {
    auto parsed = parse(c);
    if (!parsed)
        return invalidAtomContainerErr;
    *table = std::move(*parsed);
    const AtomInfo* info = find(*table, atom);
    if (info == nullptr || atom == kParentAtomIsContainer)
        return invalidAtomErr;
    if (info->childCount > 0)
        return notLeafAtomErr;
    *leaf = info;
    return noErr;
}

} // namespace

OSErr QTNewAtomContainer(QTAtomContainer* atomData) {
    if (atomData == nullptr)
        return paramErr;
    Handle h = NewHandleClear(kContainerHeaderSize + kAtomHeaderSize);
    if (h == nullptr)
        return memFullErr;
    writeAtomHeader(mutableBytesOf(h) + kRootOffset, kAtomHeaderSize, kRootType, 1);
    *atomData = h;
    return noErr;
}

OSErr QTDisposeAtomContainer(QTAtomContainer atomData) {
    if (atomData == nullptr)
        return nilHandleErr;
    DisposeHandle(atomData);
    return noErr;
}

OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    short index, long dataSize, const void* data, QTAtom* newAtom) {
    auto table = parse(container);
    if (!table)
        return invalidAtomContainerErr;
    if (dataSize < 0 || (data == nullptr && dataSize > 0) ||
        dataSize > 0x7FFFFFFF - GetHandleSize(container) - kAtomHeaderSize)
        return paramErr;
    const AtomInfo* parent = find(*table, parentAtom);
    if (parent == nullptr)
        return invalidAtomErr;
    if (parent->childCount == 0 && parent->size > kAtomHeaderSize)
        return notLeafAtomErr;
    if (parent->childCount == 0xFFFF)
        return paramErr;
    const unsigned char* bytes = bytesOf(container);
    QTAtomID largest = 0;
    long insertAt = parent->offset + parent->size;
    short seen = 0;
    for (long child : childrenOf(*table, parent->offset)) {
        if (typeAt(bytes, child) != OSType(atomType))
            continue;
        ++seen;
        if (id != 0 && idAt(bytes, child) == id)
            return paramErr;
        largest = std::max(largest, idAt(bytes, child));
        if (seen == index)
            insertAt = child;
    }
    if (id == 0)
        id = largest + 1;
    const long parentOffset = parent->offset;
    const long atomSize = kAtomHeaderSize + dataSize;
    if (OSErr err = resizeAt(container, *table, parentOffset, insertAt, atomSize); err != noErr)
        return err;
    unsigned char* out = mutableBytesOf(container);
    writeAtomHeader(out + insertAt, atomSize, atomType, id);
    if (dataSize > 0)
        std::memcpy(out + insertAt + kAtomHeaderSize, data, size_t(dataSize));
    writeU16(out + parentOffset + 14, std::uint16_t(readU16(out + parentOffset + 14) + 1));
    if (newAtom != nullptr)
        *newAtom = insertAt;
    return noErr;
}

QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                       QTAtomID id, short* index) {
    auto table = parse(container);
    if (!table || find(*table, parentAtom) == nullptr)
        return 0;
    const unsigned char* bytes = bytesOf(container);
    short seen = 0;
    for (long child : childrenOf(*table, resolve(parentAtom))) {
        if (typeAt(bytes, child) != OSType(atomType))
            continue;
        ++seen;
        if (idAt(bytes, child) == id) {
            if (index != nullptr)
                *index = seen;
            return child;
        }
    }
    return 0;
}

QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                          short index, QTAtomID* id) {
    auto table = parse(container);
    if (!table || find(*table, parentAtom) == nullptr || index < 1)
        return 0;
    const unsigned char* bytes = bytesOf(container);
    short seen = 0;
    for (long child : childrenOf(*table, resolve(parentAtom))) {
        if (typeAt(bytes, child) != OSType(atomType) || ++seen != index)
            continue;
        if (id != nullptr)
            *id = idAt(bytes, child);
        return child;
    }
    return 0;
}

OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                         QTAtom* nextChild) {
    if (nextChild == nullptr)
        return paramErr;
    auto table = parse(container);
    if (!table)
        return invalidAtomContainerErr;
    if (find(*table, parentAtom) == nullptr)
        return invalidAtomErr;
    const std::vector<long> children = childrenOf(*table, resolve(parentAtom));
    *nextChild = 0;
    bool takeNext = currentChild == 0;
    for (long child : children) {
        if (takeNext) {
            *nextChild = child;
            return noErr;
        }
        takeNext = child == currentChild;
    }
    return takeNext || currentChild == 0 ? noErr : invalidAtomErr;
}

OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* atomType,
                         QTAtomID* id) {
    auto table = parse(container);
    if (!table)
        return invalidAtomContainerErr;
    const AtomInfo* info = find(*table, atom);
    if (info == nullptr)
        return invalidAtomErr;
    if (atomType != nullptr)
        *atomType = QTAtomType(typeAt(bytesOf(container), info->offset));
    if (id != nullptr)
        *id = idAt(bytesOf(container), info->offset);
    return noErr;
}

OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, long* dataSize, Ptr* atomData) {
    AtomTable table;
    const AtomInfo* info = nullptr;
    if (OSErr err = findLeaf(container, atom, &table, &info); err != noErr)
        return err;
    if (dataSize != nullptr)
        *dataSize = info->size - kAtomHeaderSize;
    if (atomData != nullptr)
        *atomData = *container + info->offset + kAtomHeaderSize;
    return noErr;
}

OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK,
                          long matchingSize, void* targetPtr, long* actualSize) {
    long size = 0;
    Ptr data = nullptr;
    if (OSErr err = QTGetAtomDataPtr(container, atom, &size, &data); err != noErr)
        return err;
    if (matchingSize < 0 || (targetPtr == nullptr && matchingSize > 0))
        return paramErr;
    if (size > matchingSize || (!sizeOrLessOK && size != matchingSize))
        return paramErr;
    if (size > 0)
        std::memcpy(targetPtr, data, size_t(size));
    if (actualSize != nullptr)
        *actualSize = size;
    return noErr;
}

OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, long dataSize, const void* atomData) {
    AtomTable table;
    const AtomInfo* info = nullptr;
    if (OSErr err = findLeaf(container, atom, &table, &info); err != noErr)
        return err;
    if (dataSize < 0 || (atomData == nullptr && dataSize > 0) ||
        dataSize > 0x7FFFFFFF - GetHandleSize(container))
        return paramErr;
    const long offset = info->offset;
    const long delta = dataSize - (info->size - kAtomHeaderSize);
    if (OSErr err = resizeAt(container, table, offset, offset + kAtomHeaderSize, delta);
        err != noErr)
        return err;
    if (dataSize > 0)
        std::memcpy(*container + offset + kAtomHeaderSize, atomData, size_t(dataSize));
    return noErr;
}
