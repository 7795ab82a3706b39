// Atom containers read from outside bytes (a session file): every call must refuse damage
// without reading or writing outside the handle. The input is either the container's bytes as
// they stand (first byte even) or a script that builds a valid container and then corrupts
// some of its bytes, which reaches deep trees without a seed corpus.
#include "QuickTime/AtomContainer.h"
#include "QuickTime/StandardCompression.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

volatile char gSink; // reads of atom data land here so they are not optimised away

void walk(QTAtomContainer c, QTAtom parent, int depth) {
    QTAtom child = 0;
    while (depth < 80 && QTNextChildAnyType(c, parent, child, &child) == noErr && child != 0) {
        QTAtomType type = 0;
        QTAtomID id = 0;
        QTGetAtomTypeAndID(c, child, &type, &id);
        long size = 0;
        Ptr data = nullptr;
        if (QTGetAtomDataPtr(c, child, &size, &data) == noErr && size > 0)
            gSink = data[size - 1];
        QTFindChildByID(c, parent, type, id, nullptr);
        walk(c, child, depth + 1);
    }
}

Handle fromBytes(const std::uint8_t* bytes, std::size_t size) {
    Handle h = NewHandle(Size(size));
    if (h != nullptr && size > 0)
        std::memcpy(*h, bytes, size);
    return h;
}

// Each 4-byte step: an operation, a parent pick, a type letter and a data length; then the
// remaining bytes are (offset, value) pairs written over the finished container.
Handle fromScript(const std::uint8_t* bytes, std::size_t size) {
    QTAtomContainer c = nullptr;
    if (QTNewAtomContainer(&c) != noErr)
        return nullptr;
    QTAtom atoms[16] = {kParentAtomIsContainer};
    int count = 1;
    std::size_t at = 0;
    for (; at + 4 <= size && bytes[at] != 0xFF; at += 4) {
        const QTAtom parent = atoms[bytes[at + 1] % count];
        const QTAtomType type = QTAtomType(FOUR_CHAR("aaaa") + (bytes[at + 2] % 4));
        const long length = bytes[at + 3] % 9;
        QTAtom made = 0;
        if (bytes[at] % 2 == 0)
            QTInsertChild(c, parent, type, 0, short(bytes[at] % 3), length, "12345678", &made);
        else if (parent != kParentAtomIsContainer)
            QTSetAtomData(c, parent, length, "abcdefgh");
        // Offsets shift with each insertion, so only the newest atom is kept for later steps.
        if (made != 0) {
            count = 1;
            atoms[count++] = made;
        }
    }
    for (at += 1; at + 2 <= size; at += 2) {
        const Size total = GetHandleSize(c);
        (*c)[bytes[at] % total] = char(bytes[at + 1]);
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0)
        return 0;
    Handle h = bytes[0] % 2 == 0 ? fromBytes(bytes + 1, size - 1) : fromScript(bytes + 1, size - 1);
    if (h == nullptr)
        return 0;
    walk(h, kParentAtomIsContainer, 0);
    QTAtom first =
        QTFindChildByIndex(h, kParentAtomIsContainer, QTAtomType(FOUR_CHAR("aaaa")), 1, nullptr);
    if (first != 0) {
        QTSetAtomData(h, first, 7, "settings");
        QTInsertChild(h, first, QTAtomType(FOUR_CHAR("enso")), 0, 1, 4, "past", nullptr);
    }
    QTInsertChild(h, kParentAtomIsContainer, QTAtomType(FOUR_CHAR("enso")), 0, 1, 4, "past",
                  nullptr);
    walk(h, kParentAtomIsContainer, 0);

    ComponentInstance sc = nullptr;
    if (OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &sc) ==
        noErr) {
        SCSetSettingsFromAtomContainer(sc, h);
        QTAtomContainer out = nullptr;
        if (SCGetSettingsAsAtomContainer(sc, &out) == noErr)
            QTDisposeAtomContainer(out);
        CloseComponent(sc);
    }
    DisposeHandle(h);
    return 0;
}
