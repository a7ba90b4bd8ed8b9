#include "tests/Brackwen/ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Fixtures;

namespace {

// A pax tar whose files carry the given mtimes and atimes as pax records.
std::string makeTimedTar(const std::string& dir)
{
    return makeTar(dir, "def timed(name, mtime, atime):\n"
                        "    i = tarfile.TarInfo(name); i.size = 1\n"
                        "    i.pax_headers = {'mtime': mtime, 'atime': atime}\n"
                        "    t.addfile(i, io.BytesIO(b'x'))\n"
                        "timed('future.txt', '17970987809950', '17970987809950.25')\n"
                        "timed('past.txt', '-17970987809950', '-17970987809950.5')\n"
                        "timed('edge.txt', '9223372036854775807', '-9223372036854775808')\n"
                        "timed('usual.txt', '2000000000.5', '1000000000')\n"
                        "timed('early.txt', '-1.25', '0')\n");
}

ZODDate at(int64_t seconds, int64_t nanoseconds = 0)
{
    return ZODDate(std::chrono::seconds(seconds)) + std::chrono::nanoseconds(nanoseconds);
}

} // namespace

// Times no date can hold are the earliest or the latest date, never a
// wrapped-around one; those a date can hold are kept to the nanosecond.
TEST(ArchiveTimes, TimesBeyondWhatADateHoldsAreMarkedOutOfRange)
{
    const std::string dir = makeFolder("times");
    auto analysis = analyze({makeTimedTar(dir)});
    ASSERT_FALSE(analysis.error) << analysis.error->localizedDescription();
    struct Case {
        const char* name;
        ZODDate modified;
        ZODDate accessed;
    } cases[] = {
        {"future.txt", ZODDate::max(), ZODDate::max()},
        {"past.txt", ZODDate::min(), ZODDate::min()},
        {"edge.txt", ZODDate::max(), ZODDate::min()},
        {"usual.txt", at(2000000000, 500000000), at(1000000000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZODArchiveFilePtr file;
        for (const auto& f : analysis.root->files())
            if (f->name() == c.name)
                file = f;
        ASSERT_TRUE(file);
        EXPECT_EQ(file->modificationTime(), c.modified);
        EXPECT_EQ(file->accessTime(), c.accessed);
    }
}

// Every file is written, with the time as close to the archive's as the
// file system holds.
TEST(ArchiveTimes, FilesWithTimesOutOfRangeAreWrittenWithTheirTimes)
{
    const std::string dir = makeFolder("times");
    const std::string archive = makeTimedTar(dir);
    auto analysis = analyze({archive});
    ASSERT_FALSE(analysis.error);
    const std::string out = makeFolder("out");
    auto error = extract({archive}, out, analysis.root);
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(listTree(out),
              (std::vector<std::string>{"early.txt", "edge.txt", "future.txt", "past.txt", "usual.txt"}));
    struct stat st {};
    ASSERT_EQ(::stat((out + "/usual.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 2000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
    // Past 2038 at least: file systems stop at different years.
    ASSERT_EQ(::stat((out + "/future.txt").c_str(), &st), 0);
    EXPECT_GT(st.st_mtim.tv_sec, int64_t(1) << 31);
    ASSERT_EQ(::stat((out + "/past.txt").c_str(), &st), 0);
    EXPECT_LT(st.st_mtim.tv_sec, 0);
}
