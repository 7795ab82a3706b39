#include "IOKit/IOKitLib.h"
#include "IOKit/IOKitServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A user client that answers selector 7 with its inputs summed and records its close.
class SumClient : public IOKitUserClient {
public:
    explicit SumClient(bool* closed) : closed_(closed) {}
    IOReturn setProperties(CFTypeRef properties) override {
        return CFGetTypeID(properties) == CFDictionaryGetTypeID() ? kIOReturnSuccess
                                                                  : kIOReturnBadArgument;
    }
    IOReturn callScalarMethod(std::uint32_t selector, const std::uint64_t* input,
                              std::uint32_t inputCnt, std::uint64_t* output,
                              std::uint32_t* outputCnt) override {
        if (selector != 7 || *outputCnt < 1) {
            return kIOReturnUnsupported;
        }
        output[0] = 0;
        for (std::uint32_t i = 0; i < inputCnt; ++i) {
            output[0] += input[i];
        }
        *outputCnt = 1;
        return kIOReturnSuccess;
    }
    void close() override { *closed_ = true; }

private:
    bool* closed_;
};

class FakeService : public IOKitService {
public:
    FakeService(int vendor, bool* closed) : vendor_(vendor), closed_(closed) {}
    IOReturn newUserClient(std::uint32_t type, std::shared_ptr<IOKitUserClient>* client) override {
        if (type != 0) {
            return kIOReturnBadArgument;
        }
        *client = std::make_shared<SumClient>(closed_);
        return kIOReturnSuccess;
    }
    CFDictionaryRef copyProperties() override {
        CFMutableDictionaryRef d =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &vendor_);
        CFDictionarySetValue(d, CFSTR("VendorID"), n);
        CFRelease(n);
        return d;
    }

private:
    int vendor_;
    bool* closed_;
};

class IOKitLibTest : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = IOKitLiveObjectCount(); }
    void TearDown() override {
        for (auto r : registrations_) {
            IOKitUnregisterService(r);
        }
        EXPECT_EQ(IOKitLiveObjectCount(), baseline_) << "an object was not released";
    }
    void add(const char* className, int vendor) {
        registrations_.push_back(
            IOKitRegisterService(className, std::make_shared<FakeService>(vendor, &closed_)));
    }
    std::vector<io_object_t> all(CFDictionaryRef matching) {
        io_iterator_t it = 0;
        EXPECT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, matching, &it),
                  kIOReturnSuccess);
        std::vector<io_object_t> found;
        while (io_object_t o = IOIteratorNext(it)) {
            found.push_back(o);
        }
        IOObjectRelease(it);
        return found;
    }
    static void releaseAll(const std::vector<io_object_t>& objects) {
        for (auto o : objects) {
            IOObjectRelease(o);
        }
    }

    std::size_t baseline_ = 0;
    std::vector<std::uint64_t> registrations_;
    bool closed_ = false;
};

TEST_F(IOKitLibTest, MatchesByClassNameOnly) {
    add("test_ClassA", 1);
    add("test_ClassA", 2);
    add("test_ClassB", 3);
    auto a = all(IOServiceMatching("test_ClassA"));
    EXPECT_EQ(a.size(), 2u);
    auto none = all(IOServiceMatching("test_ClassC"));
    EXPECT_TRUE(none.empty());
    releaseAll(a);
}

TEST_F(IOKitLibTest, MatchesFurtherKeysAgainstRegistryProperties) {
    add("test_HID", 0x077d);
    add("test_HID", 0x1234);
    CFMutableDictionaryRef matching = IOServiceMatching("test_HID");
    int vendor = 0x077d;
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &vendor);
    CFDictionarySetValue(matching, CFSTR("VendorID"), n);
    CFRelease(n);
    auto found = all(matching);
    ASSERT_EQ(found.size(), 1u);
    CFMutableDictionaryRef props = nullptr;
    ASSERT_EQ(IORegistryEntryCreateCFProperties(found[0], &props, kCFAllocatorDefault, 0),
              kIOReturnSuccess);
    int got = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(props, CFSTR("VendorID"))),
                     kCFNumberIntType, &got);
    EXPECT_EQ(got, 0x077d);
    CFRelease(props);
    releaseAll(found);
}

TEST_F(IOKitLibTest, UnregisteredServiceIsNoLongerFound) {
    add("test_Gone", 1);
    IOKitUnregisterService(registrations_.back());
    registrations_.pop_back();
    EXPECT_EQ(IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("test_Gone")),
              MACH_PORT_NULL);
}

TEST_F(IOKitLibTest, ConnectionForwardsCallsAndCloses) {
    add("test_Sum", 1);
    io_service_t service =
        IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("test_Sum"));
    ASSERT_NE(service, MACH_PORT_NULL);
    io_connect_t connect = 0;
    EXPECT_EQ(IOServiceOpen(service, mach_task_self(), 1, &connect), kIOReturnBadArgument);
    EXPECT_EQ(connect, MACH_PORT_NULL);
    ASSERT_EQ(IOServiceOpen(service, mach_task_self(), 0, &connect), kIOReturnSuccess);
    IOObjectRelease(service);

    const std::uint64_t in[3] = {1, 2, 39};
    std::uint64_t out[2] = {};
    std::uint32_t outCnt = 2;
    ASSERT_EQ(IOConnectCallScalarMethod(connect, 7, in, 3, out, &outCnt), kIOReturnSuccess);
    EXPECT_EQ(out[0], 42u);
    EXPECT_EQ(outCnt, 1u);
    EXPECT_EQ(IOConnectCallScalarMethod(connect, 8, in, 3, out, &outCnt), kIOReturnUnsupported);
    EXPECT_EQ(IOConnectSetCFProperties(connect, CFSTR("not a dictionary")), kIOReturnBadArgument);

    EXPECT_FALSE(closed_);
    EXPECT_EQ(IOServiceClose(connect), kIOReturnSuccess);
    EXPECT_TRUE(closed_);
    EXPECT_EQ(IOConnectCallScalarMethod(connect, 7, in, 3, out, &outCnt), kIOReturnBadArgument);
    EXPECT_EQ(IOServiceClose(connect), kIOReturnBadArgument);
}

TEST_F(IOKitLibTest, ReleasingAServiceTwiceFails) {
    add("test_Twice", 1);
    io_service_t service =
        IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("test_Twice"));
    EXPECT_EQ(IOObjectRetain(service), kIOReturnSuccess);
    EXPECT_EQ(IOObjectRelease(service), kIOReturnSuccess);
    EXPECT_EQ(IOObjectRelease(service), kIOReturnSuccess);
    EXPECT_EQ(IOObjectRelease(service), kIOReturnBadArgument);
}

} // namespace
