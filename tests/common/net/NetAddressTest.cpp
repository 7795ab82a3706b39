#include "net/NetAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

NetAddress Inet(UInt32 host, UInt16 port = 0) {
    NetAddress a;
    NetAddress_Clear(&a);
    NetAddress_SetInet(&a, port, host);
    return a;
}

NetAddress DDP(UInt16 network, UInt8 node, UInt8 socket, UInt8 type = 0) {
    NetAddress a;
    NetAddress_Clear(&a);
    NetAddress_SetDDP(&a, network, node, socket, type);
    return a;
}

std::string Text(const NetAddress& a) {
    char buffer[kNetAddressTextSize] = "untouched";
    NetAddress_ToText(&a, buffer);
    return buffer;
}

struct BroadcastCase {
    const char* name;
    UInt32 host;
    UInt32 broadcast;
};

class Broadcast : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(Broadcast, FollowsTheClassfulRule) {
    NetAddress source = Inet(GetParam().host, 9);
    NetAddress made;
    NetAddress_MakeBroadcast(&made, &source);
    UInt16 port = 1;
    UInt32 host = 0;
    NetAddress_GetInet(&made, &port, &host);
    EXPECT_EQ(host, GetParam().broadcast);
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(NetAddress_IsBroadcastFor(&made, &source));
    EXPECT_FALSE(NetAddress_IsBroadcastFor(&source, &source));
}

INSTANTIATE_TEST_SUITE_P(Hosts, Broadcast,
                         ::testing::Values(BroadcastCase{"ClassA", 0x0A010203, 0x0A01FFFF},
                                           BroadcastCase{"ClassB", 0xAC100509, 0xAC10FFFF},
                                           BroadcastCase{"ClassC", 0xC0A80714, 0xC0A807FF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetAddress, TextForms) {
    EXPECT_EQ(Text(Inet(0xC0A80001, 80)), "192.168.0.1:80");
    EXPECT_EQ(Text(Inet(0xC0A80001)), "192.168.0.1");
    EXPECT_EQ(Text(Inet(0)), "0.0.0.0");
    EXPECT_EQ(Text(Inet(0xFFFFFFFF, 65535)), "255.255.255.255:65535");
    EXPECT_EQ(Text(DDP(0x1A2B, 0x05, 0xFD)), "1A2B.05:FD");
    EXPECT_EQ(Text(DDP(0, 0x7F, 0)), "0.7F");
    EXPECT_EQ(Text(DDP(1, 0, 0)), "0001.00");
    NetAddress empty;
    NetAddress_Clear(&empty);
    EXPECT_EQ(Text(empty), "untouched");
}

TEST(NetAddress, Equality) {
    NetAddress a = DDP(1, 2, 3, 4);
    NetAddress b = DDP(1, 2, 3, 9);
    EXPECT_TRUE(NetAddress_Equal(&a, &b));
    NetAddress e1;
    NetAddress e2;
    NetAddress_Clear(&e1);
    NetAddress_Clear(&e2);
    EXPECT_TRUE(NetAddress_Equal(&e1, &e2));
    NetAddress inet = Inet(0x01020304, 5);
    EXPECT_FALSE(NetAddress_Equal(&inet, &a));
    NetAddress otherPort = Inet(0x01020304, 6);
    EXPECT_FALSE(NetAddress_Equal(&inet, &otherPort));
}

TEST(NetAddress, EmptinessAndCopy) {
    NetAddress a = Inet(0x01020304, 5);
    a.length = 1;
    EXPECT_TRUE(NetAddress_IsEmpty(&a));
    NetAddress source;
    NetAddress_Clear(&source);
    NetAddress destination = Inet(0x01020304, 5);
    NetAddress_Copy(&destination, &source);
    EXPECT_EQ(destination.length, 0u);
    EXPECT_EQ(destination.address[4], 0x04); // bytes beyond the length stay as they were
    NetAddress huge = Inet(1, 1);
    huge.length = 100000; // a damaged length copies no more than the buffer
    NetAddress_Copy(&destination, &huge);
    EXPECT_EQ(destination.length, kNetAddressBytes);
}

TEST(NetAddress, BroadcastWithMask) {
    NetAddress source = Inet(0x0A000105, 7);
    NetAddress mask = Inet(0xFFFFFF00);
    NetAddress made;
    EXPECT_TRUE(NetAddress_MakeBroadcastWithMask(&made, &source, &mask));
    UInt16 port = 0;
    UInt32 host = 0;
    NetAddress_GetInet(&made, &port, &host);
    EXPECT_EQ(host, 0x0A0001FFu);
    EXPECT_EQ(port, 7);
    NetAddress noMask = Inet(0);
    EXPECT_FALSE(NetAddress_MakeBroadcastWithMask(&made, &source, &noMask));
    EXPECT_TRUE(NetAddress_Equal(&made, &source));
}

} // namespace
