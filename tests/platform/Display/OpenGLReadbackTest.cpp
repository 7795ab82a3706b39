#include "Display/OpenGLReadback.h"

#include "FakeDisplayFixture.h"

#include <vector>

namespace {

using ScreenServer::FakeMonitor;
using ScreenServer::ScreenRect;

class OpenGLReadbackTest : public FakeDisplayTest {
protected:
    void SetUp() override {
        FakeDisplayTest::SetUp();
        fake->setMonitors({FakeMonitor{"plain", 0, 0, 64, 32, 32, false},
                           FakeMonitor{"accelerated", 64, 0, 16, 8, 32, true}});
        plain = fake->displayID("plain");
        accelerated = fake->displayID("accelerated");
    }
    void TearDown() override {
        CGLSetCurrentContext(nullptr);
        if (context)
            CGLDestroyContext(context);
        FakeDisplayTest::TearDown();
    }

    CGLPixelFormatObj choose(CGDirectDisplayID display) {
        const CGLPixelFormatAttribute attributes[] = {
            kCGLPFAFullScreen, kCGLPFADisplayMask,
            CGLPixelFormatAttribute(CGDisplayIDToOpenGLDisplayMask(display)), kCGLPFAAccelerated,
            0};
        CGLPixelFormatObj pix = nullptr;
        GLint count = -1;
        EXPECT_EQ(CGLChoosePixelFormat(attributes, &pix, &count), kCGLNoError);
        EXPECT_EQ(count, pix ? 1 : 0);
        return pix;
    }

    void makeCurrent(CGDirectDisplayID display) {
        CGLPixelFormatObj pix = choose(display);
        ASSERT_NE(pix, nullptr);
        ASSERT_EQ(CGLCreateContext(pix, nullptr, &context), kCGLNoError);
        CGLDestroyPixelFormat(pix);
        ASSERT_EQ(CGLSetCurrentContext(context), kCGLNoError);
        ASSERT_EQ(CGLSetFullScreen(context), kCGLNoError);
    }

    CGDirectDisplayID plain = 0, accelerated = 0;
    CGLContextObj context = nullptr;
};

TEST_F(OpenGLReadbackTest, OnlyAcceleratedDisplaysGetAFormat) {
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(plain), 1u);
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(accelerated), 2u);
    EXPECT_EQ(choose(plain), nullptr);
    CGLPixelFormatObj pix = choose(accelerated);
    EXPECT_NE(pix, nullptr);
    CGLDestroyPixelFormat(pix);
    CGLContextObj none = nullptr;
    EXPECT_EQ(CGLCreateContext(nullptr, nullptr, &none), kCGLBadPixelFormat);
    EXPECT_EQ(none, nullptr);
}

TEST_F(OpenGLReadbackTest, RowsComeBottomUpAsOpaque32BitPixels) {
    makeCurrent(accelerated);
    fake->fill(ScreenRect{64, 0, 16, 4}, 0x0000FF); // top half blue
    fake->fill(ScreenRect{64, 4, 16, 4}, 0xFF0000); // bottom half red
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 16);
    std::vector<std::uint32_t> out(16 * 8, 0);
    glReadPixels(0, 0, 16, 8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_EQ(out[0], 0xFFFF0000u);           // first row read is the display's bottom row
    EXPECT_EQ(out[16 * 7 + 15], 0xFF0000FFu); // last row read is its top row
}

TEST_F(OpenGLReadbackTest, SixteenBitReadOfAPartWithRowLength) {
    makeCurrent(accelerated);
    fake->fill(ScreenRect{64, 0, 16, 8}, 0x00FF00);
    fake->fill(ScreenRect{66, 6, 1, 1}, 0xFFFFFF); // pixel (2, 6) from the top: (2, 1) from below
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 5);
    std::vector<std::uint16_t> out(6 * 2, 0xABCD);
    glReadPixels(1, 0, 3, 2, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, out.data());
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    // Rows of 5 pixels (10 bytes) padded to 12 bytes: six 16-bit slots per row.
    EXPECT_EQ(out[0], 0x83E0);     // green, opaque
    EXPECT_EQ(out[6 + 1], 0xFFFF); // the white pixel
    EXPECT_EQ(out[3], 0xABCD);     // beyond the three pixels asked for: untouched
}

TEST_F(OpenGLReadbackTest, BadCallsSetAnError) {
    std::uint32_t pixel = 0;
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel); // no context
    makeCurrent(accelerated);
    glReadPixels(0, 0, 1, 1, 0x1908 /* RGBA */, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
    EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
    glPixelStorei(GL_PACK_ALIGNMENT, 3);
    EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
    glReadPixels(0, 0, -1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
    EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

} // namespace
