/*
 * Tests the streaming XXH3 digest and the one-call FNV-1a sum against fixed expected values,
 * checking that input fed in two pieces at each of three cuts gives the same value and byte count
 * as feeding it whole, and that starting a digest again drops what it had been given.
 */
#include "platform/digest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnvik {
namespace {

// Views the string's bytes without copying, so the span is valid only while `text` lives.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The digests as published (xxhsum -H3 gives the XXH3 ones); every sum
// taken in pieces, at any cut, gives what it gives at once, and counts
// the bytes.
TEST(Digest, GivesThePublishedSumsWhereverTheBytesAreCut) {
    struct sum_case {
        std::string text;
        std::uint64_t xxh3;
        std::uint64_t fnv;
    };
    std::string counting;
    for (int i = 0; i < 20 * 256; ++i) {
        counting.push_back(static_cast<char>(i % 256));
    }
    const sum_case cases[] = {
        {"", 0x2d06800538d394c2u, 0xcbf29ce484222325u},
        {"a", 0xe6c632b61e964e1fu, 0xaf63dc4c8601ec8cu},
        {"foobar", 0xd78fda63144c5c84u, 0x85944171f73967e8u},
        {std::string(1000, 'x'), 0xc0a4877b962cba82u, 0},
        {counting, 0xf875f2fa2e99df80u, 0},
    };
    for (const sum_case& c : cases) {
        SCOPED_TRACE(c.text.size());
        const std::span<const std::uint8_t> all = bytes_of(c.text);
        EXPECT_EQ(xxh3_64(all), c.xxh3);
        // A zero here means the case has no FNV sum to check, as for the two long texts.
        if (c.fnv != 0) {
            EXPECT_EQ(add_to_fnv1a64(fnv1a64_start, all), c.fnv);
        }
        // Cuts at the start, a third of the way and the end: for "foobar" (6 bytes) these are 0, 2
        // and 6, so two of the three put every byte in one piece.
        for (const std::size_t cut : {std::size_t{0}, all.size() / 3, all.size()}) {
            SCOPED_TRACE(cut);
            byte_digest digest;
            start_digest(digest);
            add_to_digest(digest, all.first(cut));
            add_to_digest(digest, all.subspan(cut));
            EXPECT_EQ(digest_value(digest), c.xxh3);
            EXPECT_EQ(digest.bytes, static_cast<std::int64_t>(all.size()));
            EXPECT_EQ(
                add_to_fnv1a64(add_to_fnv1a64(fnv1a64_start, all.first(cut)), all.subspan(cut)),
                add_to_fnv1a64(fnv1a64_start, all));
        }
    }
}

// A digest started again forgets what it was given before.
TEST(Digest, StartsAfresh) {
    byte_digest digest;
    start_digest(digest);
    add_to_digest(digest, bytes_of("something else first"));
    start_digest(digest);
    add_to_digest(digest, bytes_of("foobar"));
    EXPECT_EQ(digest_value(digest), 0xd78fda63144c5c84u);
    EXPECT_EQ(digest.bytes, 6);
}

}  // namespace
}  // namespace tarnvik
