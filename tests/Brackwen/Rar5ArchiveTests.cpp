// RAR 5 sets and entries that libarchive 3.6.2 reads without a word of
// trouble although they lack volumes, or refuses although they are plain.
// No tool here writes RAR: the archives are built from the format's
// documented block layout by rar5.py below (stored entries only).

#include "Brackwen/Rar5Headers.h"
#include "tests/Brackwen/ArchiveFixtures.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

using namespace Fixtures;
namespace fs = std::filesystem;

namespace {

// block(kind, flags, fields, extra, data) is one header block with its data;
// entry(name, part, whole, before, after, extra, flags) a file block holding
// `part` of `whole`; volumes(files, room, base) writes a set whose volumes
// hold `room` bytes of data each.
const char* const rar5Builder = R"(
import struct, zlib
def vint(n):
    out = bytearray()
    while True:
        b, n = n & 0x7f, n >> 7
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)
def block(kind, flags, fields, extra=b'', data=None):
    body = vint(kind) + vint(flags | (0x0001 if extra else 0) | (0x0002 if data is not None else 0))
    body += (vint(len(extra)) if extra else b'') + (vint(len(data)) if data is not None else b'') + fields + extra
    head = vint(len(body)) + body
    return struct.pack('<I', zlib.crc32(head)) + head + (data or b'')
def entry(name, part, whole, before=False, after=False, extra=b'', fileflags=0x0004, crc=None):
    crc = zlib.crc32(part if before or after else whole) if crc is None else crc
    fields = vint(fileflags) + vint(len(whole)) + vint(0o40755 if fileflags & 1 else 0o100644)
    fields += (struct.pack('<I', crc) if fileflags & 0x0004 else b'') + vint(0) + vint(1) + vint(len(name)) + name
    return block(2, (0x0008 if before else 0) | (0x0010 if after else 0), fields, extra, part)
def encryption(flags):
    record = vint(0x01) + vint(0) + vint(flags) + bytes([15]) + bytes(16) + bytes(range(16)) + bytes(12)
    return vint(len(record)) + record
def archive(blocks, number=None, more=False):
    head = vint(0)
    if number is not None:
        head = vint(0x0001 | (0x0002 if number else 0)) + (vint(number) if number else b'')
    return b'Rar!\x1a\x07\x01\x00' + block(1, 0, head) + b''.join(blocks) + block(5, 0, vint(1 if more else 0))
def volumes(files, room, base):
    sets, current, left = [], [], room
    for name, data in files:
        at = 0
        while True:
            if left == 0:
                sets.append(current)
                current, left = [], room
            take = min(left, len(data) - at)
            current.append(entry(name, data[at:at + take], data, at > 0, at + take < len(data)))
            at, left = at + take, left - take
            if at >= len(data):
                break
    sets.append(current)
    for i, blocks in enumerate(sets):
        open('%s.part%d.rar' % (base, i + 1), 'wb').write(archive(blocks, i, i + 1 < len(sets)))
)";

// Appends the test's own script to the builder and runs it in dir, so the volumes it opens by
// relative name land there. A non-zero exit stops the test and prints what Python wrote.
void buildRar5(const std::string& dir, const std::string& body)
{
    auto made = python(std::string(rar5Builder) + body, dir);
    ASSERT_EQ(made.status, 0) << made.output;
}

// Extracts through decompressEntireArchiveInPaths, which takes no tree from analysis. It blocks
// until the completion handler has reported and returns the error it received.
Foundation::ErrorPtr extractEntire(const std::vector<std::string>& paths, const std::string& destination)
{
    // The result and the flag are held by shared_ptr and captured by value. The handler, which
    // runs on another queue, therefore writes into storage that stays alive even if the wait below
    // gives up first.
    auto result = std::make_shared<Foundation::ErrorPtr>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto task = ZODArchiver::decompressEntireArchiveInPaths(
        paths, destination, 0, nullptr, nullptr,
        [result, done](std::vector<std::string>, Foundation::ErrorPtr error, ZODArchiverTaskPtr) {
            *result = std::move(error);
            // The flag is set only after the error is stored. The atomic store makes that write
            // visible to the thread polling done.
            done->store(true);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    task->resume();
    // Waits for up to 60 seconds. If the handler never runs, the returned value is the
    // default-constructed error.
    TestSupport::waitUntil([&] { return done->load(); }, std::chrono::seconds(60));
    return *result;
}

} // namespace

// Each incomplete subset of set m, and volume 1 of set e, goes through three paths: analysis,
// extraction of the chosen tree, and whole-archive extraction. All three must fail with the
// unexpected-end code and write nothing. The first two must also name the absent volume under the
// file-path key.
TEST(Rar5Archive, ASetWithoutAVolumeFailsAsMissingItAndWritesNothing)
{
    const std::string dir = makeFolder("rar5-set");
    // With room 2500, set m splits 2500 bytes into a.bin, then 2000 and 4500 bytes into b.bin.
    // With room 3000, volume 1 of set e holds all 3000 bytes of a.bin, and volume 2 holds the
    // first 3000 bytes of b.
    const std::string a = randomBytes(3000, 7), b = randomBytes(5000, 8);
    writeFile(dir + "/a.bin", a);
    writeFile(dir + "/b.bin", b);
    // m: a.bin spans volumes 1-2, b.bin 2-4, c.txt sits in 4. e: every
    // volume ends with an entry, so only the end block says more follow.
    buildRar5(dir, R"(
a, b = open('a.bin', 'rb').read(), open('b.bin', 'rb').read()
volumes([(b'a.bin', a), (b'b.bin', b), (b'c.txt', b'hello\n')], 2500, 'm')
volumes([(b'a.bin', a), (b'b.bin', b[:3000])], 3000, 'e')
)");
    const auto vol = [&](const char* name) { return dir + "/" + name; };
    // The complete set must analyse cleanly and list all three files. Its root then serves as the
    // tree requested from every incomplete subset.
    auto whole = analyze({vol("m.part1.rar"), vol("m.part2.rar"), vol("m.part3.rar"), vol("m.part4.rar")});
    ASSERT_FALSE(whole.error) << why(whole.error);
    EXPECT_EQ(listTree(whole.root), (std::vector<std::string>{"a.bin", "b.bin", "c.txt"}));
    // The cases cover a missing last volume after one, two or three given, a gap at volume 2, and
    // a missing first volume. e.part1.rar alone is a case where no entry in the given volume is
    // cut short.
    struct Case {
        std::vector<std::string> given;
        const char* missing;
    } cases[] = {
        {{"m.part1.rar"}, "m.part2.rar"},
        {{"m.part1.rar", "m.part2.rar"}, "m.part3.rar"},
        {{"m.part1.rar", "m.part2.rar", "m.part3.rar"}, "m.part4.rar"},
        {{"m.part1.rar", "m.part3.rar", "m.part4.rar"}, "m.part2.rar"},
        {{"m.part2.rar", "m.part3.rar", "m.part4.rar"}, "m.part1.rar"},
        {{"e.part1.rar"}, "e.part2.rar"},
    };
    // The trace names the last given volume and the missing one, so a failing case can be told
    // apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.back() + " given, " + c.missing + " missing");
        std::vector<std::string> paths;
        for (const auto& name : c.given)
            paths.push_back(vol(name.c_str()));
        auto listed = analyze(paths);
        ASSERT_TRUE(listed.error);
        EXPECT_EQ(listed.error->code(), ZODArchiverErrorUnexpectedEnd) << why(listed.error);
        EXPECT_EQ(listed.error->stringForKey(Foundation::NSFilePathErrorKey), vol(c.missing));

        const std::string chosen = makeFolder("rar5-set-chosen");
        auto error = extract(paths, chosen, whole.root);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZODArchiverErrorUnexpectedEnd) << why(error);
        EXPECT_EQ(error->stringForKey(Foundation::NSFilePathErrorKey), vol(c.missing));
        // The folder must be empty afterwards. This includes entries whose bytes all lie in given
        // volumes, such as c.txt when only part 2 is missing.
        EXPECT_EQ(listTree(chosen), std::vector<std::string>{});

        const std::string entire = makeFolder("rar5-set-entire");
        // Whole-archive extraction must fail the same way and leave its folder empty. Its error's
        // path is not checked.
        error = extractEntire(paths, entire);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZODArchiverErrorUnexpectedEnd) << why(error);
        EXPECT_EQ(listTree(entire), std::vector<std::string>{});
    }
    // The full set must extract byte for byte. This shows that the files the builder cut across
    // volumes are joined again.
    const std::string all = makeFolder("rar5-set-all");
    auto error = extract({vol("m.part1.rar"), vol("m.part2.rar"), vol("m.part3.rar"), vol("m.part4.rar")}, all,
                         whole.root);
    ASSERT_FALSE(error) << why(error);
    EXPECT_TRUE(readFile(all + "/a.bin") == a);
    EXPECT_TRUE(readFile(all + "/b.bin") == b);
    EXPECT_EQ(readFile(all + "/c.txt"), "hello\n");
}

TEST(Rar5Archive, VolumeNamesFollowTheSetsNaming)
{
    struct Case {
        const char* given;
        uint64_t number;
        std::optional<std::string> name;
    } cases[] = {
        {"/d/a.part1.rar", 2, "/d/a.part3.rar"},
        {"/d/a.part01.rar", 9, "/d/a.part10.rar"},
        {"/d/a.PART3.RAR", 0, "/d/a.PART1.RAR"},
        {"/d/a.rar", 0, "/d/a.rar"},
        {"/d/a.rar", 1, "/d/a.r00"},
        {"/d/a.r05", 0, "/d/a.rar"},
        {"/d/a.r05", 7, "/d/a.r06"},
        {"/d/x.zip", 1, std::nullopt},
        {"/d.part2.rar/r05", 1, std::nullopt},
    };
    // The message shows the given path and number for a failing row.
    for (const auto& c : cases)
        EXPECT_EQ(Brackwen::rarVolumeName(c.given, c.number), c.name) << c.given << " " << c.number;
}

// An encryption record is not encryption: a folder or an empty file has no
// data to encrypt, and stored data that hashes to its entry's plain checksum
// is plain. Encrypted data (tweaked checksums, padded to the AES block) is
// still refused.
TEST(Rar5Archive, EncryptionIsJudgedByTheData)
{
    // Every entry carries an encryption record. secret.txt uses a different record flag value,
    // stores 16 bytes while its header claims 5, and carries the checksum of those five x bytes,
    // so its data does not hash to it. Each other entry's data hashes to its own checksum, and the
    // folder and empty file have no data at all.
    const std::string dir = makeFolder("rar5-records");
    buildRar5(dir, R"(
text = b'plain text, a record notwithstanding\n'
blocks = [entry(b'd', b'', b'', extra=encryption(0x0001), fileflags=0x0001),
          entry(b'd/empty.txt', b'', b'', extra=encryption(0x0001)),
          entry(b'd/plain.txt', text, text, extra=encryption(0x0001)),
          entry(b'secret.txt', bytes(range(0x40, 0x50)), b'x' * 5, extra=encryption(0x0003))]
open('r.rar', 'wb').write(archive(blocks))
)");
    const std::string archive = dir + "/r.rar";
    // Analysis must succeed and list all four entries, records or not.
    auto analysis = analyze({archive});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    EXPECT_EQ(listTree(analysis.root),
              (std::vector<std::string>{"d/", "d/empty.txt", "d/plain.txt", "secret.txt"}));

    const std::string plain = makeFolder("rar5-records-plain");
    // Choosing only "d" must extract the folder, the empty file and plain.txt with its text
    // intact, and raise no error.
    auto error = extract({archive}, plain, analysis.root, std::vector<std::string>{"d"});
    ASSERT_FALSE(error) << why(error);
    EXPECT_EQ(readFile(plain + "/d/plain.txt"), "plain text, a record notwithstanding\n");
    EXPECT_EQ(listTree(plain), (std::vector<std::string>{"d/", "d/empty.txt", "d/plain.txt"}));

    const std::string all = makeFolder("rar5-records-all");
    // Extracting everything fails with the encrypted-RAR code. The three plain entries are still
    // in place afterwards, so the refusal falls on secret.txt alone.
    error = extract({archive}, all, analysis.root);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZODArchiverErrorEncryptedRARUnsupported) << why(error);
    EXPECT_EQ(listTree(all), (std::vector<std::string>{"d/", "d/empty.txt", "d/plain.txt"}));
}
