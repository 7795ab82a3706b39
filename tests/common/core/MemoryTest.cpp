#include "core/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string contents(Handle h) {
    return std::string(*h, std::size_t(Handle_GetSize(h)));
}

// A handle holding text, freed at the end of the test.
struct TextHandle {
    Handle h;
    explicit TextHandle(const std::string& text)
        : h(Handle_FromData(text.data(), std::int32_t(text.size()))) {}
    ~TextHandle() { Handle_Dispose(h); }
    TextHandle(const TextHandle&) = delete;
    TextHandle& operator=(const TextHandle&) = delete;
};

struct ReplaceCase {
    const char* name;
    std::uint32_t offset;
    std::uint32_t length;
    const char* data;
    OSStatus status;
    const char* expected;
};

class HandleReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(HandleReplace, ReplacesRangeOrRefuses) {
    const ReplaceCase& c = GetParam();
    TextHandle text("abcdefg");
    EXPECT_EQ(Handle_ReplaceWithData(text.h, c.offset, c.length, c.data,
                                     std::uint32_t(std::strlen(c.data))),
              c.status);
    EXPECT_EQ(contents(text.h), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, HandleReplace,
    ::testing::Values(ReplaceCase{"Shorter", 2, 3, "XY", kLibNoErr, "abXYfg"},
                      ReplaceCase{"Longer", 2, 3, "WXYZ", kLibNoErr, "abWXYZfg"},
                      ReplaceCase{"SameLength", 0, 2, "zz", kLibNoErr, "zzcdefg"},
                      ReplaceCase{"Delete", 1, 5, "", kLibNoErr, "ag"},
                      ReplaceCase{"InsertAtEnd", 7, 0, "hi", kLibNoErr, "abcdefghi"},
                      ReplaceCase{"PastEnd", 5, 3, "XY", kLibErrBadState, "abcdefg"},
                      ReplaceCase{"OffsetPastEnd", 8, 0, "X", kLibErrBadState, "abcdefg"},
                      ReplaceCase{"WrappingRange", 2, 0xFFFFFFFF, "X", kLibErrBadState, "abcdefg"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwapCase {
    const char* name;
    std::string text;
    std::uint32_t offset, first, second;
    OSStatus status;
    std::string expected;
};

class HandleSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(HandleSwap, ExchangesAdjacentRanges) {
    const SwapCase& c = GetParam();
    TextHandle text(c.text);
    EXPECT_EQ(Handle_SwapBlocks(text.h, c.offset, c.first, c.second), c.status);
    EXPECT_EQ(contents(text.h), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, HandleSwap,
    ::testing::Values(SwapCase{"SecondLonger", "abcdefg", 1, 2, 3, kLibNoErr, "adefbcg"},
                      SwapCase{"FirstLonger", "abcdefg", 0, 4, 1, kLibNoErr, "eabcdfg"},
                      SwapCase{"OutOfRange", "abcdefg", 4, 2, 2, kLibErrBadState, "abcdefg"},
                      SwapCase{"LargeRanges", std::string(300, 'a') + std::string(400, 'b'), 0, 300,
                               400, kLibNoErr, std::string(400, 'b') + std::string(300, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandleSwap, FailedScratchBlockLeavesContents) {
    std::string text = std::string(300, 'a') + std::string(300, 'b');
    TextHandle h(text);
    Carbon::MemoryTesting::FailAllocationAfter(0);
    EXPECT_EQ(Handle_SwapBlocks(h.h, 0, 300, 300), kLibErrNoMemory);
    Carbon::MemoryTesting::FailAllocationAfter(-1);
    EXPECT_EQ(contents(h.h), text);
}

TEST(HandleEdit, LockedHandleRefusesEveryEditEvenEmptyOnes) {
    TextHandle text("abc");
    EXPECT_FALSE(Handle_SetLock(text.h, true));
    EXPECT_TRUE(Handle_SetLock(text.h, true));
    EXPECT_TRUE(Handle_IsLocked(text.h));
    EXPECT_EQ(Handle_AppendData(text.h, "x", 0), kLibErrBadState);
    EXPECT_EQ(Handle_PrependData(text.h, "x", 1), kLibErrBadState);
    EXPECT_EQ(Handle_SetData(text.h, "x", 1), kLibErrBadState);
    EXPECT_EQ(Handle_SetSize(text.h, 10), kLibErrBadState);
    EXPECT_EQ(contents(text.h), "abc");
    EXPECT_TRUE(Handle_SetLock(text.h, false));
    EXPECT_EQ(Handle_AppendData(text.h, "x", 0), kLibNoErr);
    EXPECT_EQ(Handle_GetSize(text.h), 3);
}

TEST(HandleEdit, PrependAppendAndSet) {
    TextHandle text("cd");
    EXPECT_EQ(Handle_PrependData(text.h, "ab", 2), kLibNoErr);
    EXPECT_EQ(Handle_AppendData(text.h, "ef", 2), kLibNoErr);
    EXPECT_EQ(contents(text.h), "abcdef");
    TextHandle other("XY");
    EXPECT_EQ(Handle_PrependHandle(text.h, other.h), kLibNoErr);
    EXPECT_EQ(Handle_AppendHandle(text.h, other.h), kLibNoErr);
    EXPECT_EQ(contents(text.h), "XYabcdefXY");
    EXPECT_EQ(Handle_ReplaceWithHandle(text.h, 2, 6, other.h), kLibNoErr);
    EXPECT_EQ(contents(text.h), "XYXYXY");
    EXPECT_EQ(Handle_SetFromHandle(text.h, other.h), kLibNoErr);
    EXPECT_EQ(contents(text.h), "XY");
    EXPECT_EQ(Handle_SetData(text.h, nullptr, 0), kLibNoErr);
    EXPECT_EQ(Handle_GetSize(text.h), 0);
}

TEST(HandleEdit, AppendingHandleToItselfDoublesIt) {
    TextHandle text("abc");
    EXPECT_EQ(Handle_AppendHandle(text.h, text.h), kLibNoErr);
    EXPECT_EQ(contents(text.h), "abcabc");
    EXPECT_EQ(Handle_PrependHandle(text.h, text.h), kLibNoErr);
    EXPECT_EQ(contents(text.h), "abcabcabcabc");
}

TEST(HandleEdit, FailedGrowKeepsContentsAndMasterPointer) {
    TextHandle text("abc");
    Handle master = text.h;
    Carbon::MemoryTesting::FailAllocationAfter(0);
    EXPECT_EQ(Handle_AppendData(text.h, "defg", 4), kLibErrNoMemory);
    Carbon::MemoryTesting::FailAllocationAfter(-1);
    EXPECT_EQ(text.h, master);
    EXPECT_EQ(contents(text.h), "abc");
}

TEST(HandleEdit, UnlockedResizeMovesDataButNotMasterPointer) {
    TextHandle text("abc");
    char* before = *text.h;
    ASSERT_EQ(Handle_SetSize(text.h, 4096), kLibNoErr);
    EXPECT_NE(*text.h, before);
    EXPECT_EQ(std::string(*text.h, 3), "abc");
}

TEST(HandleCopy, DuplicateAndFromDataCopyTheBytes) {
    TextHandle text("hello");
    Handle copy = Handle_Duplicate(text.h);
    ASSERT_NE(copy, nullptr);
    (*text.h)[0] = 'j';
    EXPECT_EQ(contents(copy), "hello");
    Handle_Dispose(copy);
    Handle cleared = Handle_NewClear(8);
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(contents(cleared), std::string(8, '\0'));
    Handle_Dispose(cleared);
    EXPECT_EQ(Handle_New(-1), nullptr);
}

Handle gClaimed = nullptr;
bool claimOne(Handle h) {
    return h == gClaimed;
}

TEST(HandleDispose, HookKeepsClaimedHandleAlive) {
    Handle claimed = Handle_FromData("keep", 4);
    gClaimed = claimed;
    Handle_SetDisposeHook(claimOne);
    Handle_Dispose(claimed);
    EXPECT_EQ(contents(claimed), "keep");
    EXPECT_EQ(Handle_GetDisposeHook(), &claimOne);
    Handle_SetDisposeHook(nullptr);
    Handle_Dispose(claimed);
    gClaimed = nullptr;
}

struct MastersCase {
    std::uint32_t count;
    std::uint32_t calls;
};

class MoreMasters : public ::testing::TestWithParam<MastersCase> {};

TEST_P(MoreMasters, CallsPlatformCountOver64PlusOneTimes) {
    std::uint32_t before = Carbon::MemoryTesting::MoreMastersCalls();
    EXPECT_EQ(Mem_MoreMasters(GetParam().count), kLibNoErr);
    EXPECT_EQ(Carbon::MemoryTesting::MoreMastersCalls() - before, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Counts, MoreMasters,
                         ::testing::Values(MastersCase{0, 5}, MastersCase{63, 1},
                                           MastersCase{64, 2}, MastersCase{1000, 16}));

TEST(RawMemory, CopyHandlesOverlapAndZeroCount) {
    char text[] = "abcdef";
    Mem_Copy(text + 1, text, 4);
    EXPECT_STREQ(text, "aabcdf");
    Mem_Copy(nullptr, nullptr, 0);
    Mem_Fill(text, 'z', 2);
    Mem_Zero(text + 5, 1);
    EXPECT_STREQ(text, "zzbcd");
    Ptr p = Ptr_NewClear(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Ptr_GetSize(p), 10);
    Ptr_Dispose(p);
}

} // namespace
