// Conflict answers over archives split into volumes: skipping an entry moves
// the reader past its data, which may lie in a later volume than the one
// being read, and the next entry must still come out whole.

#include "tests/Brackwen/ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using namespace Fixtures;
namespace fs = std::filesystem;

namespace {

using Answer = ArchiverConflictResolving;

} // namespace

TEST(VolumeConflicts, EveryAnswerSequenceExtractsWhatItSays)
{
    const std::string dir = makeFolder("volume-conflicts");
    const char* const names[] = {"a.bin", "b.bin", "c.bin"};
    // Incompressible and larger than a volume: every entry spans a volume
    // boundary in every format.
    std::map<std::string, std::string> fresh;
    for (unsigned i = 0; i < 3; ++i)
        writeFile(dir + "/src/" + names[i], fresh[names[i]] = randomBytes(1300 << 10, 40 + i));
    const std::string files = "a.bin b.bin c.bin";
    // No tool here writes RAR: RAR 4 volumes of stored entries, built from
    // the documented block layout, an entry split across volumes continued
    // in the next one's header (its last part carries the whole file's CRC).
    writeFile(dir + "/rar.py", R"(
import struct, zlib
def block(kind, flags, body):
    head = struct.pack('<BHH', kind, flags, 7 + len(body)) + body
    return struct.pack('<H', zlib.crc32(head) & 0xffff) + head
def entry(name, part, whole, before, after):
    flags = 0x8000 | (0x01 if before else 0) | (0x02 if after else 0)
    crc = zlib.crc32(part if after else whole)
    body = struct.pack('<IIBIIBBHI', len(part), len(whole), 3, crc, 0x5a8e3100, 20, 0x30, len(name), 0o100644)
    return block(0x74, flags, body + name) + part
volumes, current, room = [], [], 1 << 20
for name in ['a.bin', 'b.bin', 'c.bin']:
    data, at = open(name, 'rb').read(), 0
    while at < len(data):
        if room == 0:
            volumes.append(current)
            current, room = [], 1 << 20
        take = min(room, len(data) - at)
        current.append(entry(name.encode(), data[at:at + take], data, at > 0, at + take < len(data)))
        at, room = at + take, room - take
volumes.append(current)
for i, parts in enumerate(volumes):
    head = b'Rar!\x1a\x07\x00' + block(0x73, 0x0011 | (0x0100 if i == 0 else 0), bytes(6))
    tail = block(0x7B, 0x4000 | (0 if i == len(volumes) - 1 else 1), b'')
    open('../r.part%d.rar' % (i + 1), 'wb').write(head + b''.join(parts) + tail)
)");
    struct Format {
        const char* name;
        std::string command;
        std::string prefix;
    } formats[] = {
        {"7z", "7zz a -bd -bso0 -v1m ../s.7z " + files, "s.7z."},
        {"7z, not solid", "7zz a -bd -bso0 -ms=off -v1m ../n.7z " + files, "n.7z."},
        {"7z, stored", "7zz a -bd -bso0 -mx=0 -v1m ../x.7z " + files, "x.7z."},
        {"split zip", "zip -q -s 1m ../y.zip " + files, "y.z"},
        {"zip", "7zz a -bd -bso0 -tzip -v1m ../w.zip " + files, "w.zip."},
        {"rar", "python3 ../rar.py", "r.part"},
        {"tar", "tar cf - " + files + " | split -d -b 1m - ../t.tar.", "t.tar."},
        {"tar.gz", "tar cf - " + files + " | gzip -1 | split -d -b 1m - ../g.tar.gz.", "g.tar.gz."},
        {"tar.bz2", "tar cf - " + files + " | bzip2 -1 | split -d -b 1m - ../b.tar.bz2.", "b.tar.bz2."},
        {"tar.xz", "tar cf - " + files + " | xz -0 | split -d -b 1m - ../j.tar.xz.", "j.tar.xz."},
        {"tar.zst", "tar cf - " + files + " | zstd -q -1 | split -d -b 1m - ../z.tar.zst.", "z.tar.zst."},
    };
    struct Sequence {
        std::vector<Answer> answers;
        const char* replaced; // which of a, b, c end up new
    } sequences[] = {
        {{Answer::skip, Answer::replace, Answer::replace}, "bc"},
        {{Answer::replace, Answer::skip, Answer::replace}, "ac"},
        {{Answer::skip, Answer::skip, Answer::replace}, "c"},
        {{Answer::skip, Answer::replaceAll}, "bc"},
        {{Answer::replace, Answer::skipAll}, "a"},
        {{Answer::skipAll}, ""},
    };
    // Stands in for an installed 7zz and tells whether it was started: these
    // archives are read in-process.
    const std::string program = dir + "/7zz", started = dir + "/started";
    writeFile(program, "#!/bin/sh\ntouch " + started + "\nexit 2\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        ASSERT_EQ(run(format.command, dir + "/src").status, 0);
        const auto volumes = volumesStartingWith(dir, format.prefix);
        ASSERT_GE(volumes.size(), 4u);
        auto analysis = analyze(volumes);
        ASSERT_FALSE(analysis.error) << why(analysis.error);
        for (const auto& sequence : sequences) {
            SCOPED_TRACE(sequence.replaced);
            const std::string dest = makeFolder("volume-conflicts-out");
            for (const char* name : names)
                writeFile(dest + "/" + name, std::string("old ") + name);
            std::atomic<size_t> asked{0};
            ExtractOptions options;
            options.conflictHandler = [&](const std::string&) { return uint64_t(sequence.answers.at(asked++)); };
            ::setenv("KELVORA_7ZZ", program.c_str(), 1);
            auto error = extract(volumes, dest, analysis.root, std::nullopt, options);
            ::unsetenv("KELVORA_7ZZ");
            EXPECT_FALSE(error) << why(error);
            EXPECT_EQ(asked, sequence.answers.size());
            for (unsigned i = 0; i < 3; ++i) {
                const bool replaced = std::string(sequence.replaced).find(char('a' + i)) != std::string::npos;
                const std::string expected = replaced ? fresh[names[i]] : std::string("old ") + names[i];
                EXPECT_TRUE(readFile(dest + "/" + names[i]) == expected) << names[i];
            }
            EXPECT_EQ(listTree(dest), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
        }
    }
    EXPECT_FALSE(fs::exists(started));
}
