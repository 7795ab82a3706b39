#pragma once
// Atom containers: a tree of typed, numbered atoms kept in one handle, in the published big-endian
// layout, so that the handle's bytes can be stored and read back as they are. A container's bytes
// may come from outside (a session file): every call checks the whole tree first and answers
// invalidAtomContainerErr (or 0 for the finders) for a damaged one. Any thread; one thread at a
// time per container.
//
// Layout: a 12-byte header (10 zero bytes, a 16-bit lock count), then the root atom 'sean' (ID 1).
// Each atom: size (32 bits, header included), type (32), ID (32), 2 reserved bytes, child count
// (16), 4 reserved bytes, then either its children (child count > 0) or its data.

#include "Carbon/MacMemory.h"
#include "QuickTime/QuickTimeTypes.h"

using QTAtomContainer = Handle;
using QTAtom = long;     // offset of the atom in the container; 0 names the root
using QTAtomType = long; // a four-character code
using QTAtomID = long;

constexpr QTAtom kParentAtomIsContainer = 0;

// A new, empty container (the root alone).
OSErr QTNewAtomContainer(QTAtomContainer* atomData);
OSErr QTDisposeAtomContainer(QTAtomContainer atomData);

// Inserts a child of parentAtom. id 0 picks an ID unused among children of that type; an ID in
// use gives paramErr. index (from 1) places it before the child of that type at that index; 0 or
// past the end appends it. A parent that holds data cannot take children (notLeafAtomErr).
// data may be null when dataSize is 0.
OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    short index, long dataSize, const void* data, QTAtom* newAtom);

// The child of that type and ID, with its index among children of that type; 0 when absent.
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                       QTAtomID id, short* index);
// The index-th child of that type (from 1), with its ID; 0 when absent.
QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                          short index, QTAtomID* id);
// The child after currentChild (0: the first), of any type; *nextChild 0 after the last.
OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                         QTAtom* nextChild);
OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* atomType,
                         QTAtomID* id);

// A pointer to the leaf's data inside the container, valid until the container changes.
OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, long* dataSize, Ptr* atomData);
// Copies the leaf's data: exactly matchingSize bytes, or (sizeOrLessOK) up to matchingSize.
OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK,
                          long matchingSize, void* targetPtr, long* actualSize);
// Replaces a leaf's data; an atom with children gives notLeafAtomErr.
OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, long dataSize, const void* atomData);
