// FNV-1a against the published values of the algorithm: the particle and
// scene seeds and the picture digest depend on these numbers staying put.
#include <gtest/gtest.h>

#include <string>

#include "engine/fnv1a.h"

TEST(Fnv1a, MatchesThePublishedValues) {
    struct Case {
        const char* bytes;
        uint32_t h32;
        uint64_t h64;
    };
    const Case cases[] = {
        {"", 0x811c9dc5u, 0xcbf29ce484222325ull},
        {"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull},
        {"foobar", 0xbf9cf968u, 0x85944171f73967e8ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(knack::Fnv1a32(c.bytes), c.h32);
        EXPECT_EQ(knack::Fnv1a64(c.bytes), c.h64);
    }
}

TEST(Fnv1a, GoingOnFromAHashIsHashingTheWholeAtOnce) {
    EXPECT_EQ(knack::Fnv1a32("bar", knack::Fnv1a32("foo")), knack::Fnv1a32("foobar"));
    EXPECT_EQ(knack::Fnv1a64("bar", knack::Fnv1a64("foo")), knack::Fnv1a64("foobar"));
    const std::string high = "\xff\x80";  // bytes above 127 count as themselves, not as negative chars
    EXPECT_EQ(knack::Fnv1a64(high), knack::Fnv1a64Bytes(high.data(), high.size()));
    EXPECT_EQ(knack::Fnv1a32(high), (((0x811c9dc5u ^ 0xffu) * 16777619u) ^ 0x80u) * 16777619u);
}
