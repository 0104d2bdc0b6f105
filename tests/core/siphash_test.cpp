/*
 * Checks siphash13 against fixed expected outputs: the first len bytes of the sequence 0, 1, 2, …
 * for each len from 0 to 17, then one seven-byte string. A second test checks that changing either
 * of the two trailing arguments alone changes the hash of the same one-byte input.
 */
#include "core/siphash.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Reference SipHash-1-3 outputs for the message 00 01 02 ... (len-1) under the all-zero key.
TEST(SipHash13, ReferenceVectorsZeroKey) {
    const uint64_t expected[] = {0xd1fba762150c532cULL, 0x68a914128e01e473ULL, 0x010bac45c41e3669ULL,
                                 0x4d4c9a4a8ef6e0adULL, 0x7cc43f98813e4dbdULL, 0x5abe2169dff36275ULL,
                                 0xe3c25f87624f1cdbULL, 0x2f098ab0c751325aULL, 0xead411e67ebe2eeaULL,
                                 0x75927f9d95124362ULL, 0xaf9f77a65ab51a1dULL, 0xfe64ce8b6617fcffULL,
                                 0xa6baf4fb0f9fe1c2ULL, 0xa0cf3211850f8e0dULL, 0x7f86049379fbfe67ULL,
                                 0xf30eb725bb91c9eaULL, 0x8972188433a5c5b7ULL, 0x4883c49a2c009c1dULL};
    unsigned char msg[64];
    for (int i = 0; i < 64; ++i) msg[i] = static_cast<unsigned char>(i);
    // Only the first len bytes of the 64-byte buffer are hashed; len runs from 0 to 17, one step
    // per expected value.
    for (size_t len = 0; len < std::size(expected); ++len) {
        EXPECT_EQ(siphash13(msg, len), expected[len]) << "len " << len;
    }
    EXPECT_EQ(siphash13("siphash", 7), 0x8264ceeccb16bcbeULL);
}

TEST(SipHash13, KeyChangesResult) {
    EXPECT_NE(siphash13("a", 1, 0, 0), siphash13("a", 1, 1, 0));
    EXPECT_NE(siphash13("a", 1, 0, 0), siphash13("a", 1, 0, 1));
}

}  // namespace
}  // namespace ombrix
