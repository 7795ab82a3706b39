#include "QuickTime/AtomContainer.h"

#include "TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qttest::PrintTo;

std::vector<std::uint8_t> bytesOf(QTAtomContainer c) {
    return std::vector<std::uint8_t>(*c, *c + GetHandleSize(c));
}

std::vector<std::uint8_t> atomHeader(std::uint32_t size, const char* type, std::uint32_t id,
                                     std::uint16_t children) {
    std::vector<std::uint8_t> h = {std::uint8_t(size >> 24),
                                   std::uint8_t(size >> 16),
                                   std::uint8_t(size >> 8),
                                   std::uint8_t(size),
                                   std::uint8_t(type[0]),
                                   std::uint8_t(type[1]),
                                   std::uint8_t(type[2]),
                                   std::uint8_t(type[3]),
                                   std::uint8_t(id >> 24),
                                   std::uint8_t(id >> 16),
                                   std::uint8_t(id >> 8),
                                   std::uint8_t(id),
                                   0,
                                   0,
                                   std::uint8_t(children >> 8),
                                   std::uint8_t(children),
                                   0,
                                   0,
                                   0,
                                   0};
    return h;
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<std::uint8_t> kContainerHead(12, 0);

QTAtomType typeOf(const char* t) {
    return QTAtomType((std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint8_t(t[1]) << 16) |
                      (std::uint8_t(t[2]) << 8) | std::uint8_t(t[3]));
}

class AtomContainerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QTNewAtomContainer(&c), noErr); }
    void TearDown() override { QTDisposeAtomContainer(c); }
    QTAtom insert(QTAtom parent, const char* type, QTAtomID id, const std::string& data,
                  short index = 0) {
        QTAtom atom = 0;
        EXPECT_EQ(QTInsertChild(c, parent, typeOf(type), id, index, long(data.size()), data.data(),
                                &atom),
                  noErr);
        return atom;
    }
    std::string dataOf(QTAtom atom) {
        long size = 0;
        Ptr p = nullptr;
        EXPECT_EQ(QTGetAtomDataPtr(c, atom, &size, &p), noErr);
        return std::string(p, size_t(size));
    }
    QTAtomContainer c = nullptr;
};

TEST_F(AtomContainerTest, NewContainerIsTheRootAloneInThePublishedLayout) {
    EXPECT_EQ(bytesOf(c), concat({kContainerHead, atomHeader(20, "sean", 1, 0)}));
}

TEST_F(AtomContainerTest, InsertedLeavesAreWrittenBigEndianAndCountedByTheRoot) {
    insert(kParentAtomIsContainer, "ssct", 1, "ima4");
    insert(kParentAtomIsContainer, "sscc", 1, std::string("\x00\x02", 2));
    EXPECT_EQ(bytesOf(c), concat({kContainerHead,
                                  atomHeader(20 + 24 + 22, "sean", 1, 2),
                                  atomHeader(24, "ssct", 1, 0),
                                  {'i', 'm', 'a', '4'},
                                  atomHeader(22, "sscc", 1, 0),
                                  {0, 2}}));
}

TEST_F(AtomContainerTest, NestedChildrenGrowEveryAncestor) {
    QTAtom parent = insert(kParentAtomIsContainer, "pars", 1, "");
    QTAtom child = insert(parent, "leaf", 7, "xy");
    insert(kParentAtomIsContainer, "tail", 1, "z");
    EXPECT_EQ(dataOf(child), "xy");
    EXPECT_EQ(bytesOf(c), concat({kContainerHead,
                                  atomHeader(20 + 42 + 21, "sean", 1, 2),
                                  atomHeader(42, "pars", 1, 1),
                                  atomHeader(22, "leaf", 7, 0),
                                  {'x', 'y'},
                                  atomHeader(21, "tail", 1, 0),
                                  {'z'}}));
}

TEST_F(AtomContainerTest, FindsChildrenByIDAndByIndexAmongTheirType) {
    insert(kParentAtomIsContainer, "aaaa", 5, "first");
    insert(kParentAtomIsContainer, "bbbb", 1, "other");
    insert(kParentAtomIsContainer, "aaaa", 0, "second");   // ID chosen: 6
    insert(kParentAtomIsContainer, "aaaa", 2, "front", 1); // placed before the first
    const QTAtomType a = QTAtomType(FOUR_CHAR("aaaa"));

    QTAtomID id = 0;
    EXPECT_EQ(dataOf(QTFindChildByIndex(c, kParentAtomIsContainer, a, 1, &id)), "front");
    EXPECT_EQ(id, 2);
    EXPECT_EQ(dataOf(QTFindChildByIndex(c, kParentAtomIsContainer, a, 3, &id)), "second");
    EXPECT_EQ(id, 6);
    short index = 0;
    EXPECT_EQ(dataOf(QTFindChildByID(c, kParentAtomIsContainer, a, 5, &index)), "first");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(QTFindChildByIndex(c, kParentAtomIsContainer, a, 4, nullptr), 0);
    EXPECT_EQ(QTFindChildByID(c, kParentAtomIsContainer, a, 99, nullptr), 0);
}

TEST_F(AtomContainerTest, RefusesADuplicateIDAndChildrenOfALeafWithData) {
    QTAtom leaf = insert(kParentAtomIsContainer, "enso", 1, "past");
    EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, QTAtomType(FOUR_CHAR("enso")), 1, 0, 4,
                            "past", nullptr),
              paramErr);
    EXPECT_EQ(QTInsertChild(c, leaf, QTAtomType(FOUR_CHAR("kids")), 1, 0, 0, nullptr, nullptr),
              notLeafAtomErr);
    EXPECT_EQ(GetHandleSize(c), 12 + 20 + 24);
}

TEST_F(AtomContainerTest, SetAtomDataResizesInPlaceAndKeepsTheSiblings) {
    QTAtom first = insert(kParentAtomIsContainer, "one ", 1, "abc");
    insert(kParentAtomIsContainer, "two ", 1, "keep");
    ASSERT_EQ(QTSetAtomData(c, first, 9, "longer..."), noErr);
    EXPECT_EQ(dataOf(first), "longer...");
    ASSERT_EQ(QTSetAtomData(c, first, 1, "s"), noErr);
    EXPECT_EQ(dataOf(first), "s");
    QTAtom second = QTFindChildByIndex(c, 0, QTAtomType(FOUR_CHAR("two ")), 1, nullptr);
    EXPECT_EQ(dataOf(second), "keep");
    EXPECT_EQ(GetHandleSize(c), 12 + 20 + 21 + 24);
}

TEST_F(AtomContainerTest, CopyDataToPtrHonoursTheSizeRule) {
    QTAtom atom = insert(kParentAtomIsContainer, "data", 1, "1234");
    char buf[8] = {};
    long actual = 0;
    EXPECT_EQ(QTCopyAtomDataToPtr(c, atom, false, 4, buf, &actual), noErr);
    EXPECT_EQ(std::string(buf, 4), "1234");
    EXPECT_EQ(QTCopyAtomDataToPtr(c, atom, false, 8, buf, &actual), paramErr);
    EXPECT_EQ(QTCopyAtomDataToPtr(c, atom, true, 8, buf, &actual), noErr);
    EXPECT_EQ(actual, 4);
    EXPECT_EQ(QTCopyAtomDataToPtr(c, atom, true, 2, buf, &actual), paramErr);
}

TEST_F(AtomContainerTest, WalksChildrenOfAnyTypeInOrder) {
    insert(kParentAtomIsContainer, "aaaa", 1, "");
    insert(kParentAtomIsContainer, "bbbb", 3, "x");
    std::vector<std::pair<std::uint32_t, QTAtomID>> seen;
    QTAtom child = 0;
    while (QTNextChildAnyType(c, kParentAtomIsContainer, child, &child) == noErr && child != 0) {
        QTAtomType type = 0;
        QTAtomID id = 0;
        ASSERT_EQ(QTGetAtomTypeAndID(c, child, &type, &id), noErr);
        seen.emplace_back(std::uint32_t(type), id);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, QTAtomID>>{{FOUR_CHAR("aaaa"), 1},
                                                                     {FOUR_CHAR("bbbb"), 3}}));
}

// Damaged containers: every call refuses them instead of reading out of bounds.
struct DamageCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

class DamagedContainerTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedContainerTest, EveryCallRefusesIt) {
    const auto& bytes = GetParam().bytes;
    Handle h = qttest::handleWith(bytes);
    ASSERT_NE(h, nullptr);
    QTAtom next = 0;
    EXPECT_NE(QTNextChildAnyType(h, 0, 0, &next), noErr);
    EXPECT_EQ(QTFindChildByIndex(h, 0, QTAtomType(FOUR_CHAR("leaf")), 1, nullptr), 0);
    EXPECT_EQ(QTFindChildByID(h, 0, QTAtomType(FOUR_CHAR("leaf")), 1, nullptr), 0);
    EXPECT_EQ(QTInsertChild(h, 0, 1, 1, 0, 0, nullptr, nullptr), invalidAtomContainerErr);
    long size = 0;
    Ptr p = nullptr;
    EXPECT_NE(QTGetAtomDataPtr(h, 32, &size, &p), noErr);
    EXPECT_NE(QTSetAtomData(h, 32, 1, "x"), noErr);
    EXPECT_EQ(GetHandleSize(h), long(bytes.size()));
    DisposeHandle(h);
}

std::vector<std::uint8_t> deepNesting(int depth) {
    std::vector<std::uint8_t> out(kContainerHead);
    for (int i = 0; i <= depth; ++i) {
        auto h = atomHeader(std::uint32_t(20 * (depth + 1 - i)), i == 0 ? "sean" : "nest", 1,
                            i == depth ? 0 : 1);
        out.insert(out.end(), h.begin(), h.end());
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DamagedContainerTest,
    ::testing::Values(
        DamageCase{"Empty", {}}, DamageCase{"HeaderOnly", kContainerHead},
        DamageCase{"RootNotSean", concat({kContainerHead, atomHeader(20, "xxxx", 1, 0)})},
        DamageCase{"RootSizeBeyondHandle", concat({kContainerHead, atomHeader(60, "sean", 1, 0)})},
        DamageCase{"ChildOverrunsParent", concat({kContainerHead,
                                                  atomHeader(44, "sean", 1, 1),
                                                  atomHeader(4000, "leaf", 1, 0),
                                                  {1, 2, 3, 4}})},
        DamageCase{"ChildSizeBelowHeader", concat({kContainerHead,
                                                   atomHeader(44, "sean", 1, 1),
                                                   atomHeader(3, "leaf", 1, 0),
                                                   {1, 2, 3, 4}})},
        DamageCase{"MoreChildrenCountedThanPresent", concat({kContainerHead,
                                                             atomHeader(44, "sean", 1, 2),
                                                             atomHeader(24, "leaf", 1, 0),
                                                             {1, 2, 3, 4}})},
        DamageCase{"ChildrenLeaveBytesOver", concat({kContainerHead,
                                                     atomHeader(48, "sean", 1, 1),
                                                     atomHeader(24, "leaf", 1, 0),
                                                     {1, 2, 3, 4, 5, 6, 7, 8}})},
        DamageCase{"NestedTooDeep", deepNesting(100)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
