// Memory streams: shared by holders, positions beyond the end, growth by writing.
#include "FilesTestSupport.h"

namespace {

class MemStreamTest : public FilesTest {};

TEST_F(MemStreamTest, OneStreamPerHandleWithAHolderPerOpen) {
    Handle h = HandleOf("abc");
    ByteStream* first = nullptr;
    ByteStream* second = nullptr;
    ASSERT_EQ(MemStream_Open(h, false, &first), noErr);
    ASSERT_EQ(MemStream_Open(h, true, &second), noErr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->holders, 2);
    ASSERT_EQ(ByteStream_Close(first), noErr);
    EXPECT_TRUE(MemStream_IsOpen(h));
    ASSERT_EQ(ByteStream_Close(second), noErr);
    EXPECT_FALSE(MemStream_IsOpen(h));
    Handle_Dispose(h);
}

TEST_F(MemStreamTest, PositionBeyondTheEndReadsNothingAndWritingFillsTheGap) {
    Handle h = HandleOf("abc");
    ByteStream* s = nullptr;
    ASSERT_EQ(MemStream_Open(h, false, &s), noErr);
    ASSERT_EQ(ByteStream_SetPos(s, 5), noErr);
    char byte;
    EXPECT_EQ(ByteStream_Read(s, 1, &byte), kFileErrEOF);
    EXPECT_EQ(ByteStream_SetPos(s, 1), kFileErrEOF); // refused while the position is past the end
    ASSERT_EQ(ByteStream_Write(s, 2, "XY"), noErr);  // a read-only memory stream still writes
    EXPECT_EQ(Handle_GetSize(h), 7);
    EXPECT_EQ(std::string(*h + 5, 2), "XY");
    ASSERT_EQ(ByteStream_SetPos(s, 0), noErr);
    s->position = 0xFFFFFFFFu;
    EXPECT_EQ(ByteStream_Read(s, 2, &byte), kFileErrEOF); // no 32-bit wrap
    EXPECT_EQ(ByteStream_Write(s, 2, "zz"), kFileErrEOF);
    EXPECT_EQ(Handle_GetSize(h), 7);
    ASSERT_EQ(ByteStream_SetSize(s, 2), noErr);
    EXPECT_EQ(s->position, 2u);
    ByteStream_Close(s);
    Handle_Dispose(h);
}

} // namespace
