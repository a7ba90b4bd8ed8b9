// 7z archives packed with coders libarchive 3.6.2 does not decode (what
// current 7-Zip writes for executables, and Deflate64) are read by 7zz.

#include "Brackwen/SevenZipCoders.h"
#include "tests/Brackwen/ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace Fixtures;
namespace fs = std::filesystem;

namespace {

// Holds the fixture folder and the exact bytes written under its src subfolder, so that extracted
// files can be compared with them.
struct Made {
    std::string dir;
    std::string program; // executable-like data, where the branch filters act
    std::string text;
};

// Fills src with bin/tool (200 << 10 = 204800 bytes from randomBytes) and notes.txt (4000 'k'
// characters), so every archive has one folder and two files.
Made makeSources(const char* name)
{
    Made made{makeFolder(name), randomBytes(200 << 10, 3), std::string(4000, 'k')};
    writeFile(made.dir + "/src/bin/tool", made.program);
    writeFile(made.dir + "/src/notes.txt", made.text);
    return made;
}

} // namespace

// Each case packs the same two sources, and the header check must report foreign coders only where
// the table expects them.
TEST(SevenZipCoders, ForeignCodersAreToldFromTheHeader)
{
    const Made made = makeSources("coders-header");
    struct Case {
        const char* name;
        const char* switches;
        bool foreign;
    } cases[] = {
        {"arm64", "-mf=ARM64", true},
        {"riscv", "-mf=RISCV", true},
        {"deflate64", "-m0=Deflate64", true},
        {"plain-header", "-mf=ARM64 -mhc=off", true},
        {"volumes", "-mf=ARM64 -v60k", true},
        {"not-solid", "-ms=off -mf=ARM64", true},
        {"lzma2", "-m0=LZMA2", false},
        {"x86", "-mf=BCJ", false},
        {"ppc", "-mf=PPC", false},
        {"arm", "-mf=ARM", false},
        {"bcj2", "-m0=BCJ2 -m1=LZMA:d25 -m2=LZMA:d19 -m3=LZMA:d19 -mb0:1 -mb0s1:2 -mb0s2:3", false},
        {"deflate", "-m0=Deflate", false},
        {"encrypted-header", "-mf=ARM64 -mhe=on -ppw", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 7zz runs inside src and writes to ../, so the archive lands in made.dir. With -v60k it
        // is split into numbered volumes, which is why every file starting with the name is
        // collected.
        const auto made7z = run(std::string("7zz a -bd -bso0 ") + c.switches + " ../" + c.name + ".7z bin notes.txt",
                                made.dir + "/src");
        ASSERT_EQ(made7z.status, 0) << made7z.output;
        EXPECT_EQ(Brackwen::sevenZipNeedsForeignCoders(volumesStartingWith(made.dir, std::string(c.name) + ".7z")), c.foreign);
    }
    // Headers that end early or lie about their size are not read past.
    const std::string whole = readFile(made.dir + "/arm64.7z");
    // Cuts at 6 bytes, 31 bytes, 40 bytes short of the end, and 1 byte short; every cut copy of a
    // true case must come back false.
    for (size_t keep : {size_t(6), size_t(31), whole.size() - 40, whole.size() - 1}) {
        writeFile(made.dir + "/cut.7z", whole.substr(0, keep));
        EXPECT_FALSE(Brackwen::sevenZipNeedsForeignCoders({made.dir + "/cut.7z"})) << keep;
    }
    std::string lying = whole;
    // Sets the eight bytes at offset 20 to 0xff each, so the header claims far more bytes than the
    // file holds.
    lying.replace(20, 8, std::string(8, '\xff'));
    writeFile(made.dir + "/lying.7z", lying);
    EXPECT_FALSE(Brackwen::sevenZipNeedsForeignCoders({made.dir + "/lying.7z"}));
}

// For each of the four coder settings, the archive must list the same tree and extract
// byte-identical files, both in full and for one selected folder.
TEST(SevenZipCoders, ArchivesWithForeignCodersAreListedAndExtractedBy7zz)
{
    const Made made = makeSources("coders-engine");
    for (const char* switches : {"-mf=ARM64", "-mf=RISCV", "-m0=Deflate64", "-mf=ARM64 -v60k"}) {
        SCOPED_TRACE(switches);
        // Every pass writes c.7z again, so the previous pass's volumes are removed first and only
        // this pass's output is collected.
        for (const auto& old : volumesStartingWith(made.dir, "c.7z"))
            fs::remove(old);
        ASSERT_EQ(run(std::string("7zz a -bd -bso0 ") + switches + " ../c.7z bin notes.txt", made.dir + "/src").status, 0);
        const auto volumes = volumesStartingWith(made.dir, "c.7z");
        auto analysis = analyze(volumes);
        ASSERT_FALSE(analysis.error) << why(analysis.error);
        EXPECT_EQ(listTree(analysis.root), (std::vector<std::string>{"bin/", "bin/tool", "notes.txt"}));

        const std::string all = makeFolder("coders-all");
        auto error = extract(volumes, all, analysis.root);
        ASSERT_FALSE(error) << why(error);
        EXPECT_TRUE(readFile(all + "/bin/tool") == made.program);
        EXPECT_EQ(readFile(all + "/notes.txt"), made.text);

        const std::string one = makeFolder("coders-one");
        // Selecting "bin" must bring its file along and leave notes.txt out.
        error = extract(volumes, one, analysis.root, std::vector<std::string>{"bin"});
        ASSERT_FALSE(error) << why(error);
        EXPECT_EQ(listTree(one), (std::vector<std::string>{"bin/", "bin/tool"}));
        EXPECT_TRUE(readFile(one + "/bin/tool") == made.program);

        // Without 7zz the failure says what is missing, not that the
        // format is unknown, and leaves nothing half written.
        const std::string without = makeFolder("coders-without");
        ::setenv("KELVORA_7ZZ", "/nonexistent/7zz", 1);
        // Points the 7zz lookup at a path that does not exist, then restores the environment
        // before any assertion can return early.
        error = extract(volumes, without, analysis.root);
        ::unsetenv("KELVORA_7ZZ");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZODArchiverErrorBackendMissing) << why(error);
        // An empty listing means the failed extraction left no partial file or folder behind.
        EXPECT_EQ(listTree(without), std::vector<std::string>{});
    }
}
