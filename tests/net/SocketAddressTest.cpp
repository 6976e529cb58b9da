/*
 * Checks that a SocketAddress keeps family, port and length in step however it is made: from
 * numeric text, as a loopback or any address, by unmapping an IPv4-mapped IPv6 address, or from a
 * raw sockaddr. Results are often read back through toString, so a mistake in parsing or in
 * printing shows up.
 */
#include "platform/net/address/SocketAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

TEST(SocketAddress, NumericFormsRoundTripThroughTheirText)
{
    struct Case {
        const char* text;
        std::uint16_t port;
        int family;
        const char* shown;
    };
    // Ports 1 and 65535 sit near the ends of the range. A byte order swapped on one side alone
    // would turn port 1 into 256.
    const Case cases[] = {
        {"127.0.0.1", 56244, AF_INET, "127.0.0.1:56244"},
        {"192.0.2.255", 1, AF_INET, "192.0.2.255:1"},
        {"::1", 65535, AF_INET6, "[::1]:65535"},
        {"2001:db8::7", 9000, AF_INET6, "[2001:db8::7]:9000"},
        {"::ffff:10.0.0.1", 4464, AF_INET6, "[::ffff:10.0.0.1]:4464"},
    };
    for (const auto& c : cases) {
        const auto a = SocketAddress::numeric(c.text, c.port);
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->family(), c.family) << c.text;
        EXPECT_EQ(a->port(), c.port) << c.text;
        EXPECT_EQ(a->toString(), c.shown);
    }
    // Names need a lookup, and the shorthand forms are for the lookup functions to accept.
    for (const char* text : {"", "localhost", "example.com", "127.1", "1.2.3.4:5", "[::1]", " 127.0.0.1"})
        EXPECT_FALSE(SocketAddress::numeric(text, 1)) << text;
    EXPECT_EQ(SocketAddress{}.toString(), "?");
}

TEST(SocketAddress, LoopbackAnyPortAndMappedAddresses)
{
    EXPECT_EQ(SocketAddress::loopback(AF_INET, 7).toString(), "127.0.0.1:7");
    EXPECT_EQ(SocketAddress::loopback(AF_INET6, 7).toString(), "[::1]:7");
    EXPECT_EQ(SocketAddress::any(AF_INET, 0).toString(), "0.0.0.0:0");
    EXPECT_EQ(SocketAddress::any(AF_INET6, 80).toString(), "[::]:80");

    auto a = SocketAddress::loopback(AF_INET6, 1);
    a.setPort(65535);
    EXPECT_EQ(a.port(), 65535);

    const auto mapped = SocketAddress::numeric("::ffff:192.0.2.9", 4464);
    ASSERT_TRUE(mapped);
    const auto plain = mapped->unmapped();
    // Family and length have to change together, since system calls take the two as a pair; the
    // port carries over.
    EXPECT_EQ(plain.family(), AF_INET);
    EXPECT_EQ(plain.length, sizeof(sockaddr_in));
    EXPECT_EQ(plain.toString(), "192.0.2.9:4464");
    // ::1 is IPv6 but not a mapped address, so it comes back unchanged.
    EXPECT_EQ(SocketAddress::loopback(AF_INET6, 3).unmapped().toString(), "[::1]:3");
}

TEST(SocketAddress, FromTakesOnlyWholeAddressesOfTheTwoFamilies)
{
    const auto v6 = SocketAddress::loopback(AF_INET6, 5);
    const auto copy = SocketAddress::from(v6.get(), v6.length);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->toString(), "[::1]:5");

    EXPECT_FALSE(SocketAddress::from(v6.get(), sizeof(sockaddr_in))); // cut short
    // A copy of this length would run one byte past the storage.
    EXPECT_FALSE(SocketAddress::from(v6.get(), sizeof(sockaddr_storage) + 1));
    EXPECT_FALSE(SocketAddress::from(nullptr, 0));
    // The length passed below is large enough, so the family alone has to cause the refusal.
    SocketAddress unix;
    unix.storage.ss_family = AF_UNIX;
    EXPECT_FALSE(SocketAddress::from(unix.get(), sizeof(sockaddr_storage)));
}

} // namespace
