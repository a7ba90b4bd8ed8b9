#include "Brackwen/Crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <zlib.h>

// The folded CRC takes 16-byte blocks from 64 bytes on and leaves the rest
// to zlib: every length around those steps, at every alignment, continuing
// any CRC, must give zlib's answer.
TEST(Crc32, MatchesZlibAtEveryLengthAlignmentAndStartingValue)
{
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(1 << 16);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t size = 0; size < 400; ++size) {
            const uint32_t start = size % 3 == 0 ? 0 : static_cast<uint32_t>(random());
            ASSERT_EQ(Brackwen::crc32Update(start, bytes.data() + offset, size),
                      crc32_z(start, bytes.data() + offset, size))
                << offset << " " << size;
        }
    }
    EXPECT_EQ(Brackwen::crc32Update(0, bytes.data(), bytes.size()), crc32_z(0, bytes.data(), bytes.size()));
    uint32_t pieces = 0;
    for (size_t at = 0; at < bytes.size(); at += 1000)
        pieces = Brackwen::crc32Update(pieces, bytes.data() + at, std::min<size_t>(1000, bytes.size() - at));
    EXPECT_EQ(pieces, crc32_z(0, bytes.data(), bytes.size()));
    // libarchive may end an entry with an empty block that has no pointer.
    EXPECT_EQ(Brackwen::crc32Update(pieces, nullptr, 0), pieces);
}
