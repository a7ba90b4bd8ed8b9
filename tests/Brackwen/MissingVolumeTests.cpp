// A set of volumes with one left out fails as a missing volume that names
// the file, whatever the reader would have made of the bytes.

#include "Brackwen/VolumeNames.h"
#include "tests/Brackwen/ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace Fixtures;
namespace fs = std::filesystem;

// The cases give missingVolumeName only lists of paths and no files, so every answer comes from
// the numbering alone. A name comes back only where the gap can be seen. With 001, 002 and 004 the
// answer is 003. A .zNN set counts .zip as its closing volume, so .z01 on its own names s.zip. In
// the .rar and .rNN naming, .rar comes before .r00, so .r00 and .r01 name o.rar. Mixed bases,
// lettered split names, lone files and a repeated path give no answer.
TEST(MissingVolume, NamedFromTheNumbering)
{
    using V = std::vector<std::string>;
    struct Case {
        V given;
        std::optional<std::string> missing;
    } cases[] = {
        {{"/d/x.7z.001", "/d/x.7z.002", "/d/x.7z.004"}, "/d/x.7z.003"},
        {{"/d/x.7z.003", "/d/x.7z.001"}, "/d/x.7z.002"},
        {{"/d/x.7z.001", "/d/x.7z.002"}, std::nullopt}, // the last is never known from names
        {{"/d/x.7z.002", "/d/x.7z.003"}, std::nullopt},
        {{"/d/t.tar.00", "/d/t.tar.02"}, "/d/t.tar.01"},
        {{"/d/s.z01", "/d/s.z02", "/d/s.z03"}, "/d/s.zip"},
        {{"/d/s.z01"}, "/d/s.zip"},
        {{"/d/s.z01", "/d/s.z03", "/d/s.zip"}, "/d/s.z02"},
        {{"/d/s.z02", "/d/s.zip"}, "/d/s.z01"},
        {{"/d/s.z01", "/d/s.z02", "/d/s.zip"}, std::nullopt},
        {{"/d/r.part01.rar", "/d/r.part03.rar"}, "/d/r.part02.rar"},
        {{"/d/r.part2.rar", "/d/r.part3.rar"}, "/d/r.part1.rar"},
        {{"/d/o.rar", "/d/o.r01"}, "/d/o.r00"},
        {{"/d/o.r00", "/d/o.r01"}, "/d/o.rar"},
        {{"/d/o.rar", "/d/o.r00", "/d/o.r01"}, std::nullopt},
        {{"/d/a.zip"}, std::nullopt},
        {{"/d/a.rar"}, std::nullopt},
        {{"/d/a.001"}, std::nullopt},
        {{"/d/a.7z.001", "/d/b.7z.003"}, std::nullopt}, // not one set
        {{"/d/part_aa", "/d/part_ac"}, std::nullopt},
        {{"/d/x.7z.001", "/d/x.7z.001"}, std::nullopt},
    };
    // The message prints the first and last given path, which is enough to find a failing row in
    // the table.
    for (const auto& c : cases)
        EXPECT_EQ(Brackwen::missingVolumeName(c.given), c.missing) << c.given.front() << " … " << c.given.back();
}

// The volumes here are real files written by 7zz, zip and split. The missing name must come from
// analysis, whatever the incomplete bytes would parse as.
TEST(MissingVolume, SetsWithAVolumeLeftOutFailBeforeAnythingIsRead)
{
    const std::string dir = makeFolder("missing-volume");
    // 700 << 10 is 700 KiB of random data, which cannot be compressed. At 200 KiB per volume, with
    // headers, it yields the four volumes the cases use: 001 to 004, 00 to 03, and .z01 to .z03
    // plus .zip.
    writeFile(dir + "/src/big.bin", randomBytes(700 << 10, 5));
    writeFile(dir + "/src/small.txt", "small");
    // -mx=0 and -0 store the data without compression, so the volume count depends only on the
    // sizes.
    ASSERT_EQ(run("7zz a -bd -bso0 -mx=0 -v200k ../v.7z big.bin small.txt", dir + "/src").status, 0);
    ASSERT_EQ(run("zip -q -0 -s 200k ../s.zip big.bin small.txt", dir + "/src").status, 0);
    // split -d gives decimal suffixes starting at 00, appended to the t.tar. prefix.
    ASSERT_EQ(run("tar cf - big.bin small.txt | split -d -b 200k - ../t.tar.", dir + "/src").status, 0);
    const auto at = [&](const char* name) { return dir + "/" + name; };
    struct Case {
        std::vector<std::string> given;
        std::string missing;
    } cases[] = {
        {{at("v.7z.001"), at("v.7z.002"), at("v.7z.004")}, at("v.7z.003")},
        {{at("s.z01"), at("s.z02"), at("s.z03")}, at("s.zip")},
        {{at("s.z01"), at("s.z03"), at("s.zip")}, at("s.z02")},
        {{at("t.tar.00"), at("t.tar.02"), at("t.tar.03")}, at("t.tar.01")},
    };
    // The complete tar set is analysed first. Its tree is reused below to ask for every entry from
    // a set that lacks a part.
    auto whole = analyze({at("t.tar.00"), at("t.tar.01"), at("t.tar.02"), at("t.tar.03")});
    ASSERT_FALSE(whole.error) << why(whole.error);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        // Checking that each given volume exists makes sure the failure comes from the left-out
        // one and not from a misnamed fixture.
        for (const auto& path : c.given)
            ASSERT_TRUE(fs::exists(path)) << path;
        auto analysis = analyze(c.given);
        ASSERT_TRUE(analysis.error);
        EXPECT_EQ(analysis.error->code(), ZODArchiverErrorUnexpectedEnd) << why(analysis.error);
        EXPECT_EQ(analysis.error->stringForKey(Foundation::NSFilePathErrorKey), c.missing);
    }
    // A tar split with a part left out reads as other bytes in its place.
    const std::string out = makeFolder("missing-volume-out");
    // Extraction uses the tree of the whole set but leaves out t.tar.01. It must still name
    // t.tar.01 rather than read the next part's bytes in its place.
    auto error = extract({at("t.tar.00"), at("t.tar.02"), at("t.tar.03")}, out, whole.root);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZODArchiverErrorUnexpectedEnd) << why(error);
    EXPECT_EQ(error->stringForKey(Foundation::NSFilePathErrorKey), at("t.tar.01"));
    // The destination must stay empty: nothing from the parts before the gap is left behind.
    EXPECT_EQ(listTree(out), std::vector<std::string>{});
}
