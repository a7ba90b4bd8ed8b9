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

std::string why(const Foundation::ErrorPtr& e)
{
    return e ? std::to_string(e->code()) + " " + e->stringForKey(ZODArchiverUnderlyingMessageKey) : "no error";
}

std::vector<std::string> volumesStartingWith(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> volumes;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(prefix))
            volumes.push_back(e.path().string());
    std::sort(volumes.begin(), volumes.end());
    return volumes;
}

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
