// Every entry an archive lists is written, or named in the failure: hard
// links whose data travels with a later link, pipes and device nodes, and
// entries the reader cannot read.

#include "tests/Brackwen/ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace Fixtures;
namespace fs = std::filesystem;

namespace {

ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// newc.cpio and crc.cpio written byte by byte: a set of three links whose
// data is with the last (as GNU cpio writes them), a pair whose data is with
// the first, and a plain file.
const char* const cpioScript = R"(
def cpio(path, magic, entries):
    out = bytearray()
    def pad():
        while len(out) % 4: out.append(0)
    for name, ino, mode, nlink, data in entries + [('TRAILER!!!', 0, 0, 1, b'')]:
        n = name.encode() + b'\0'
        check = sum(data) & 0xffffffff if magic == '070702' else 0
        fields = [ino, mode, 0, 0, nlink, 1700000000, len(data), 0, 0, 0, 0, len(n), check]
        out += (magic + ''.join('%08X' % f for f in fields)).encode() + n
        pad(); out += data; pad()
    open(path, 'wb').write(out)
d = b'0123456789'
for magic, name in (('070701', 'newc.cpio'), ('070702', 'crc.cpio')):
    cpio(name, magic, [('set', 1, 0o40755, 2, b''), ('set/file', 2, 0o100644, 3, b''),
                       ('set/link1', 2, 0o100644, 3, b''), ('set/link2', 2, 0o100644, 3, d),
                       ('first', 3, 0o100644, 2, d), ('second', 3, 0o100644, 2, b''),
                       ('plain.txt', 4, 0o100600, 1, b'plain')])
)";

// Damage the reader does not call an error, written byte by byte or into
// archives bsdtar made: a stored RAR 3 whose modes name no kind of file, an
// ISO whose root lost its kind, and a tar whose entries have no usable name.
const char* const damageScript = R"(
import io, struct, tarfile, zlib
def block(htype, flags, body):
    head = struct.pack('<BHH', htype, flags, 7 + len(body)) + body
    return struct.pack('<H', zlib.crc32(head) & 0xffff) + head
rar = b'Rar!\x1a\x07\x00' + block(0x73, 0, b'\x00' * 6)
for name, data in (('a.txt', b'hello world\n'), ('dir/b.txt', b'second\n' * 3)):
    body = struct.pack('<IIBIIBBHI', len(data), len(data), 3, zlib.crc32(data), 0x5a2b3c4d, 29, 0x30,
                       len(name), 0o644) + name.encode()
    rar += block(0x74, 0x8000, body) + data
open('kindless.rar', 'wb').write(rar + block(0x7b, 0x4000, b''))
b = bytearray(open('made.iso', 'rb').read())
root = struct.unpack_from('<I', b, 16 * 2048 + 156 + 2)[0] * 2048
px = b.index(b'PX', root + 34, root + b[root])
struct.pack_into('<I', b, px + 4, 0o555)
struct.pack_into('>I', b, px + 8, 0o555)
open('rootless.iso', 'wb').write(b)
t = tarfile.open('nameless.tar', 'w', format=tarfile.USTAR_FORMAT)
for name in ('', '.'):
    i = tarfile.TarInfo(name); i.size = 3; t.addfile(i, io.BytesIO(b'abc'))
t.close()
)";

} // namespace

TEST(EveryEntry, EveryHardLinkOfACpioSetGetsItsDataWhicheverEntryCarriesIt)
{
    std::string dir = makeFolder("cpio");
    ASSERT_EQ(python(cpioScript, dir).status, 0);
    writeFile(dir + "/src/file", "0123456789");
    ASSERT_EQ(run("ln src/file src/linkfile && bsdtar --format newc -cf bsdtar.cpio -C src file linkfile", dir).status, 0);

    struct Case {
        const char* archive;
        std::vector<std::vector<std::string>> sets; // names that must be one file holding "0123456789"
        std::vector<std::string> tree;
    } cases[] = {
        {"newc.cpio",
         {{"set/file", "set/link1", "set/link2"}, {"first", "second"}},
         {"first", "plain.txt", "second", "set/", "set/file", "set/link1", "set/link2"}},
        {"crc.cpio",
         {{"set/file", "set/link1", "set/link2"}, {"first", "second"}},
         {"first", "plain.txt", "second", "set/", "set/file", "set/link1", "set/link2"}},
        {"bsdtar.cpio", {{"file", "linkfile"}}, {"file", "linkfile"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = dir + "/" + c.archive;
        auto analysis = analyze({archive});
        ASSERT_FALSE(analysis.error) << why(analysis.error);
        const std::string chosen = makeFolder(std::string("cpio-chosen-") + c.archive);
        const std::string everything = makeFolder(std::string("cpio-everything-") + c.archive);
        EXPECT_FALSE(extract({archive}, chosen, analysis.root)) << c.archive;
        auto entire = extractEverything({archive}, everything);
        EXPECT_FALSE(entire.error) << why(entire.error);
        for (const auto& dest : {chosen, everything}) {
            EXPECT_EQ(listTree(dest), c.tree);
            for (const auto& set : c.sets)
                for (const auto& name : set) {
                    EXPECT_EQ(readFile(dest + "/" + name), "0123456789") << name;
                    EXPECT_EQ(inodeOf(dest + "/" + name), inodeOf(dest + "/" + set.front())) << name;
                }
        }
    }

    // The link that carries the data, chosen without the file it links to.
    const std::string archive = dir + "/bsdtar.cpio";
    auto analysis = analyze({archive});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    const std::string alone = makeFolder("cpio-alone");
    auto error = extract({archive}, alone, analysis.root, std::vector<std::string>{"linkfile"});
    EXPECT_FALSE(error) << why(error);
    EXPECT_EQ(listTree(alone), std::vector<std::string>{"linkfile"});
    EXPECT_EQ(readFile(alone + "/linkfile"), "0123456789");
}

// Each of these once gave a success with nothing written.
TEST(EveryEntry, DamageTheReaderLetsPassIsWrittenOrNamed)
{
    std::string dir = makeFolder("damage");
    writeFile(dir + "/src/d/a.bin", randomBytes(5000));
    writeFile(dir + "/src/b.txt", "hello\n");
    ASSERT_EQ(run("bsdtar --format iso9660 -cf made.iso -C src .", dir).status, 0);
    const Fixtures::Run made = python(damageScript, dir);
    ASSERT_EQ(made.status, 0) << made.output;

    // Entries of no known kind keep their data as files.
    auto kindless = extractEverything({dir + "/kindless.rar"}, makeFolder("damage-rar"));
    EXPECT_FALSE(kindless.error) << why(kindless.error);
    const std::string rar = makeFolder("damage-rar-chosen");
    auto analysis = analyze({dir + "/kindless.rar"});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    EXPECT_FALSE(extract({dir + "/kindless.rar"}, rar, analysis.root)) << "chosen";
    EXPECT_EQ(listTree(rar), (std::vector<std::string>{"a.txt", "dir/", "dir/b.txt"}));
    EXPECT_EQ(readFile(rar + "/a.txt"), "hello world\n");
    EXPECT_EQ(readFile(rar + "/dir/b.txt"), "second\nsecond\nsecond\n");

    // A root that is not a folder, and names that are nothing: named as damage.
    for (const char* archive : {"rootless.iso", "nameless.tar"}) {
        SCOPED_TRACE(archive);
        const std::string dest = makeFolder(std::string("damage-out-") + archive);
        auto entire = extractEverything({dir + "/" + archive}, dest);
        EXPECT_EQ(codeOf(entire.error), ZODArchiverErrorDamaged) << why(entire.error);
        EXPECT_NE(why(entire.error).find("no name it can be written under"), std::string::npos) << why(entire.error);
        EXPECT_TRUE(fs::is_empty(dest));
    }
}
