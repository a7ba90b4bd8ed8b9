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

std::string why(const Foundation::ErrorPtr& e)
{
    return e ? std::to_string(e->code()) + " " + e->localizedDescription() : std::string("no error");
}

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
