// Odd and hostile archives made byte by byte (Python's tarfile) or by Info-ZIP:
// every entry that can be written lands once under its own path, nothing is
// left behind, and every failure says why.

#include "Brackwen/EngineErrors.h"
#include "tests/Brackwen/ArchiveFixtures.h"
#include "Platform/Foundation/StringEncoding.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Fixtures;
namespace fs = std::filesystem;

// The tar bodies are Python run by `makeTar`, using its helpers `f` (file), `l` (link) and `d`
// (folder). Linking a name twice, or to itself, must leave each listed name holding "alpha" rather
// than an empty or missing file.
TEST(HostileArchive, RepeatedHardLinksLeaveOnlyTheirNames)
{
    struct Case {
        const char* label;
        const char* body;
        std::vector<std::string> expected;
    } cases[] = {
        {"linked twice", "f('a.txt', b'alpha')\nl('b.txt', 'a.txt')\nl('b.txt', 'a.txt')\n", {"a.txt", "b.txt"}},
        {"linked to itself", "f('a.txt', b'alpha')\nl('a.txt', 'a.txt')\n", {"a.txt"}},
        {"in a folder", "f('d/a.txt', b'alpha')\nl('d/b.txt', 'd/a.txt')\nl('d/b.txt', 'd/a.txt')\n",
         {"d/", "d/a.txt", "d/b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dir = makeFolder(std::string("links-") + c.label);
        std::string tar = makeTar(dir, c.body);
        auto analysis = analyze({tar});
        ASSERT_FALSE(analysis.error) << why(analysis.error);
        std::string dest = makeFolder(std::string("links-out-") + c.label);
        auto error = extract({tar}, dest, analysis.root);
        EXPECT_FALSE(error) << why(error);
        EXPECT_EQ(listTree(dest), c.expected);
        for (const auto& name : c.expected) {
            // `listTree` marks folders with a trailing "/", and folders have no content to read.
            if (name.back() != '/') {
                EXPECT_EQ(readFile(dest + "/" + name), "alpha");
            }
        }
    }
}

// Each case's pairs repeat 50 to 200 times, so a write that overtakes an earlier entry has many
// chances to show.
TEST(HostileArchive, EntriesSharingAPathKeepTheArchiveOrder)
{
    // Small files are written side by side; an entry that reuses a path or
    // links to a file must still see everything before it on disk. Each
    // case repeats so that a write out of order would show.
    struct Case {
        const char* label;
        const char* body;
        // The expected error code, compared through `codeOf`; 0 means the extraction must succeed.
        int64_t code;
        std::vector<std::pair<std::string, std::string>> expected; // path → content, "-> t" for a link to t
    } cases[] = {
        {"written twice", "for i in range(200):\n    f('n%d' % i, b'first')\n    f('n%d' % i, b'second')\n", 0,
         {{"n0", "second"}, {"n99", "second"}, {"n199", "second"}}},
        {"linked right after", "for i in range(200):\n    f('a/%d' % i, b'alpha')\n    l('b/%d' % i, 'a/%d' % i)\n", 0,
         {{"a/0", "alpha"}, {"b/0", "alpha"}, {"b/199", "alpha"}}},
        {"a link replaces a file and a file a link",
         "for i in range(100):\n    f('s%d' % i, b'x')\n    l('s%d' % i, 'elsewhere', tarfile.SYMTYPE)\n"
         "    l('t%d' % i, 'elsewhere', tarfile.SYMTYPE)\n    f('t%d' % i, b'data')\n",
         0, {{"s0", "-> elsewhere"}, {"s99", "-> elsewhere"}, {"t0", "data"}, {"t99", "data"}}},
        {"a folder where a file is", "for i in range(50):\n    f('x%d' % i, b'file')\n    f('x%d/y' % i, b'inner')\n",
         0, {{"x0/y", "inner"}, {"x49/y", "inner"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dir = makeFolder(std::string("order-") + c.label);
        std::string tar = makeTar(dir, c.body);
        auto analysis = analyze({tar});
        ASSERT_FALSE(analysis.error) << why(analysis.error);
        std::string dest = makeFolder(std::string("order-out-") + c.label);
        auto error = extract({tar}, dest, analysis.root);
        EXPECT_EQ(codeOf(error), c.code) << why(error);
        for (const auto& [path, content] : c.expected) {
            SCOPED_TRACE(path);
            const std::string full = dest + "/" + path;
            // A "-> " prefix marks an expected symbolic link, checked without following it.
            if (content.starts_with("-> ")) {
                ASSERT_TRUE(fs::is_symlink(full));
                EXPECT_EQ(fs::read_symlink(full).string(), content.substr(3));
            } else {
                // `symlink_status` does not follow links, so a link left at the path fails here
                // instead of passing as its target.
                ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(full)));
                EXPECT_EQ(readFile(full), content);
            }
        }
        // For the hard-link case, one sample pair must share an inode. Equal contents alone would
        // also pass for a copy.
        if (std::string(c.label) == "linked right after") {
            struct stat a {}, b {};
            ASSERT_EQ(::stat((dest + "/a/7").c_str(), &a), 0);
            ASSERT_EQ(::stat((dest + "/b/7").c_str(), &b), 0);
            EXPECT_EQ(a.st_ino, b.st_ino);
        }
    }
}

TEST(HostileArchive, WhatAnEarlierEntryPutInTheWayIsStillAskedAbout)
{
    // In a folder the extraction made, only the archive itself can have put
    // a name in the way; the question must come all the same.
    struct Case {
        const char* label;
        const char* body;
        // Answering "skip" keeps whichever entry arrived first at new/x.
        bool isFolder; // what stays at new/x after the answer "skip"
    } cases[] = {
        {"the same path twice", "f('new/x', b'first')\nf('new/x', b'second')\n", false},
        {"a folder entry, then a file", "d('new/x')\nf('new/x', b'data')\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dir = makeFolder(std::string("asked-") + c.label);
        std::string tar = makeTar(dir, c.body);
        auto analysis = analyze({tar});
        ASSERT_FALSE(analysis.error) << why(analysis.error);
        std::string dest = makeFolder(std::string("asked-out-") + c.label);
        std::atomic<int> asked{0};
        ExtractOptions options;
        // The handler is given the path and counts each question. Per the comment on its return, 2
        // answers "skip".
        options.conflictHandler = [&](const std::string&) {
            ++asked;
            return uint64_t(2); // skip
        };
        auto error = extract({tar}, dest, analysis.root, std::nullopt, options);
        EXPECT_FALSE(error) << why(error);
        // The first entry meets nothing, so it raises no question; only the second entry, which
        // collides with it, must ask.
        EXPECT_EQ(asked, 1);
        if (c.isFolder)
            EXPECT_TRUE(fs::is_directory(dest + "/new/x"));
        else
            EXPECT_EQ(readFile(dest + "/new/x"), "first");
    }
}

TEST(HostileArchive, NamesDifferingOnlyInUndecodableBytesAreAllWritten)
{
    std::string dir = makeFolder("bytes");
    // Python's tarfile writes lone surrogates as raw bytes (0xFF and 0xFE here), so the names are
    // not valid UTF-8. Two files and two folders differ only in that one byte.
    std::string tar = makeTar(dir, "f('bad-\\udcff.txt', b'one')\n"
                                   "f('bad-\\udcfe.txt', b'two')\n"
                                   "f('dir-\\udcff/in.txt', b'three')\n"
                                   "f('dir-\\udcfe/in.txt', b'four')\n");
    auto analysis = analyze({tar});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    const auto& files = analysis.root->files();
    ASSERT_EQ(files.size(), 2u);
    // Both bytes are undecodable, so showing each as one shared substitute would merge two
    // entries. The shown names must differ.
    EXPECT_NE(files[0]->name(), files[1]->name());
    EXPECT_EQ(files[0]->rawName(), "bad-\xff.txt");
    EXPECT_EQ(files[1]->rawName(), "bad-\xfe.txt");
    for (const auto& f : files)
        EXPECT_TRUE(Foundation::isValidUTF8(f->name())) << f->name();

    // The names the tree shows are the names written.
    std::string dest = makeFolder("bytes-out");
    auto error = extract({tar}, dest, analysis.root);
    ASSERT_FALSE(error) << why(error);
    // The tree `analyze` built and the files on disk must list the same names.
    EXPECT_EQ(listTree(dest), listTree(analysis.root));
    EXPECT_EQ(readFile(dest + "/" + files[0]->name()), "one");
    EXPECT_EQ(readFile(dest + "/" + files[1]->name()), "two");
    const auto& dirs = analysis.root->directories();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(readFile(dest + "/" + dirs[0]->name() + "/in.txt"), "three");
    EXPECT_EQ(readFile(dest + "/" + dirs[1]->name() + "/in.txt"), "four");

    // A selection by stored bytes takes exactly that entry.
    std::string one = makeFolder("bytes-one");
    // A selection given in stored bytes must match by those bytes, not by the shown name.
    error = extract({tar}, one, analysis.root, std::vector<std::string>{"bad-\xfe.txt"});
    ASSERT_FALSE(error) << why(error);
    EXPECT_EQ(listTree(one), std::vector<std::string>{files[1]->name()});
    EXPECT_EQ(readFile(one + "/" + files[1]->name()), "two");
}

TEST(HostileArchive, OnlySetIdBitsAreDropped)
{
    std::string dir = makeFolder("modes");
    std::string tar = makeTar(dir, "d('shared', 0o1777)\n"
                                   "f('shared/suid', b'x', 0o4755)\n"
                                   "f('shared/sgid', b'x', 0o2750)\n"
                                   "d('group', 0o2775)\n");
    auto analysis = analyze({tar});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    std::string dest = makeFolder("modes-out");
    ASSERT_FALSE(extract({tar}, dest, analysis.root));
    struct Case {
        const char* path;
        mode_t mode;
    } cases[] = {{"shared", 01777}, {"shared/suid", 0755}, {"shared/sgid", 0750}, {"group", 0775}};
    for (const auto& c : cases) {
        struct stat st {};
        ASSERT_EQ(::stat((dest + "/" + c.path).c_str(), &st), 0) << c.path;
        // 07777 keeps the permission and special bits and drops the file-type bits of `st_mode`.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
    }
}

TEST(HostileArchive, FailedExtractionRemovesTheFoldersItMadeAndKeepsCompleteFiles)
{
    std::string dir = makeFolder("encrypted");
    writeFile(dir + "/plain/p.txt", "plain");
    writeFile(dir + "/deep/er/s.txt", "secret");
    // plain/ is stored unencrypted, and deep/ is encrypted with the passphrase "right".
    ASSERT_EQ(run("zip -qr mixed.zip plain && zip -qr -P right mixed.zip deep", dir).status, 0);
    auto analysis = analyze({dir + "/mixed.zip"});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    struct Case {
        const char* label;
        ExtractOptions options;
        int64_t code;
    } cases[] = {
        {"no passphrase", {}, ZODArchiverErrorPassphraseRequired},
        {"wrong passphrase", {std::string("wrong"), 0, [] { return std::optional<std::string>(); }, nullptr, nullptr},
         ZODArchiverErrorWrongPassphrase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dest = makeFolder(std::string("encrypted-out-") + c.label);
        // The folder deep/kept existed before the extraction, so the cleanup must leave it even
        // though deep/er is removed.
        fs::create_directories(dest + "/deep/kept");
        auto error = extract({dir + "/mixed.zip"}, dest, analysis.root, std::nullopt, c.options);
        EXPECT_EQ(codeOf(error), c.code) << why(error);
        // deep/er was made by the failed run and is gone. plain/p.txt was finished before the
        // failure and is kept.
        EXPECT_EQ(listTree(dest), (std::vector<std::string>{"deep/", "deep/kept/", "plain/", "plain/p.txt"}));
    }
}

TEST(HostileArchive, AbsoluteNamesLandInsideAndOnlyClimbingEntriesAreRefused)
{
    // As GNU tar and bsdtar do: a leading "/" is dropped, also from a hard
    // link's target; an entry that climbs out is refused alone.
    std::string dir = makeFolder("absolute");
    std::string tar = makeTar(dir, "d('/abs')\n"
                                   "f('/abs/file', b'alpha')\n"
                                   "l('/abs/link', '/abs/file')\n"
                                   "f('//twice/x', b'twice')\n"
                                   "f('../up.txt', b'up')\n"
                                   "f('a/../../up2.txt', b'up')\n"
                                   "f('rel.txt', b'rel')\n");
    // "/abs" becomes "abs" and "//twice/x" becomes "twice/x". The two entries that climb out
    // through ".." are absent.
    const std::vector<std::string> expected{"abs/", "abs/file", "abs/link", "rel.txt", "twice/", "twice/x"};
    // Shared by both extraction paths: the error is `UnsafeEntry` and names the climbing entry,
    // yet every other entry is written. The hard link, whose target also lost its "/", must share
    // the file's inode.
    auto check = [&](const std::string& dest, const Foundation::ErrorPtr& error) {
        EXPECT_EQ(codeOf(error), ZODArchiverErrorUnsafeEntry) << why(error);
        EXPECT_NE(why(error).find("../up.txt"), std::string::npos) << why(error);
        EXPECT_EQ(listTree(dest), expected);
        EXPECT_EQ(readFile(dest + "/abs/link"), "alpha");
        struct stat file {}, link {};
        ASSERT_EQ(::stat((dest + "/abs/file").c_str(), &file), 0);
        ASSERT_EQ(::stat((dest + "/abs/link").c_str(), &link), 0);
        EXPECT_EQ(file.st_ino, link.st_ino);
        // One ".." from `dest` lands in its parent, so that is where an escaped file would appear.
        EXPECT_FALSE(fs::exists(fs::path(dest).parent_path() / "up.txt"));
        EXPECT_FALSE(fs::exists(fs::path(dest).parent_path() / "up2.txt"));
    };
    auto analysis = analyze({tar});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    std::string chosen = makeFolder("absolute-out/chosen");
    // "up.txt" is selected on purpose, so its refusal must come from the climbing path itself
    // rather than from being left out of the selection.
    check(chosen, extract({tar}, chosen, analysis.root, std::vector<std::string>{"abs", "twice", "up.txt", "rel.txt"}));
    std::string everything = makeFolder("absolute-out/everything");
    check(everything, extractEverything({tar}, everything).error);
}

TEST(HostileArchive, PipesAreMadeAndDevicesAreMadeOrNamedAsNotWritten)
{
    std::string dir = makeFolder("special");
    std::string tar = makeTar(dir, "special('fifo', tarfile.FIFOTYPE)\n"
                                   "special('null', tarfile.CHRTYPE)\n"
                                   "special('disk', tarfile.BLKTYPE)\n"
                                   "f('real.txt', b'real')\n");
    auto analysis = analyze({tar});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    std::string dest = makeFolder("special-out");
    auto error = extract({tar}, dest, analysis.root);
    // A FIFO is made whether or not device nodes can be, and the regular file is written either
    // way.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dest + "/fifo")));
    EXPECT_EQ(readFile(dest + "/real.txt"), "real");
    // Only where the user may make device nodes (as root, here) are they made.
    if (fs::exists(fs::symlink_status(dest + "/null"))) {
        EXPECT_FALSE(error) << why(error);
        struct stat null {}, disk {};
        ASSERT_EQ(::lstat((dest + "/null").c_str(), &null), 0);
        ASSERT_EQ(::lstat((dest + "/disk").c_str(), &disk), 0);
        EXPECT_TRUE(S_ISCHR(null.st_mode));
        EXPECT_TRUE(S_ISBLK(disk.st_mode));
        // The test expects both nodes to carry device number 1,3.
        EXPECT_EQ(null.st_rdev, makedev(1, 3));
        EXPECT_EQ(disk.st_rdev, makedev(1, 3));
    } else {
        // When device nodes cannot be made, one `CannotWrite` error names both of them, while
        // everything else is still written.
        EXPECT_EQ(codeOf(error), ZODArchiverErrorCannotWrite) << why(error);
        EXPECT_NE(why(error).find("null"), std::string::npos) << why(error);
        EXPECT_NE(why(error).find("disk"), std::string::npos) << why(error);
        EXPECT_EQ(listTree(dest), (std::vector<std::string>{"fifo", "real.txt"}));
    }
}

TEST(HostileArchive, PlacementFailuresSayWhyAndWhich)
{
    std::string dir = makeFolder("long");
    // A single 4000-character component is too long for the file system, so placing it fails with
    // `ENAMETOOLONG`.
    const std::string longName(4000, 'n');
    std::string tar = makeTar(dir, "f('ok.txt', b'ok')\nf('" + longName + "')\n");
    auto analysis = analyze({tar});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    std::string dest = makeFolder("long-out");
    auto error = extract({tar}, dest, analysis.root);
    ASSERT_EQ(codeOf(error), ZODArchiverErrorCannotWrite) << why(error);
    // The message must give both the system's reason and the name that failed, and the entry
    // before it must still be written.
    EXPECT_NE(error->localizedDescription().find(std::strerror(ENAMETOOLONG)), std::string::npos) << why(error);
    EXPECT_NE(error->localizedDescription().find(longName), std::string::npos);
    EXPECT_EQ(listTree(dest), std::vector<std::string>{"ok.txt"});

    // The destination folder is missing here. The error must say so and name the path without
    // blaming the archive, and the folder must not be created.
    std::string gone = dest + "/missing";
    error = extract({tar}, gone, analysis.root);
    EXPECT_NE(why(error).find("The destination folder does not exist"), std::string::npos) << why(error);
    EXPECT_EQ(why(error).find("archive file"), std::string::npos) << why(error);
    EXPECT_NE(why(error).find(gone), std::string::npos) << why(error);
    EXPECT_FALSE(fs::exists(gone));
}

TEST(HostileArchive, TwoStoredNamesNeverShareOneFile)
{
    // The escaped form of an undecodable name may also be stored as such.
    std::string dir = makeFolder("clash");
    // The first name is stored as the literal text "bad-%FF.txt". The second holds a raw 0xFF byte
    // whose escaped form is the same text, so both map to one path.
    std::string tar = makeTar(dir, "f('bad-%FF.txt', b'first')\nf('bad-\\udcff.txt', b'second')\n");
    auto analysis = analyze({tar});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    std::string dest = makeFolder("clash-out");
    auto error = extract({tar}, dest, analysis.root);
    // The first entry keeps the path, and the second is refused with `CannotWrite` naming that
    // path, rather than overwriting "first".
    EXPECT_EQ(codeOf(error), ZODArchiverErrorCannotWrite) << why(error);
    EXPECT_NE(why(error).find("bad-%FF.txt"), std::string::npos) << why(error);
    EXPECT_EQ(listTree(dest), std::vector<std::string>{"bad-%FF.txt"});
    EXPECT_EQ(readFile(dest + "/bad-%FF.txt"), "first");
}

// `ENOSPC` and `EDQUOT` map to `DiskFull`; the other errno values map to `CannotWrite`.
TEST(EngineErrorText, EveryPlacementErrnoIsNamedWithItsPath)
{
    struct Case {
        int err;
        int64_t code;
    } cases[] = {
        {ENAMETOOLONG, ZODArchiverErrorCannotWrite}, {EROFS, ZODArchiverErrorCannotWrite},
        {EACCES, ZODArchiverErrorCannotWrite},       {EPERM, ZODArchiverErrorCannotWrite},
        {ENOSPC, ZODArchiverErrorDiskFull},          {EDQUOT, ZODArchiverErrorDiskFull},
    };
    for (const auto& c : cases) {
        auto error = Brackwen::errorFromWriteErrno(c.err, "/dest/entry.txt");
        EXPECT_EQ(error->code(), c.code) << c.err;
        const std::string text = error->localizedDescription();
        // `rfind` starting at position 0 can only match at 0, so this checks that the text begins
        // with the code's description. The system's reason and the path must follow somewhere in
        // the text.
        EXPECT_EQ(text.rfind(ZODArchiverErrorDescription(c.code), 0), 0u) << text;
        EXPECT_NE(text.find(std::strerror(c.err)), std::string::npos) << text;
        EXPECT_NE(text.find("/dest/entry.txt"), std::string::npos) << text;
    }
}

// Read failures that only damage (or a volume of another set) explains are
// told as damage, never as an unknown error.
TEST(EngineErrorText, DamageToldInLibarchivesWordsIsDamage)
{
    for (const char* message : {"Tar entry has negative size", "Mismatch of file parts split across multi-volume archive",
                                "Malformed 7-Zip archive", "Inconsistent compressed size: 7 in central directory, 9 in local header",
                                "Illegal zisofs block pointers", "Distance pointer overflow"}) {
        // Each message must map to `Damaged` rather than an unknown error, whatever the archive
        // path.
        auto error = Brackwen::errorFromReadMessage(message, -1, "/a/x.tar");
        EXPECT_EQ(error->code(), ZODArchiverErrorDamaged) << message;
    }
}
