/*
 * Exercises VolumeReader on volumes cut from one compressed stream, reading through its libarchive
 * handle as a client of the reader would. makeSplitTarZst tars 16 MiB of random bytes, compresses
 * them with zstd and splits the result into 3 MiB volumes. readEntry pulls the first entry's
 * blocks, and can stop early so that the reader is left mid-stream. The tests reopen, destroy or
 * close a reader left that way, delete a volume after opening, and compare split and whole files
 * for several compressors and kinds of damage.
 */
#include "tests/Brackwen/ArchiveFixtures.h"

#include "Brackwen/VolumeReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

using namespace Fixtures;
using Brackwen::VolumeReader;

namespace {

// A tar.zst of one entry far larger than the blocks decoded ahead of the
// reader, split into volumes.
struct SplitTarZst {
    std::string content;
    std::vector<std::string> volumes;
};

SplitTarZst makeSplitTarZst(const std::string& name)
{
    SplitTarZst made;
    std::string dir = makeFolder(name);
    // Random bytes barely compress, so the zstd stream is a little over 16 MiB and the 3 MiB split
    // gives six volumes; the tests need at least four or five.
    made.content = randomBytes(16 << 20, 11);
    writeFile(dir + "/big.bin", made.content);
    // split names the pieces part_aa, part_ab and so on, so their names sort in stream order.
    EXPECT_EQ(run("tar cf - big.bin | zstd -q -1 | split -b 3m - part_", dir).status, 0);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with("part_"))
            made.volumes.push_back(e.path().string());
    // directory_iterator yields entries in no set order, so sorting is what restores the volume
    // order.
    std::sort(made.volumes.begin(), made.volumes.end());
    return made;
}

// Reads the entry's data until its end or an error (the result), keeping
// what came before.
int readEntry(VolumeReader& reader, std::string& data, size_t limit = SIZE_MAX)
{
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.handle(), &entry);
    if (r != ARCHIVE_OK)
        return r;
    const void* block;
    size_t size;
    la_int64_t offset;
    // The limit is checked before each block, so a limit of 1 reads exactly one block, and a
    // string already at the limit reads none.
    while (data.size() < limit && (r = archive_read_data_block(reader.handle(), &block, &size, &offset)) == ARCHIVE_OK) {
        data.append(static_cast<const char*>(block), size);
        EXPECT_LE(reader.position(), reader.totalSize());
    }
    // Stopping at the limit counts as success; otherwise r is the call that ended the loop,
    // ARCHIVE_EOF at the entry's end or an error.
    return data.size() < limit ? r : ARCHIVE_OK;
}

} // namespace

TEST(VolumeReader, DecodingAheadStopsWhereverTheReaderIsLeft)
{
    auto made = makeSplitTarZst("ahead");
    ASSERT_GE(made.volumes.size(), 4u);
    {
        VolumeReader reader(made.volumes);
        ASSERT_FALSE(reader.checkVolumes());
        ASSERT_FALSE(reader.open());
        std::string start;
        // One block only, so the reader is left with its decoding ahead still under way.
        ASSERT_EQ(readEntry(reader, start, 1), ARCHIVE_OK);
        // Opened again mid-stream, it reads from the start, to the end.
        ASSERT_FALSE(reader.open());
        std::string all;
        EXPECT_EQ(readEntry(reader, all), ARCHIVE_EOF);
        // Compared inside EXPECT_TRUE so that a failure does not print both 16 MiB strings.
        EXPECT_TRUE(all == made.content);
        EXPECT_EQ(reader.position(), reader.totalSize());
        // Left with the blocks ahead filled, and destroyed.
        ASSERT_FALSE(reader.open());
        // start already holds a block, so only the header is read before the reader goes out of
        // scope.
        ASSERT_EQ(readEntry(reader, start, 1), ARCHIVE_OK);
    }
    // The handle closed by hand while the thread waits for room.
    VolumeReader reader(made.volumes);
    ASSERT_FALSE(reader.checkVolumes());
    ASSERT_FALSE(reader.open());
    std::string start;
    ASSERT_EQ(readEntry(reader, start, 1), ARCHIVE_OK);
    // Closing must succeed even though the reader is destroyed only afterwards, at the end of the
    // test.
    EXPECT_EQ(archive_read_close(reader.handle()), ARCHIVE_OK);
}

TEST(VolumeReader, VolumeThatFailsAheadIsReportedAfterTheBytesBeforeIt)
{
    auto made = makeSplitTarZst("gone");
    // volumes[4] below is the fifth volume, which starts 12 MiB into the compressed stream.
    ASSERT_GE(made.volumes.size(), 5u);
    VolumeReader reader(made.volumes);
    ASSERT_FALSE(reader.checkVolumes());
    ASSERT_FALSE(reader.open());
    // Beyond what the open has decoded ahead.
    std::filesystem::remove(made.volumes[4]);
    std::string data;
    EXPECT_EQ(readEntry(reader, data), ARCHIVE_FATAL);
    EXPECT_EQ(archive_errno(reader.handle()), ENOENT) << archive_error_string(reader.handle());
    // The first four volumes hold 12 MiB of compressed data; more than 8 MiB of it must come out
    // before the error is reported.
    EXPECT_GT(data.size(), 8u << 20);
    EXPECT_TRUE(made.content.compare(0, data.size(), data) == 0);
}

// A first volume shorter than a compressed stream's magic bytes: the
// volumes read as the one file does, damage included.
TEST(VolumeReader, AFirstVolumeShorterThanTheStreamsMagicReadsAsTheWholeFile)
{
    // Sums up a run as one string, either the open error's code or the read result with its byte
    // count, so a split run and a whole run compare with one EXPECT_EQ.
    const auto trace = [](const std::vector<std::string>& paths) {
        VolumeReader reader(paths);
        EXPECT_FALSE(reader.checkVolumes());
        if (auto error = reader.open())
            return "open " + std::to_string(error->code());
        std::string data;
        const int r = readEntry(reader, data);
        return "read " + std::to_string(r) + " " + std::to_string(data.size());
    };
    struct Case {
        const char* name;
        const char* compress;
        const char* damage; // Python statements on `data`
    } cases[] = {
        {"xz", "xz -c", ""},
        {"xz, damaged", "xz -c", "data[len(data) // 2] ^= 0x55"},
        {"xz, cut short", "xz -c", "del data[len(data) // 2:]"},
        {"gzip, damaged", "gzip -c", "data[len(data) // 2] ^= 0x55"},
        {"zstd, cut short", "zstd -q -c", "del data[len(data) // 2:]"},
        {"lzma", "xz --format=lzma -c", ""},
        {"lz4", "lz4 -q -c", ""},
        {"bzip2", "bzip2 -c", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = makeFolder("short");
        writeFile(dir + "/noise.bin", randomBytes(300000, 5));
        ASSERT_EQ(run(std::string("tar cf - noise.bin | ") + c.compress + " > whole", dir).status, 0);
        // The damage is applied before the split, so whole and the two parts carry the same bytes,
        // with part1 holding only the first three.
        ASSERT_EQ(python(std::string("data = bytearray(open('whole', 'rb').read())\n") + c.damage +
                             "\nopen('whole', 'wb').write(data)\n"
                             "open('part1', 'wb').write(data[:3])\n"
                             "open('part2', 'wb').write(data[3:])\n",
                         dir)
                      .status,
                  0);
        EXPECT_EQ(trace({dir + "/part1", dir + "/part2"}), trace({dir + "/whole"}));
    }
}
