// Screen capture on the fake display: frames spooled into a store file, detached, reopened
// and played back pixel for pixel; the records and trailer the file holds; damaged files.
#include "VideoCaptureFixture.h"

#include "libAVCapture/AVCaptureCursor.h"
#include "libAVCapture/AVCaptureRecords.h"

#include "Display/Cursor.h"

#include "Display/PixelFormats.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sched.h>
#include <string>

namespace {

using Bytes = std::vector<UInt8>;
using ScreenServer::FakeMonitor;
using ScreenServer::ScreenRect;

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Offsets of every record of a type in a spool, found by walking nothing but the markers.
std::vector<std::size_t> FindRecords(const Bytes& file, const char* type) {
    std::vector<std::size_t> at;
    const std::string needle = std::string("----") + type;
    for (std::size_t i = 0; i + needle.size() <= file.size(); ++i)
        if (std::memcmp(file.data() + i, needle.data(), needle.size()) == 0)
            at.push_back(i);
    return at;
}

UInt32 RGBOf(UInt32 raw, UInt32 bitsPerPixel) {
    if (bitsPerPixel == 8)
        return ScreenServer::PaletteColor(UInt8(raw));
    if (bitsPerPixel == 16)
        return ScreenServer::RGBFrom555(UInt16(raw));
    return raw & 0xFFFFFF;
}

class FakeScreenCapture : public VideoCaptureFixture {
protected:
    void SetUp() override {
        VideoCaptureFixture::SetUp();
        setenv("SONAREL_DISPLAY_BACKEND", "fake", 1);
        ScreenServer::ResetBackend();
        fake = ScreenServer::CurrentFakeDisplay();
        ASSERT_NE(fake, nullptr);
    }

    // The screen's pixels over the bounds, as playback should show them.
    std::vector<UInt32> Screen(const Rect& bounds) {
        std::vector<UInt32> out;
        const auto ids = fake->monitors();
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x) {
                UInt32 rgb = 0;
                for (const auto& m : ids)
                    if (x >= m.bounds.x && x < m.bounds.x + m.bounds.width && y >= m.bounds.y &&
                        y < m.bounds.y + m.bounds.height)
                        rgb = RGBOf(fake->screenPixel(m.id, x, y), m.bitsPerPixel);
                out.push_back(rgb);
            }
        return out;
    }

    ScreenServer::FakeDisplay* fake = nullptr;
};

struct RoundTripCase {
    std::string name;
    std::vector<FakeMonitor> monitors;
    Rect bounds;
    UInt32 flags;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class SpoolRoundTrip : public FakeScreenCapture,
                       public ::testing::WithParamInterface<RoundTripCase> {};

// Colours that every pixel format keeps exactly (8-bit palette entries, 5-bit channels).
constexpr UInt32 kPaint[] = {0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF, 0x000000};

TEST_P(SpoolRoundTrip, EveryFramePlaysBackAsCaptured) {
    const RoundTripCase& c = GetParam();
    fake->setMonitors(c.monitors);
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, spool().c_str(), nullptr, nullptr, nullptr,
                                              8.0f, c.bounds, c.flags),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    std::vector<std::vector<UInt32>> expected;
    const ScreenRect areas[] = {
        {0, 0, 4000, 4000}, {13, 9, 50, 30}, {0, 0, 0, 0}, {101, 47, 43, 41}, {300, 0, 40, 200}};
    for (std::size_t k = 0; k < std::size(areas); ++k) {
        if (areas[k].width > 0)
            fake->fill(areas[k], kPaint[k]);
        Frame(0.125);
        expected.push_back(Screen(c.bounds));
    }
    Clock() += 0.125;
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    AVCaptureInfo info{};
    capture->GetInfo(&info);
    EXPECT_EQ(info.videoFrames, std::size(areas));
    EXPECT_EQ(info.videoDuration, std::size(areas) * 125000u);
    ASSERT_EQ(capture->Detach(), kLibNoErr);
    delete capture;
    capture = nullptr;
    // Displays drawn through graphics acceleration are read back, rows bottom to top.
    const Bytes file = ReadFile(spool());
    const auto du = FindRecords(file, "du");
    ASSERT_EQ(du.size(), c.monitors.size());
    for (std::size_t i = 0; i < du.size(); ++i)
        EXPECT_EQ(file[du[i] + 0x26], c.monitors[i].openGL ? 1 : 0) << "display " << i;

    std::vector<PlayedFrame> frames;
    ASSERT_EQ(PlayFile(&frames), kLibNoErr);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].duration, 125000u) << "frame " << k;
        EXPECT_TRUE(frames[k].pixels == expected[k]) << "frame " << k << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SpoolRoundTrip,
    ::testing::Values(
        RoundTripCase{"WholeFrames32", {{"a", 0, 0, 320, 200, 32}}, {0, 0, 200, 320}, 0x20},
        RoundTripCase{"ChangedRects32", {{"a", 0, 0, 320, 200, 32}}, {0, 0, 200, 320}, 0x24},
        RoundTripCase{"OddArea16", {{"a", 0, 0, 320, 200, 16}}, {3, 5, 171, 318}, 0x20},
        RoundTripCase{"ChangedRects8", {{"a", 0, 0, 320, 200, 8}}, {7, 3, 190, 301}, 0x24},
        RoundTripCase{"ReadBack32", {{"a", 0, 0, 320, 200, 32, true}}, {1, 9, 199, 317}, 0x24},
        RoundTripCase{"TwoDisplays",
                      {{"a", 0, 0, 200, 120, 32}, {"b", 200, 0, 160, 200, 16}},
                      {0, 0, 200, 360},
                      0x20},
        RoundTripCase{"TwoDisplaysChanged",
                      {{"a", 0, 0, 200, 120, 32}, {"b", 200, 0, 160, 200, 32}},
                      {5, 3, 200, 357},
                      0x24}),
    [](const auto& info) { return info.param.name; });

// Changes in the middle of a capture: the displays are laid out again and playback follows.
struct MidCaptureChange {
    std::string name;
    UInt32 flags;
    // Applied between the second and third frame; answers the bounds captured from then on.
    std::function<Rect(ScreenServer::FakeDisplay*, AVCapture*, const Rect&)> apply;
};

void PrintTo(const MidCaptureChange& c, std::ostream* os) {
    *os << c.name;
}

class MidCapture : public FakeScreenCapture,
                   public ::testing::WithParamInterface<MidCaptureChange> {};

TEST_P(MidCapture, PlaybackFollowsTheChange) {
    fake->setMonitors({{"a", 0, 0, 320, 200, 32}});
    Rect bounds{10, 20, 110, 220};
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, spool().c_str(), nullptr, nullptr, nullptr,
                                              8.0f, bounds, GetParam().flags),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    std::vector<std::vector<UInt32>> expected;
    const ScreenRect areas[] = {
        {0, 0, 320, 200}, {30, 20, 40, 40}, {60, 50, 100, 30}, {0, 0, 50, 200}};
    for (std::size_t k = 0; k < std::size(areas); ++k) {
        if (k == 2)
            bounds = GetParam().apply(fake, capture, bounds);
        fake->fill(areas[k], kPaint[k]);
        Frame(0.125);
        expected.push_back(Screen(bounds));
    }
    Clock() += 0.125;
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    ASSERT_EQ(capture->Detach(), kLibNoErr);
    delete capture;
    capture = nullptr;
    std::vector<PlayedFrame> frames;
    ASSERT_EQ(PlayFile(&frames), kLibNoErr);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t k = 0; k < frames.size(); ++k)
        EXPECT_TRUE(frames[k].pixels == expected[k]) << "frame " << k << " differs";
}

Rect MoveArea(ScreenServer::FakeDisplay*, AVCapture* capture, const Rect& bounds) {
    Rect moved = bounds;
    OffsetRect(&moved, 37, 13);
    EXPECT_EQ(capture->UpdateBounds(moved), kLibNoErr);
    return moved;
}

Rect ChangeDepth(ScreenServer::FakeDisplay* fake, AVCapture*, const Rect& bounds) {
    fake->setMonitors({{"a", 0, 0, 320, 200, 16}});
    return bounds;
}

Rect MoveDisplay(ScreenServer::FakeDisplay* fake, AVCapture*, const Rect& bounds) {
    fake->setMonitors({{"a", 16, 8, 300, 190, 32}});
    return bounds;
}

INSTANTIATE_TEST_SUITE_P(Changes, MidCapture,
                         ::testing::Values(MidCaptureChange{"AreaMoves", 0x21, MoveArea},
                                           MidCaptureChange{"AreaMovesChanged", 0x25, MoveArea},
                                           MidCaptureChange{"DepthChanges", 0x21, ChangeDepth},
                                           MidCaptureChange{"DepthChangesChanged", 0x25,
                                                            ChangeDepth},
                                           MidCaptureChange{"DisplayMoves", 0x25, MoveDisplay}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FakeScreenCapture, FrameBufferSizeFollowsTheBounds) {
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, nullptr, nullptr, nullptr, nullptr, 10,
                                              Rect{0, 0, 480, 640}, 0x21),
              kLibNoErr);
    EXPECT_EQ(capture->VideoBufferSize(), 480u * 2592u);
}

TEST_F(FakeScreenCapture, ALateFrameRestartsTheScheduleAndASlightlyLateOneKeepsIt) {
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, nullptr, nullptr, nullptr, nullptr, 10,
                                              Rect{0, 0, 64, 64}, 0x21),
              kLibNoErr);
    const double start = Clock();
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    EXPECT_DOUBLE_EQ(capture->FrameTimer()->fireDate, start) << "the first frame is due at once";
    Frame(0);
    EXPECT_DOUBLE_EQ(capture->FrameTimer()->fireDate, start + 0.1);
    Frame(0.16); // 60 ms late: a new schedule from now
    EXPECT_NEAR(capture->FrameTimer()->fireDate, start + 0.26, 1e-9);
    Frame(0.14); // 40 ms late: the planned schedule stays
    EXPECT_NEAR(capture->FrameTimer()->fireDate, start + 0.36, 1e-9);
    ASSERT_EQ(capture->Pause(), kLibNoErr);
    EXPECT_EQ(capture->FrameTimer(), nullptr);
}

// The policy of the calling thread, without the flag that threads it makes start normal.
int CallerPolicy() {
    return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
}

TEST_F(FakeScreenCapture, TheOwnersThreadNeverRunsUnderAnUnboundedRealTimePolicy) {
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, nullptr, nullptr, nullptr, nullptr, 10,
                                              Rect{0, 0, 64, 64}, 0x21),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    EXPECT_THAT(CallerPolicy(), ::testing::AnyOf(SCHED_DEADLINE, SCHED_OTHER))
        << "while waiting for the first frame";
    Frame(0);
    Frame(0.1);
    EXPECT_THAT(CallerPolicy(), ::testing::AnyOf(SCHED_DEADLINE, SCHED_OTHER)) << "between frames";
    ASSERT_EQ(capture->Pause(), kLibNoErr);
    EXPECT_EQ(CallerPolicy(), SCHED_OTHER);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    EXPECT_EQ(CallerPolicy(), SCHED_OTHER);
}

TEST_F(FakeScreenCapture, CursorImageIsRecordedSquareAndDrawnIntoPlayedFrames) {
    ScreenServer::CursorImage cursor;
    cursor.width = 16;
    cursor.height = 32;
    cursor.hotX = 1;
    cursor.hotY = 2;
    cursor.pixels.assign(16 * 32, 0xFF00FF00); // opaque green
    fake->setCursorImage(cursor);
    fake->moveCursor(40, 30);
    const Rect bounds{0, 0, 100, 128};
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, spool().c_str(), nullptr, nullptr, nullptr,
                                              8, bounds, 0x1),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    Frame(0.125);
    StopAndDetach();

    const Bytes file = ReadFile(spool());
    const auto cd = FindRecords(file, "cd");
    ASSERT_EQ(cd.size(), 1u);
    const UInt8* r = file.data() + cd[0];
    EXPECT_EQ(GetBE32(r + 0x10), 16u * 32u * 4u) << "the whole image is kept";
    EXPECT_EQ(GetBE32(r + 0x14), 64u);
    const Rect rect = GetRect(r + 0x18);
    EXPECT_EQ(rect.top, 28);
    EXPECT_EQ(rect.left, 39);
    EXPECT_EQ(rect.bottom, 28 + 16) << "16 x 32 is taken as 16 x 16";
    EXPECT_EQ(rect.right, 39 + 16);
    EXPECT_EQ(GetBE16(r + 0x20), 2);
    EXPECT_EQ(GetBE16(r + 0x22), 1);
    EXPECT_EQ(GetBE32(r + 0x24), 32u);

    std::vector<PlayedFrame> frames;
    ASSERT_EQ(PlayFile(&frames), kLibNoErr);
    ASSERT_EQ(frames.size(), 1u);
    const auto at = [&](int x, int y) { return frames[0].pixels[std::size_t(y) * 128 + x]; };
    EXPECT_EQ(at(39, 28), 0x00FF00u) << "the cursor's top left at location - hot spot";
    EXPECT_EQ(at(54, 43), 0x00FF00u);
    EXPECT_EQ(at(55, 43), 0u);
    EXPECT_EQ(at(39, 44), 0u) << "only the square part is drawn";
}

void SetCursor(ScreenServer::FakeDisplay* fake, std::uint32_t side, std::uint32_t pixel) {
    ScreenServer::CursorImage image;
    image.width = side;
    image.height = side;
    image.pixels.assign(std::size_t(side) * side, pixel);
    fake->setCursorImage(image);
}

// Without the private functions the display server answers, and the fallbacks only where it
// cannot say.
TEST_F(FakeScreenCapture, CursorVisibilityFollowsTheCursorsImageAndHiding) {
    SetCursor(fake, 8, 0xFF000000);
    EXPECT_TRUE(CursorIsVisible());
    SetCursor(fake, 8, 0); // transparent pixels only
    EXPECT_FALSE(CursorIsVisible());
    SetCursor(fake, 8, 0xFF000000);
    ASSERT_EQ(CGDisplayHideCursor(CGMainDisplayID()), kCGErrorSuccess);
    EXPECT_FALSE(CursorIsVisible());
    ASSERT_EQ(CGDisplayShowCursor(CGMainDisplayID()), kCGErrorSuccess);
    EXPECT_TRUE(CursorIsVisible());
    SetCursor(fake, 0, 0); // no image to be had: the fallback
    EXPECT_TRUE(CursorIsVisible());
}

TEST_F(FakeScreenCapture, CursorDrawnInTheFrameBufferIsWhatTheServerSays) {
    EXPECT_FALSE(CursorIsDrawnInFramebuffer());
    fake->setCursorInFrameBuffer(true);
    EXPECT_TRUE(CursorIsDrawnInFramebuffer());
    fake->setCursorInFrameBuffer(std::nullopt); // the scoreboard test, absent here
    EXPECT_FALSE(CursorIsDrawnInFramebuffer());
}

TEST_F(FakeScreenCapture, ACursorRecordIsDrawnOnlyAsFarAsItsImageGoes) {
    SetCursor(fake, 256, 0xFF00FF00);
    fake->moveCursor(40, 30);
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, spool().c_str(), nullptr, nullptr, nullptr,
                                              8, Rect{0, 0, 256, 256}, 0x1),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    Frame(0.125);
    StopAndDetach();

    // A crafted record: the widest rectangle there is over an image without a row length.
    Bytes file = ReadFile(spool());
    const auto cd = FindRecords(file, "cd");
    ASSERT_EQ(cd.size(), 1u);
    PutBE32(file.data() + cd[0] + 0x14, 0);
    PutRect(file.data() + cd[0] + 0x18, Rect{-32768, -32768, 32767, 32767});
    WriteFile(spool(), file);
    std::vector<PlayedFrame> frames;
    ASSERT_EQ(PlayFile(&frames), kLibNoErr);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pixels[30 * 256 + 40], 0u) << "an image without rows draws nothing";
}

TEST_F(FakeScreenCapture, DetachIsRefusedUntilStoppedAndOnlyOnce) {
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, spool().c_str(), nullptr, nullptr, nullptr,
                                              8, Rect{0, 0, 32, 32}, 0x21),
              kLibNoErr);
    const auto before = ReadFile(spool()).size();
    EXPECT_EQ(capture->Detach(), kAVCaptureErrWrongState);
    EXPECT_EQ(ReadFile(spool()).size(), before);
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    EXPECT_EQ(capture->Detach(), kLibNoErr);
    EXPECT_EQ(capture->Detach(), kAVCaptureErrWrongState);
    delete capture;
    capture = nullptr;
    EXPECT_TRUE(std::filesystem::exists(spool())) << "a detached file stays";

    AVCapture* anonymous = nullptr;
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&anonymous, nullptr, nullptr, nullptr, nullptr, 8,
                                              Rect{0, 0, 32, 32}, 0x21),
              kLibNoErr);
    anonymous->Stop();
    EXPECT_EQ(anonymous->Detach(), kAVCaptureErrWrongState);
    delete anonymous;
}

TEST_F(FakeScreenCapture, GrabScreenGivesThePictureOfTheArea) {
    fake->fill({0, 0, 1280, 800}, 0x0000FF);
    fake->fill({10, 20, 5, 5}, 0xFF0000);
    for (short depth : {8, 16, 32, 12}) {
        GWorldPtr picture = AVCapture::GrabScreen(Rect{18, 8, 30, 20}, depth);
        ASSERT_NE(picture, nullptr);
        PixMapHandle pm = GetGWorldPixMap(picture);
        EXPECT_EQ(GetPixDepth(pm), depth == 12 ? 32 : depth);
        GWorldPtr rgb = nullptr;
        const Rect r{18, 8, 30, 20};
        ASSERT_EQ(NewGWorld(&rgb, 32, &r, nullptr, nullptr, 0), noErr);
        CopyBits(GetPortBitMapForCopyBits(picture), GetPortBitMapForCopyBits(rgb), &r, &r, srcCopy,
                 nullptr);
        const auto pixel = [&](int x, int y) {
            PixMapHandle p = GetGWorldPixMap(rgb);
            return reinterpret_cast<const UInt32*>(GetPixBaseAddr(p) +
                                                   (y - 18) * GetPixRowBytes(p))[x - 8] &
                   0xFFFFFF;
        };
        EXPECT_EQ(pixel(8, 18), 0x0000FFu) << depth;
        EXPECT_EQ(pixel(10, 20), 0xFF0000u) << depth;
        EXPECT_EQ(pixel(14, 24), 0xFF0000u) << depth;
        EXPECT_EQ(pixel(15, 25), 0x0000FFu) << depth;
        DisposeGWorld(rgb);
        DisposeGWorld(picture);
    }
}

// A good detached file, then damaged copies of it.
class DamagedStore : public FakeScreenCapture {
protected:
    Bytes MakeGoodFile() {
        EXPECT_EQ(AVCapture::CreateVideoWithStore(&capture, spool().c_str(), nullptr, nullptr,
                                                  nullptr, 8, Rect{0, 0, 40, 64}, 0x5),
                  kLibNoErr);
        CFDataRef user = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("hello"), 5);
        capture->SetUserData(user);
        CFRelease(user);
        capture->Resume();
        fake->fill({0, 0, 30, 30}, 0xFF0000);
        Frame(0.125);
        fake->fill({5, 5, 30, 30}, 0x00FF00);
        Frame(0.125);
        Clock() += 0.125;
        capture->Stop();
        EXPECT_EQ(capture->Detach(), kLibNoErr);
        delete capture;
        capture = nullptr;
        return ReadFile(spool());
    }
};

TEST_F(DamagedStore, TheTrailerDescribesTheCapture) {
    const Bytes file = MakeGoodFile();
    ASSERT_GE(file.size(), 16u + kTrailerBytes);
    const UInt8* t = file.data() + file.size() - kTrailerBytes;
    EXPECT_EQ(Bytes(t - 16, t), Bytes({'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const AVCaptureTrailer trailer = GetTrailer(t);
    EXPECT_EQ(trailer.magic, kTrailerMagic);
    EXPECT_EQ(trailer.userDataLength, 5u);
    EXPECT_EQ(trailer.displayCount, 1);
    EXPECT_TRUE(trailer.changedRects);
    EXPECT_EQ(trailer.info.videoFrames, 2u);
    EXPECT_EQ(trailer.info.videoDuration, 250000u);
    EXPECT_EQ(trailer.info.videoDepth, 4u);
    EXPECT_GT(trailer.info.videoTotalOrigBytes, 40u * 64 * 4) << "the first frame codes it all";
    EXPECT_GT(trailer.info.videoTotalCompBytes, 0u);
    const Bytes records(file.begin(), file.end() - 16 - kTrailerBytes);
    EXPECT_EQ(Bytes(records.end() - 16, records.end()),
              Bytes({'-', '-', '-', '-', 'd', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    AVCapture* reopened = nullptr;
    ASSERT_EQ(AVCapture::CreateFromFile(&reopened, spool().c_str()), kLibNoErr);
    CFDataRef user = reopened->CopyUserData();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(CFDataGetLength(user), 5);
    CFRelease(user);
    delete reopened;
}

struct Damage {
    std::string name;
    std::function<void(Bytes&)> apply;
    OSStatus open;     // from CreateFromFile
    OSStatus playback; // when it opens
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedStores : public DamagedStore, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStores, AreRefusedWithAStatus) {
    Bytes file = MakeGoodFile();
    GetParam().apply(file);
    WriteFile(spool(), file);
    AVCapture* reopened = nullptr;
    const OSStatus open = AVCapture::CreateFromFile(&reopened, spool().c_str());
    EXPECT_EQ(open, GetParam().open);
    if (open != kLibNoErr) {
        EXPECT_EQ(reopened, nullptr);
        return;
    }
    std::vector<PlayedFrame> frames;
    EXPECT_EQ(reopened->Playback(nullptr, nullptr, KeepFrame, &frames), GetParam().playback);
    delete reopened;
}

UInt8* Trailer(Bytes& f) {
    return f.data() + f.size() - kTrailerBytes;
}

// The records of the good file end before the 16 bytes of user data and the trailer.
std::size_t RecordsEnd(const Bytes& f) {
    return f.size() - 16 - kTrailerBytes;
}

void AtRecord(Bytes& f, const char* type, std::size_t offset, UInt8 value) {
    const auto at = FindRecords(f, type);
    ASSERT_FALSE(at.empty()) << type;
    f[at[0] + offset] = value;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedStores,
    ::testing::Values(
        Damage{"Untouched", [](Bytes&) {}, kLibNoErr, kLibNoErr},
        Damage{"BadMagic", [](Bytes& f) { Trailer(f)[0x6f] = 'x'; }, kAVCaptureErrBadFileHeader, 0},
        Damage{"OtherVersion", [](Bytes& f) { Trailer(f)[0x69] = 2; }, kAVCaptureErrBadData, 0},
        Damage{"NoVideo", [](Bytes& f) { Trailer(f)[0x23] = 0; }, kAVCaptureErrBadData, 0},
        Damage{"NoDisplays", [](Bytes& f) { PutBE16(Trailer(f) + 0x64, 0); }, kAVCaptureErrBadData,
               0},
        Damage{"ThousandsOfDisplays", [](Bytes& f) { PutBE16(Trailer(f) + 0x64, 60000); },
               kAVCaptureErrBadData, 0},
        Damage{"EmptyBounds", [](Bytes& f) { PutBE16(Trailer(f) + 0x28, 0); }, kAVCaptureErrBadData,
               0},
        Damage{"HugeUserData", [](Bytes& f) { PutBE32(Trailer(f) + 0x60, 0xFFFFFFF0u); },
               kAVCaptureErrPastEndOfFile, 0},
        Damage{"ShorterThanATrailer", [](Bytes& f) { f.resize(50); }, kAVCaptureErrPastEndOfFile,
               0},
        Damage{"NoEndRecord",
               [](Bytes& f) { f.erase(f.begin() + RecordsEnd(f) - 16, f.begin() + RecordsEnd(f)); },
               kLibNoErr, kAVCaptureErrStoreData},
        Damage{"BrokenMarker", [](Bytes& f) { AtRecord(f, "bf", 0, 'x'); }, kLibNoErr,
               kAVCaptureErrStoreData},
        Damage{"UnknownRecordType", [](Bytes& f) { AtRecord(f, "fd", 5, 'Q'); }, kLibNoErr,
               kAVCaptureErrStoreData},
        Damage{"DisplayIndexOutOfRange", [](Bytes& f) { AtRecord(f, "df", 7, 9); }, kLibNoErr,
               kAVCaptureErrStoreData},
        Damage{"BadPixelSize", [](Bytes& f) { AtRecord(f, "du", 0x25, 3); }, kLibNoErr,
               kAVCaptureErrStoreData},
        Damage{"AreaLargerThanTheFrameBuffers",
               [](Bytes& f) {
                   const auto at = FindRecords(f, "du");
                   PutRect(f.data() + at[0] + 0x10, Rect{0, 0, 30000, 30000});
                   PutRect(f.data() + at[0] + 0x18, Rect{0, 0, 30000, 30000});
               },
               kLibNoErr, kAVCaptureErrStoreData},
        Damage{"RectangleOutsideTheArea",
               [](Bytes& f) {
                   const auto at = FindRecords(f, "df");
                   PutRect(f.data() + at[0] + 0x20, Rect{0, 0, 900, 900});
               },
               kLibNoErr, kAVCaptureErrStoreData},
        Damage{"MillionsOfRectangles",
               [](Bytes& f) { PutBE32(f.data() + FindRecords(f, "df")[0] + 0x10, 0x10000000); },
               kLibNoErr, kAVCaptureErrStoreData},
        Damage{"HugeCursorImage",
               [](Bytes& f) { PutBE32(f.data() + FindRecords(f, "cd").at(0) + 0x10, 0xFFFFFF00u); },
               kLibNoErr, kAVCaptureErrStoreData},
        Damage{"BoundsOfAnotherSize",
               [](Bytes& f) {
                   PutRect(f.data() + FindRecords(f, "bU")[0] + 0x10, Rect{0, 0, 4000, 4000});
               },
               kLibNoErr, kAVCaptureErrStoreData},
        Damage{"CodedFrameCutShort",
               [](Bytes& f) {
                   const auto at = FindRecords(f, "df");
                   f.resize(at[0] + 64);
                   Bytes tail(16 + kTrailerBytes);
                   AVCaptureTrailer t{};
                   t.info.videoPresent = 1;
                   t.info.videoBounds = {0, 0, 40, 64};
                   t.info.videoTargetFPS = 8;
                   t.displayCount = 1;
                   t.changedRects = true;
                   t.version = kTrailerVersion;
                   t.magic = kTrailerMagic;
                   PutTrailer(tail.data() + 16, t);
                   f.insert(f.end(), tail.begin() + 16, tail.end());
               },
               kLibNoErr, kAVCaptureErrStoreData}),
    [](const auto& info) { return info.param.name; });

} // namespace
