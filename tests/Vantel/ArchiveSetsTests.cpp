// Which files are the volumes of one archive, given all at once or one alone.

#include "Vantel/ArchiveSets.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Names in one folder with the same base and a volume number form one set. A set is ordered by
// that number read as a number, so part10 follows part2. A split zip lists its .zNN volumes before
// the .zip, whatever the letter case.
TEST(ArchiveSets, VolumesOfOneArchiveGoTogetherInNumberOrderOthersAlone)
{
    using Sets = std::vector<std::vector<std::string>>;
    struct Case {
        std::vector<std::string> paths;
        Sets expected;
    };
    // Rows where no name has a volume number, where the number has 23 digits, or where the base or
    // folder differs give one single-name set per path; an empty input gives no sets.
    const Case cases[] = {
        {{"/d/a.zip", "/d/b.zip"}, {{"/d/a.zip"}, {"/d/b.zip"}}},
        {{"/d/a.7z.003", "/d/a.7z.001", "/d/a.7z.002"}, {{"/d/a.7z.001", "/d/a.7z.002", "/d/a.7z.003"}}},
        {{"/d/s.part10.rar", "/d/s.part2.rar", "/d/s.part1.rar"},
         {{"/d/s.part1.rar", "/d/s.part2.rar", "/d/s.part10.rar"}}},
        {{"/d/z.zip", "/d/z.z02", "/d/z.z01"}, {{"/d/z.z01", "/d/z.z02", "/d/z.zip"}}},
        {{"/d/Z.ZIP", "/d/Z.Z01"}, {{"/d/Z.Z01", "/d/Z.ZIP"}}},
        // Same suffixes, other base or other folder: other archives.
        {{"/d/a.7z.001", "/d/b.7z.001", "/e/a.7z.002"}, {{"/d/a.7z.001"}, {"/d/b.7z.001"}, {"/e/a.7z.002"}}},
        // A mix keeps each set where its first volume came.
        {{"/d/one.zip", "/d/a.7z.002", "/d/two.tar", "/d/a.7z.001"},
         {{"/d/one.zip"}, {"/d/a.7z.001", "/d/a.7z.002"}, {"/d/two.tar"}}},
        // No volume number: names that only look alike.
        {{"/d/a.7z", "/d/a.zip", "/d/a.rar", "/d/a.part.rar"}, {{"/d/a.7z"}, {"/d/a.zip"}, {"/d/a.rar"}, {"/d/a.part.rar"}}},
        {{"/d/big.99999999999999999999999", "/d/big.001"}, {{"/d/big.99999999999999999999999"}, {"/d/big.001"}}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vantel::archiveSets(c.paths), c.expected) << ::testing::PrintToString(c.paths);
}

TEST(ArchiveSets, AVolumeGivenAloneBringsTheSiblingsOfItsSetFromItsFolder)
{
    // Real files are needed because siblings are looked up in the volume's folder; the folder is
    // removed first so files left from a previous run cannot join a set.
    const fs::path folder = fs::path(TestSupport::scratchDirectory()) / "siblings";
    fs::remove_all(folder);
    // A directory with a volume's name is not taken as a volume, so the a.7z set ends at 003.
    fs::create_directories(folder / "a.7z.004"); // a folder: no volume
    for (const char* name : {"a.7z.001", "a.7z.002", "a.7z.003", "b.7z.001", "s.part1.rar", "s.part2.rar",
                             "s.part10.rar", "z.z01", "z.z02", "z.zip", "lone.zip", "report.2023", "report.2024",
                             "c.tar.001", "c.tar.002"})
        std::ofstream(folder / name) << name;
    const std::string d = folder.string() + "/";
    using Paths = std::vector<std::string>;
    struct Case {
        Paths given;
        Paths expected;
    };
    // Giving any one volume of a set (the first, a middle one, or the .zip of a split zip) brings
    // back the whole set in number order. Two volumes of one set are completed the same way.
    const Case cases[] = {
        {{d + "a.7z.002"}, {d + "a.7z.001", d + "a.7z.002", d + "a.7z.003"}},
        {{d + "a.7z.001"}, {d + "a.7z.001", d + "a.7z.002", d + "a.7z.003"}},
        {{d + "a.7z.003", d + "a.7z.001"}, {d + "a.7z.001", d + "a.7z.002", d + "a.7z.003"}},
        {{d + "z.zip"}, {d + "z.z01", d + "z.z02", d + "z.zip"}},
        {{d + "z.z02"}, {d + "z.z01", d + "z.z02", d + "z.zip"}},
        {{d + "s.part1.rar"}, {d + "s.part1.rar", d + "s.part2.rar", d + "s.part10.rar"}},
        {{d + "c.tar.002"}, {d + "c.tar.001", d + "c.tar.002"}},
        // Nothing to complete.
        {{d + "b.7z.001"}, {d + "b.7z.001"}},
        {{d + "lone.zip"}, {d + "lone.zip"}},
        // Numbered names without a first volume are not taken for a set.
        {{d + "report.2024"}, {d + "report.2024"}},
        // Several archives are left as given.
        {{d + "a.7z.002", d + "lone.zip"}, {d + "a.7z.002", d + "lone.zip"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vantel::completedVolumeSet(c.given), c.expected) << ::testing::PrintToString(c.given);
}

TEST(ArchiveSets, AnArchiveIsNamedWithoutItsVolumeSuffixAndExtensions)
{
    // Names lose the volume suffix and every archive extension, such as .tar.gz, .tgz or .7z.001.
    // An inner dot, as in my.files or v1.2, stays, and a name with no extension or only a leading
    // dot is kept whole.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/d/a.zip"}, "a"},
        {{"/d/photos 2024.tar.gz"}, "photos 2024"},
        {{"/d/a.7z.001", "/d/a.7z.002"}, "a"},
        {{"/d/z.z01", "/d/z.zip"}, "z"},
        {{"/d/my.files.part1.rar"}, "my.files"},
        {{"/d/c.tar.001"}, "c"},
        {{"/d/README"}, "README"},
        {{"/d/.hidden"}, ".hidden"},
        {{"/d/v1.2.tgz"}, "v1.2"},
    };
    for (const auto& [volumes, name] : cases)
        EXPECT_EQ(Vantel::archiveSetName(volumes), name) << volumes.front();
}

} // namespace
