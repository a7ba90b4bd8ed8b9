#include "tests/Brackwen/ArchiveFixtures.h"

#include "Brackwen/Bzip2Blocks.h"
#include "Brackwen/Bzip2Decoder.h"
#include "Brackwen/VolumeReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace Fixtures;
using Brackwen::Bzip2Decoder;

namespace {

struct Decoded {
    std::string data;
    Bzip2Decoder::Next end = Bzip2Decoder::Next::data;
};

// Everything the decoder hands out, reading `compressed` in pieces of
// `readSize`.
Decoded decodeBlocks(const std::string& compressed, size_t readSize)
{
    size_t at = 0;
    Bzip2Decoder decoder(
        [&](char* into) {
            const size_t n = std::min(readSize, compressed.size() - at);
            std::memcpy(into, compressed.data() + at, n);
            at += n;
            return long(n);
        },
        readSize, 4);
    Decoded decoded;
    for (;;) {
        const char* data = nullptr;
        size_t size = 0;
        decoded.end = decoder.next(&data, &size);
        if (decoded.end != Bzip2Decoder::Next::data)
            return decoded;
        decoded.data.append(data, size);
    }
}

// A raw .bz2 read through the engine's reader: its data, and how reading
// ended.
int readRaw(const std::vector<std::string>& volumes, std::string& data)
{
    Brackwen::VolumeReader reader(volumes);
    if (reader.checkVolumes() || reader.open())
        return ARCHIVE_FATAL;
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.handle(), &entry);
    if (r != ARCHIVE_OK)
        return r;
    const void* block;
    size_t size;
    la_int64_t offset;
    while ((r = archive_read_data_block(reader.handle(), &block, &size, &offset)) == ARCHIVE_OK)
        data.append(static_cast<const char*>(block), size);
    return r;
}

// Bytes whose set of values spells `mark` in libbz2's map of the byte
// values a block uses, `shift` values in: the compressed block then holds
// the mark where no block starts. No byte comes four times in a row (that
// would add run lengths to the values used).
std::string valuesSpelling(uint64_t mark, int shift)
{
    std::vector<char> values;
    for (int v = 0; v < 256; ++v) {
        const bool inMark = v >= shift && v < shift + Brackwen::Bzip2::kMarkBits;
        if (!inMark || (mark >> (Brackwen::Bzip2::kMarkBits - 1 - (v - shift)) & 1))
            values.push_back(char(v));
    }
    std::mt19937 gen{unsigned(shift)};
    std::string data;
    for (int i = 0; i < 300; ++i) {
        std::shuffle(values.begin(), values.end(), gen);
        data.append(values.begin(), values.end());
    }
    return data;
}

} // namespace

// Every shape producers write, read in large and in odd small pieces: what
// the blocks give, all of it decoded side by side, is what bzip2 gives.
TEST(Bzip2Blocks, DecodedSideBySideAsBzip2DecodesThem)
{
    const std::string dir = makeFolder("bzip2-shapes");
    std::string text;
    for (int64_t i = 0; text.size() < (3u << 20); ++i)
        text += "line " + std::to_string(i * 7919 % 100003) + " of the text\n";
    std::string fours;
    for (unsigned i = 0; fours.size() < (1u << 20); ++i)
        fours.append(4, char('a' + i * 7 % 26));
    writeFile(dir + "/text.txt", text);
    writeFile(dir + "/random.bin", randomBytes(2 << 20, 3));
    writeFile(dir + "/small.txt", "a small text\n");
    writeFile(dir + "/fours.txt", fours);
    // Not all zeros: that would be an empty tar.
    writeFile(dir + "/zeros.bin", "zeros:" + std::string(40 << 20, '\0'));
    for (int shift : {0, 5, 101, 203})
        writeFile(dir + "/marks" + std::to_string(shift) + ".bin", valuesSpelling(Brackwen::Bzip2::kBlockMark, shift));
    ASSERT_EQ(run("bzip2 -c < /dev/null > empty.bz2 && bzip2 -c small.txt > small.bz2"
                  " && bzip2 -1 -c text.txt > text1.bz2 && bzip2 -1 -c random.bin > random1.bz2"
                  " && bzip2 -1 -c text.txt > multi.bz2 && bzip2 -9 -c random.bin >> multi.bz2"
                  " && bzip2 -c < /dev/null >> multi.bz2 && bzip2 -c small.txt >> multi.bz2"
                  " && lbzip2 -n 3 -c text.txt > lbzip2.bz2 && bzip2 -1 -c fours.txt > fours.bz2"
                  " && bzip2 -1 -c zeros.bin > zeros1.bz2 && bzip2 -9 -c zeros.bin > zeros9.bz2"
                  " && for s in 0 5 101 203; do bzip2 -1 -c marks$s.bin > marks$s.bz2; done",
                  dir).status,
              0);
    // The map of values used comes 121 bits into a block, the block 32 into
    // the stream: the mark it spells is found there, inside the block.
    for (int shift : {0, 5, 101, 203}) {
        const std::string c = readFile(dir + "/marks" + std::to_string(shift) + ".bz2");
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.data());
        EXPECT_EQ(Brackwen::Bzip2::findMark(bytes, 32 + 80, c.size() * 8), uint64_t(32 + 121 + shift)) << shift;
    }
    for (const char* name : {"empty", "small", "text1", "random1", "multi", "lbzip2", "fours", "zeros1", "zeros9",
                             "marks0", "marks5", "marks101", "marks203"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name + ".bz2";
        const auto expected = run("bzip2 -dc " + path);
        ASSERT_EQ(expected.status, 0);
        const std::string compressed = readFile(path);
        for (size_t readSize : {size_t(1) << 20, size_t(1000)}) {
            const Decoded decoded = decodeBlocks(compressed, readSize);
            EXPECT_EQ(decoded.end, Bzip2Decoder::Next::ended) << readSize;
            EXPECT_TRUE(decoded.data == expected.output) << readSize << ": " << decoded.data.size();
        }
        std::string read;
        EXPECT_EQ(readRaw({path}, read), ARCHIVE_EOF);
        EXPECT_TRUE(read == expected.output);
    }
}

// Where the blocks give up (damage, a cut, an end-of-stream mark by chance,
// something after the stream), what they handed out is good, and the
// reader goes on in one thread, also from split volumes: damage is an
// error, a chance mark is read through.
TEST(Bzip2Blocks, GivingUpHandsOutOnlyGoodBytesAndTheReaderGoesOn)
{
    const std::string dir = makeFolder("bzip2-damage");
    std::string text;
    for (int64_t i = 0; text.size() < (2u << 20); ++i)
        text += "row " + std::to_string(i * 104729 % 1000003) + "\n";
    writeFile(dir + "/text.txt", text);
    writeFile(dir + "/endmark.bin", valuesSpelling(Brackwen::Bzip2::kEndMark, 17));
    ASSERT_EQ(run("bzip2 -1 -c text.txt > good.bz2 && bzip2 -1 -c endmark.bin > endmark.bz2"
                  " && size=$(stat -c %s good.bz2)"
                  " && cp good.bz2 flipped.bz2 && printf '\\125' | dd of=flipped.bz2 bs=1 seek=$((size / 2))"
                  " conv=notrunc 2>/dev/null"
                  " && cp good.bz2 crc.bz2 && printf '\\377' | dd of=crc.bz2 bs=1 seek=$((size - 3))"
                  " conv=notrunc 2>/dev/null"
                  " && head -c $((size / 2)) good.bz2 > cut.bz2 && head -c $((size - 2)) good.bz2 > cutend.bz2"
                  " && cp good.bz2 trailing.bz2 && printf 'junk' >> trailing.bz2"
                  " && split -n 3 -d endmark.bz2 endmark.bz2.",
                  dir).status,
              0);
    struct Case {
        const char* name;
        int readEnd; // what the engine's reader meets at the end
    } cases[] = {
        {"flipped", ARCHIVE_FATAL}, {"crc", ARCHIVE_FATAL},    {"cut", ARCHIVE_FATAL},
        {"cutend", ARCHIVE_FATAL},  {"endmark", ARCHIVE_EOF}, {"trailing", ARCHIVE_EOF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".bz2";
        const std::string truth = readFile(dir + (std::string(c.name) == "endmark" ? "/endmark.bin" : "/text.txt"));
        const Decoded decoded = decodeBlocks(readFile(path), 1 << 20);
        EXPECT_EQ(decoded.end, Bzip2Decoder::Next::gaveUp);
        EXPECT_LE(decoded.data.size(), truth.size());
        EXPECT_TRUE(truth.compare(0, decoded.data.size(), decoded.data) == 0);

        std::string read;
        EXPECT_EQ(readRaw({path}, read), c.readEnd);
        if (c.readEnd == ARCHIVE_EOF)
            EXPECT_TRUE(read == truth);
        else
            EXPECT_NE(run("bzip2 -t " + path).status, 0);
    }
    // Read again from the first volume on.
    const std::string base = dir + "/endmark.bz2.0";
    std::string read;
    EXPECT_EQ(readRaw({base + "0", base + "1", base + "2"}, read), ARCHIVE_EOF);
    EXPECT_TRUE(read == readFile(dir + "/endmark.bin"));
}
