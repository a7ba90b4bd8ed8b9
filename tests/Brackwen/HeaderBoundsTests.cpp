// Sizes taken from headers are bound by what the file can hold: a few
// hundred bytes claiming a large structure cost no more than the bytes.

#include "tests/Brackwen/ArchiveFixtures.h"

#include "Brackwen/SevenZipHandOver.h"
#include "Brackwen/ZipDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>

namespace {

// The largest single allocation through operator new since the last reset.
std::atomic<size_t> largest{0};

// Keeps the running maximum without a lock. When the exchange fails, `compare_exchange_weak`
// reloads the current value into `seen`, so the loop retries until the stored value is at least
// `size` or this call's swap wins. Relaxed ordering is enough because `largest` is read only after
// the code under test has returned.
void note(size_t size)
{
    size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

} // namespace

// Replacing the global `operator new` sends every allocation in the test binary through `note`,
// including allocations made by the library code under test. The default `operator new[]` forwards
// here too.
void* operator new(size_t size)
{
    note(size);
    // A zero-byte request asks `malloc` for one byte, because `malloc(0)` may return null and that
    // would be taken for a failure and thrown.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Memory from the replaced `operator new` comes from `malloc`, so the plain and the sized `delete`
// both hand it back to `free`.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace Fixtures;

// A zip whose end record claims a central directory of almost 1 GiB,
// inside or past the file: its walk reads nothing of the sort.
TEST(HeaderBounds, AZipsEndRecordCannotClaimMoreThanTheFile)
{
    // `offset` is pasted into the script as the central directory offset stored in the end record.
    // `offset` keeps the true value, `0x7ffffff0` points far past the file, and `len(data) - 22`
    // points at the end record itself, since zipfile writes one with no comment and that record is
    // 22 bytes long.
    struct Case {
        const char* name;
        const char* offset; // Python expression over the true offset
    } cases[] = {{"in place", "offset"}, {"past the end", "0x7ffffff0"}, {"at the end", "len(data) - 22"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = makeFolder("bounds");
        // The script builds a two-entry zip in memory and finds the last end-record signature. It
        // then overwrites the record's directory size (at +12) with `0x3ff00000`, just under 1
        // GiB, and its offset (at +16) with the case's value.
        const auto made = python(std::string("import io, struct, zipfile\n"
                                             "b = io.BytesIO()\n"
                                             "with zipfile.ZipFile(b, 'w') as z:\n"
                                             "    z.writestr('a.txt', b'alpha')\n"
                                             "    z.writestr('b.txt', b'bravo')\n"
                                             "data = bytearray(b.getvalue())\n"
                                             "end = data.rfind(b'PK\\x05\\x06')\n"
                                             "offset = struct.unpack_from('<I', data, end + 16)[0]\n"
                                             "struct.pack_into('<II', data, end + 12, 0x3ff00000, ") +
                                     c.offset + ")\n"
                                                "open('big.zip', 'wb').write(data)\n",
                                 dir);
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string zip = dir + "/big.zip";

        // Reset here, so that the Python run and the folder setup do not count toward the ceiling.
        largest = 0;
        EXPECT_FALSE(Brackwen::zipEntryCrcs(zip));
        EXPECT_TRUE(Brackwen::zipLocalNames(zip, [](const std::string&) { return true; }).empty());
        auto analysis = analyze({zip});
        // Extraction runs only when analysis accepted the archive; its result is ignored, because
        // only its allocations are being measured.
        if (!analysis.error)
            extract({zip}, makeFolder("out"), analysis.root);
        // 16 MiB is far below the 1023 MiB the record claims, so any buffer sized from that claim
        // would fail this check.
        EXPECT_LT(largest.load(), size_t(16) << 20);
    }
}

// Three entries each claiming 2^62 bytes through zip64 fields (written
// byte by byte): their folder's size stops at the largest count instead of
// wrapping around to a negative one.
TEST(HeaderBounds, ClaimedSizesAddUpWithoutWrappingAround)
{
    const std::string dir = makeFolder("claims");
    // Each entry stores one byte deflated as raw data (zlib's 2-byte header and 4-byte checksum
    // are cut off). Both 32-bit sizes are `0xffffffff`, so the real sizes come from a zip64 extra
    // field (id 1, 16 bytes): 2^62 uncompressed and the true compressed length.
    const auto made = python("import struct, zlib\n"
                             "data = zlib.compress(b'x')[2:-4]\n"
                             "local, central = b'', b''\n"
                             "for i in range(3):\n"
                             "    name = b'claims/%d.bin' % i\n"
                             "    extra = struct.pack('<HHQQ', 1, 16, 1 << 62, len(data))\n"
                             "    offset = len(local)\n"
                             "    local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 8, 0, 0x5821, zlib.crc32(b'x'),\n"
                             "                         0xffffffff, 0xffffffff, len(name), len(extra)) + name + extra + data\n"
                             "    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 8, 0, 0x5821,\n"
                             "                           zlib.crc32(b'x'), 0xffffffff, 0xffffffff, len(name), len(extra),\n"
                             "                           0, 0, 0, 0, offset) + name + extra\n"
                             "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 3, 3, len(central), len(local), 0)\n"
                             "open('claims.zip', 'wb').write(local + central + end)\n",
                             dir);
    ASSERT_EQ(made.status, 0) << made.output;
    auto analysis = analyze({dir + "/claims.zip"});
    ASSERT_FALSE(analysis.error) << analysis.error->localizedDescription();
    // All three names start with "claims/", so they form the root's one folder.
    ASSERT_EQ(analysis.root->directories().size(), 1u);
    const auto folder = analysis.root->directories()[0];
    ASSERT_EQ(folder->files().size(), 3u);
    EXPECT_EQ(folder->files()[0]->size(), int64_t(1) << 62);
    // 2^62 + 2^62 is already 2^63, one past the largest `int64_t`, so an unchecked sum would turn
    // negative. The folder must stop at 2^63 − 1.
    EXPECT_EQ(folder->size(), std::numeric_limits<int64_t>::max());
    // The root adds the folder's clamped size, so it must stop at the same bound.
    EXPECT_EQ(analysis.root->size(), std::numeric_limits<int64_t>::max());
}

// A 7z (written byte by byte) whose three entries claim 2^62 bytes each:
// far more than it packs, so 7zz is the one to decode it, not a sum that
// wrapped around to nothing.
TEST(HeaderBounds, ASevenZipsClaimedSizesDoNotWrapAround)
{
    // `sevenZipProgram()` returns an empty path when 7zz cannot be found; the hand-over cannot be
    // planned without it.
    if (Brackwen::sevenZipProgram().empty())
        GTEST_SKIP() << "7zz is not installed";
    const std::string dir = makeFolder("claims7z");
    // `num` writes 7z's variable-length numbers. `total` is the folder's unpacked size, 3·2^62,
    // which fits in 64 unsigned bits but exceeds the `int64_t` maximum, so it is negative if read
    // as signed. Only the first two substream sizes are written (`sizes[:-1]`). The packed stream
    // is the three bytes "abc".
    const auto made = python(
                             "import struct, zlib\n"
                             "def num(v):\n"
                             "    for n in range(9):\n"
                             "        if n < 8 and v < (1 << (7 * (n + 1))):\n"
                             "            first_bits = v >> (8 * n)\n"
                             "            mask = (0xFF00 >> n) & 0xFF\n"
                             "            return bytes([mask | first_bits]) + v.to_bytes(8, 'little')[:n] if n else bytes([v])\n"
                             "    return b'\\xff' + v.to_bytes(8, 'little')\n"
                             "sizes = [1 << 62, 1 << 62, 1 << 62]\n"
                             "packed = b'abc'\n"
                             "names = b''.join(('f%d.bin' % i).encode('utf-16-le') + b'\\0\\0' for i in range(len(sizes)))\n"
                             "total = sum(sizes) & ((1 << 64) - 1)\n"
                             "h = b'\\x01'\n"
                             "h += b'\\x04'\n"
                             "h += b'\\x06' + num(0) + num(1) + b'\\x09' + num(len(packed)) + b'\\x00'\n"
                             "h += b'\\x07' + b'\\x0b' + num(1) + b'\\x00' + num(1) + b'\\x01\\x00' + b'\\x0c' + num(total) + b'\\x00'\n"
                             "h += b'\\x08' + b'\\x0d' + num(len(sizes)) + b'\\x09' + b''.join(num(s) for s in sizes[:-1]) + b'\\x00'\n"
                             "h += b'\\x00'\n"
                             "h += b'\\x05' + num(len(sizes)) + b'\\x11' + num(len(names) + 1) + b'\\x00' + names + b'\\x00'\n"
                             "h += b'\\x00'\n"
                             "start = struct.pack('<QQI', len(packed), len(h), zlib.crc32(h))\n"
                             "sig = b\"7z\\xbc\\xaf\\x27\\x1c\" + b'\\x00\\x04' + struct.pack('<I', zlib.crc32(start)) + start\n"
                             "open('claims.7z', 'wb').write(sig + packed + h)\n",
        dir);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string archive = dir + "/claims.7z";
    // Three packed bytes claiming 3·2^62 unpacked must send the archive to the program. A wrapped
    // sum would look small enough to decode in place.
    EXPECT_TRUE(Brackwen::planSevenZipHandOver({archive}, int64_t(std::filesystem::file_size(archive))).throughTheProgram);
}
