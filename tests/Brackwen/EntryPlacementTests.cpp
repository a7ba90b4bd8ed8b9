// Where each entry lands when the destination or the archive is unlucky:
// names at the file system's limit, an item in the way of a folder, the
// archive itself in the way, modes that would lock the owner out, an
// archive whose directory lists entries it does not hold, and one that
// hands out other entries when read than when listed.

#include "tests/Brackwen/ArchiveFixtures.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>

using namespace Fixtures;
namespace fs = std::filesystem;

namespace {

// lstat does not follow a symlink, and the mask keeps the permission bits together with setuid,
// setgid and sticky.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace

// 255 is the usual single-name limit on Linux file systems, and 245 leaves only ten bytes to
// spare, so a temporary made by lengthening the entry's name would not fit in either case.
TEST(EntryPlacement, NamesOfEveryLengthUpToTheLimitAreWrittenAlsoOverWhatIsThere)
{
    // Every temporary beside an entry must fit in a name, however long the
    // entry's own name is.
    const size_t large = 300 * 1024; // past the size written by the writer threads
    for (size_t length : {size_t(245), size_t(255)}) {
        // The leading letter keeps the five names distinct and makes them sort as d, f, g, h, s,
        // which is the order listTree is expected to show.
        const auto name = [length](char kind) { return std::string(1, kind) + std::string(length - 1, 'n'); };
        const std::string small = name('f'), big = name('g'), symlink = name('s'), hardlink = name('h'),
                          folder = name('d');
        for (bool occupied : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (occupied ? " bytes, over existing items" : " bytes"));
            const std::string tag = std::to_string(length) + (occupied ? "-over" : "");
            std::string dir = makeFolder("limit-" + tag);
            // The hard link points at the small file, so it has to be made after that file is in
            // place under its full-length name.
            std::string tar = makeTar(dir, "f('" + small + "', b'small')\n"
                                           "f('" + big + "', b'L' * " + std::to_string(large) + ")\n"
                                           "l('" + symlink + "', 'target', tarfile.SYMTYPE)\n"
                                           "l('" + hardlink + "', '" + small + "')\n"
                                           "f('" + folder + "/in.txt', b'inner')\n");
            auto analysis = analyze({tar});
            ASSERT_FALSE(analysis.error) << why(analysis.error);
            std::string dest = makeFolder("limit-out-" + tag);
            // No conflict handler is set. In the occupied case, each name, the folder's included,
            // is first taken by a plain file holding "old", and every one of them is expected to
            // be replaced.
            if (occupied)
                for (const auto& existing : {small, big, symlink, hardlink, folder})
                    writeFile(dest + "/" + existing, "old");
            auto error = extract({tar}, dest, analysis.root);
            EXPECT_FALSE(error) << why(error);
            EXPECT_EQ(readFile(dest + "/" + small), "small");
            // The large file is big enough to go past the size the writer threads handle, so both
            // write paths meet a full-length name.
            EXPECT_EQ(readFile(dest + "/" + big), std::string(large, 'L'));
            ASSERT_TRUE(fs::is_symlink(dest + "/" + symlink));
            EXPECT_EQ(fs::read_symlink(dest + "/" + symlink).string(), "target");
            EXPECT_TRUE(fs::equivalent(dest + "/" + hardlink, dest + "/" + small));
            EXPECT_EQ(readFile(dest + "/" + folder + "/in.txt"), "inner");
            // The exact listing also proves that no temporary or leftover "old" item remains
            // beside the entries.
            EXPECT_EQ(listTree(dest), (std::vector<std::string>{folder + "/", folder + "/in.txt", small, big,
                                                                hardlink, symlink}));
        }
    }
}

TEST(EntryPlacement, AnItemInTheWayOfAFolderIsAskedAboutLikeAnyOther)
{
    std::string dir = makeFolder("inway");
    writeFile(dir + "/src/a/x.txt", "new x");
    writeFile(dir + "/src/a/deep/y.txt", "new y");
    writeFile(dir + "/src/b.txt", "new b");
    ASSERT_EQ(run("bsdtar -cf inway.tar -C src a b.txt", dir).status, 0);
    auto analysis = analyze({dir + "/inway.tar"});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    struct Case {
        const char* label;
        uint64_t answer;
        // The answers 0 to 3 stand for replace, replace all, skip and skip all, in the order of
        // the labels.
        bool replaced;
    } cases[] = {{"replace", 0, true}, {"replace all", 1, true}, {"skip", 2, false}, {"skip all", 3, false}};
    for (const auto& c : cases) {
        for (bool link : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (link ? ", a link in the way" : ", a file in the way"));
            std::string dest = makeFolder(std::string("inway-out-") + c.label);
            std::string elsewhere = makeFolder(std::string("inway-elsewhere-") + c.label);
            // In the link case, a is a directory symlink to another folder. Entries under a must
            // never be written through it.
            if (link)
                fs::create_directory_symlink(elsewhere, dest + "/a");
            else
                writeFile(dest + "/a", "old a");
            std::vector<std::string> asked;
            ExtractOptions options;
            options.conflictHandler = [&](const std::string& name) {
                asked.push_back(name);
                return c.answer;
            };
            auto error = extract({dir + "/inway.tar"}, dest, analysis.root, std::nullopt, options);
            EXPECT_FALSE(error) << why(error);
            // Only the top item in the way is asked about, by its last name component. Its
            // contents under a/ bring no further questions, whether it was replaced or skipped.
            EXPECT_EQ(asked, std::vector<std::string>{"a"});
            EXPECT_EQ(readFile(dest + "/b.txt"), "new b");
            // The folder the link pointed to stays empty in every case, so nothing was written
            // through the link.
            EXPECT_TRUE(fs::is_empty(elsewhere));
            if (c.replaced) {
                EXPECT_EQ(listTree(dest), (std::vector<std::string>{"a/", "a/deep/", "a/deep/y.txt", "a/x.txt", "b.txt"}));
                EXPECT_EQ(readFile(dest + "/a/x.txt"), "new x");
            } else if (link) {
                EXPECT_TRUE(fs::is_symlink(dest + "/a"));
            } else {
                EXPECT_EQ(readFile(dest + "/a"), "old a");
            }
        }
    }

    // "Extract Archive" replaces everything in the way without a question.
    std::string dest = makeFolder("inway-entire");
    writeFile(dest + "/a", "old a");
    // With no handler at all, the file in the way is replaced. entire.items lists only the
    // top-level items written.
    auto entire = extractEverything({dir + "/inway.tar"}, dest);
    EXPECT_FALSE(entire.error) << why(entire.error);
    EXPECT_EQ(readFile(dest + "/a/deep/y.txt"), "new y");
    EXPECT_EQ(entire.items, (std::vector<std::string>{"a", "b.txt"}));
}

TEST(EntryPlacement, AFileTheArchiveWroteIsInTheWayOfALaterFolderLikeAnyItem)
{
    // a/b as a file, then a/b/ as a folder: the question in the browser,
    // replaced in "Extract Archive", as bsdtar does.
    std::string dir = makeFolder("file-then-folder");
    // The archive makes its own conflict: the file a/b it has just written is in the way of the
    // later folder a/b.
    std::string tar = makeTar(dir, "f('a/b', b'file')\nd('a/b')\nf('a/b/c', b'inner')\nf('z', b'z')\n");
    auto analysis = analyze({tar});
    ASSERT_FALSE(analysis.error) << analysis.error->localizedDescription();
    struct Case {
        const char* label;
        uint64_t answer;
        std::vector<std::string> tree;
    } cases[] = {
        {"replace", 0, {"a/", "a/b/", "a/b/c", "z"}},
        {"skip", 2, {"a/", "a/b", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dest = makeFolder(std::string("file-then-folder-out-") + c.label);
        std::vector<std::string> asked;
        ExtractOptions options;
        options.conflictHandler = [&](const std::string& name) {
            asked.push_back(name);
            return c.answer;
        };
        auto error = extract({tar}, dest, analysis.root, std::nullopt, options);
        EXPECT_FALSE(error) << why(error);
        // The question names just "b", the last component of the path in the way.
        EXPECT_EQ(asked, std::vector<std::string>{"b"});
        // Skipping keeps the earlier file a/b and drops a/b/c beneath the folder, while z, which
        // comes after, is still written.
        EXPECT_EQ(listTree(dest), c.tree);
    }
    std::string dest = makeFolder("file-then-folder-entire");
    auto entire = extractEverything({tar}, dest);
    EXPECT_FALSE(entire.error) << why(entire.error);
    // "Extract Archive" replaces the file with the folder without asking, and the folder's content
    // follows.
    EXPECT_EQ(listTree(dest), (std::vector<std::string>{"a/", "a/b/", "a/b/c", "z"}));
    EXPECT_EQ(readFile(dest + "/a/b/c"), "inner");
}

TEST(EntryPlacement, TheArchiveBeingReadIsNeverReplaced)
{
    // Entries named like the archive (or like another name of its file),
    // extracted beside it with every conflict answered "replace all".
    struct Case {
        const char* label;
        std::string archive;
        std::string body;
        std::string alias; // another hard link to the archive, in its folder
        bool split = false; // read as the volumes box.tar.001 and box.tar.002
    } cases[] = {
        {"a file of its name", "box.tar", "f('box.tar', b'entry')\nf('later.txt', b'later')\n", ""},
        {"a folder of its name", "box", "f('box/in.txt', b'entry')\nf('later.txt', b'later')\n", ""},
        {"a link of its name", "box.tar", "l('box.tar', 'elsewhere', tarfile.SYMTYPE)\nf('later.txt', b'later')\n", ""},
        {"another name of its file", "box.tar", "f('alias.tar', b'entry')\nf('later.txt', b'later')\n", "alias.tar"},
        {"a volume's name", "box.tar",
         "f('box.tar.002', b'entry')\nf('padding', b'p' * 30000)\nf('later.txt', b'later')\n", "", true},
    };
    // Each archive is extracted into its own folder, so every case puts an entry's name beside the
    // archive itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dir = makeFolder(std::string("self-") + c.label);
        // makeTar returns the tar's path, and renaming it gives the archive the case's name. For
        // the folder case the name is just "box", so the folder entry box/ collides with the
        // archive file.
        fs::rename(makeTar(dir, c.body), dir + "/" + c.archive);
        std::vector<std::string> volumes{dir + "/" + c.archive};
        if (c.split) {
            // The 30000-byte padding makes the tar longer than one 20480-byte piece, so split
            // yields box.tar.001 and box.tar.002. The entry box.tar.002 then collides with the
            // second volume.
            ASSERT_EQ(run("split -b 20480 -d -a 3 --numeric-suffixes=1 box.tar box.tar. && rm box.tar", dir).status, 0);
            volumes = {dir + "/box.tar.001", dir + "/box.tar.002"};
        }
        if (!c.alias.empty())
            fs::create_hard_link(volumes.front(), dir + "/" + c.alias);
        std::vector<std::string> before;
        for (const auto& volume : volumes)
            before.push_back(readFile(volume));
        // symlink_status catches a link put in place of a volume, and the byte comparison catches
        // a volume that was rewritten.
        const auto unchanged = [&] {
            for (size_t i = 0; i < volumes.size(); ++i) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(volumes[i]))) << volumes[i];
                EXPECT_EQ(readFile(volumes[i]), before[i]) << volumes[i];
            }
        };
        auto analysis = analyze(volumes);
        ASSERT_FALSE(analysis.error) << why(analysis.error);
        ExtractOptions options;
        // The answer 1 is "replace all", so no entry is held back by a question.
        options.conflictHandler = [](const std::string&) { return uint64_t(1); };
        auto error = extract(volumes, dir, analysis.root, std::nullopt, options);
        // The refusal is reported as CannotWrite and names the archive being read. later.txt,
        // which comes after the colliding entry, is still written, so the refusal does not stop
        // the rest of the run.
        EXPECT_EQ(codeOf(error), ZODArchiverErrorCannotWrite) << why(error);
        EXPECT_NE(why(error).find("archive being read"), std::string::npos) << why(error);
        unchanged();
        EXPECT_EQ(readFile(dir + "/later.txt"), "later");

        // The same through "Extract Archive".
        fs::remove(dir + "/later.txt");
        auto entire = extractEverything(volumes, dir);
        EXPECT_EQ(codeOf(entire.error), ZODArchiverErrorCannotWrite) << why(entire.error);
        unchanged();
        EXPECT_EQ(readFile(dir + "/later.txt"), "later");
    }

    // A 7z with encrypted data goes to 7zz as a whole: the same holds there.
    std::string dir = makeFolder("self-7z");
    writeFile(dir + "/src/box.7z", "entry");
    writeFile(dir + "/src/later.txt", "later");
    // In this 7z the entry box.7z has the archive's own name, and the same refusal is expected
    // from the path that hands the whole archive to 7zz.
    auto made = run("cd src && 7zz a -bso0 -bsp0 -psecret ../box.7z box.7z later.txt", dir);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string archive = dir + "/box.7z";
    const std::string before = readFile(archive);
    auto analysis = analyze({archive});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    ExtractOptions options;
    options.password = "secret";
    options.conflictHandler = [](const std::string&) { return uint64_t(1); };
    auto error = extract({archive}, dir, analysis.root, std::nullopt, options);
    EXPECT_EQ(codeOf(error), ZODArchiverErrorCannotWrite) << why(error);
    EXPECT_NE(why(error).find("archive being read"), std::string::npos) << why(error);
    // The encrypted archive keeps its exact bytes, and the later entry is still extracted.
    EXPECT_EQ(readFile(archive), before);
    EXPECT_EQ(readFile(dir + "/later.txt"), "later");
}

TEST(EntryPlacement, AStoredModeOfNothingLeavesItToItsOwnerOnly)
{
    std::string dir = makeFolder("nomode");
    // A folder stored with mode 0 still has to take the file sealed/small inside it. Files stored
    // with mode 0 come in a large and a small size.
    std::string tar = makeTar(dir, "d('sealed', 0o000)\n"
                                   "f('sealed/small', b'x', 0o000)\n"
                                   "f('large', b'L' * 300000, 0o000)\n"
                                   "f('small', b'x', 0o000)\n"
                                   "f('narrow', b'x', 0o400)\n");
    auto analysis = analyze({tar});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    std::string dest = makeFolder("nomode-out");
    auto error = extract({tar}, dest, analysis.root);
    EXPECT_FALSE(error) << why(error);
    struct Case {
        const char* path;
        mode_t mode;
    } cases[] = {{"sealed", 0700}, {"sealed/small", 0600}, {"large", 0600}, {"small", 0600}, {"narrow", 0400}};
    for (const auto& c : cases)
        EXPECT_EQ(modeOf(dest + "/" + c.path), c.mode) << c.path;
}

TEST(EntryPlacement, EntriesTheArchiveListsButDoesNotHoldFailAsDamage)
{
    // One local header, and a central directory of 300 entries that all
    // point at it: only one entry can be read.
    std::string dir = makeFolder("shared-header");
    // The script writes one local header for n0.txt at offset 0 and 300 central records whose last
    // field, the local header offset, is 0 in every record, followed by the end record. Listing
    // sees 300 entries, but reading reaches only the first.
    auto made = python("import struct, zlib\n"
                       "data = b'hello'\n"
                       "crc = zlib.crc32(data)\n"
                       "name = b'n0.txt'\n"
                       "out = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0, crc, len(data), len(data),"
                       " len(name), 0) + name + data\n"
                       "cd = b''\n"
                       "for i in range(300):\n"
                       "    n = b'n%d.txt' % i\n"
                       "    cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x031e, 20, 0, 0, 0, 0, crc, len(data),"
                       " len(data), len(n), 0, 0, 0, 0, 0o100644 << 16, 0) + n\n"
                       "out += cd + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 300, 300, len(cd), len(out), 0)\n"
                       "open('shared.zip', 'wb').write(out)\n",
                       dir);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string zip = dir + "/shared.zip";
    auto analysis = analyze({zip});
    ASSERT_FALSE(analysis.error) << why(analysis.error);

    std::string dest = makeFolder("shared-header-out");
    auto error = extract({zip}, dest, analysis.root);
    EXPECT_EQ(codeOf(error), ZODArchiverErrorDamaged) << why(error);
    // The message is expected to carry 299, the 300 listed entries minus the one read, and to name
    // n0.txt.
    EXPECT_NE(why(error).find("299"), std::string::npos) << why(error);
    EXPECT_NE(why(error).find("n0.txt"), std::string::npos) << why(error);
    // The one readable entry is written even though the run reports damage.
    EXPECT_EQ(readFile(dest + "/n0.txt"), "hello");

    std::string entireDest = makeFolder("shared-header-entire");
    auto entire = extractEverything({zip}, entireDest);
    EXPECT_EQ(codeOf(entire.error), ZODArchiverErrorDamaged) << why(entire.error);
    // "Extract Archive" reports the same damage and lists only the item it wrote.
    EXPECT_EQ(entire.items, std::vector<std::string>{"n0.txt"});
    EXPECT_EQ(readFile(entireDest + "/n0.txt"), "hello");

    // A sound zip from Info-ZIP, folders and all, is not taken for damaged.
    writeFile(dir + "/src/d/e/f.txt", "f");
    writeFile(dir + "/src/g.txt", "g");
    // Folder entries in a zip have no data, so a sound archive with folders checks that they are
    // not counted as listed-but-missing.
    ASSERT_EQ(run("cd src && zip -qr ../sound.zip d g.txt", dir).status, 0);
    auto sound = analyze({dir + "/sound.zip"});
    ASSERT_FALSE(sound.error) << why(sound.error);
    EXPECT_FALSE(extract({dir + "/sound.zip"}, makeFolder("sound-out"), sound.root));
}

TEST(EntryPlacement, OnlyEntriesTheListingShowedAreWritten)
{
    // The central directory's offset is wrong, so the zip is read from its
    // local headers. The first claims 100 bytes of packed data where its
    // deflate stream ends after a few: listing skips the 100 bytes and,
    // finding the next header beyond them, never sees d/hidden.txt, while
    // extracting reads the stream to its end and comes upon it.
    std::string dir = makeFolder("read-differently");
    // The end record puts the central directory 1000 bytes past where it really starts. The 100
    // zero bytes written before d/shown.txt keep its header beyond the 100 bytes that listing
    // skips after d/bad.txt.
    auto made = python("import struct, zlib\n"
                       "entries = [(b'd/bad.txt', 8, zlib.compress(b'bravo' * 4)[2:-4], b'bravo' * 4, 100),\n"
                       "           (b'd/hidden.txt', 0, b'hidden', b'hidden', 6), (b'd/shown.txt', 0, b'shown', b'shown', 5)]\n"
                       "out = cd = b''\n"
                       "for name, method, data, plain, claimed in entries:\n"
                       "    if name == b'd/shown.txt':\n"
                       "        out += bytes(100)\n"
                       "    crc = zlib.crc32(plain)\n"
                       "    cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x031e, 20, 0, method, 0, 0, crc,"
                       " len(data), len(plain), len(name), 0, 0, 0, 0, 0o100644 << 16, len(out)) + name\n"
                       "    out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0, crc, claimed, len(plain),"
                       " len(name), 0) + name + data\n"
                       "out += cd + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 3, 3, len(cd), len(out) + 1000, 0)\n"
                       "open('damaged.zip', 'wb').write(out)\n",
                       dir);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string zip = dir + "/damaged.zip";
    auto analysis = analyze({zip});
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    // The listing holds only bad.txt and shown.txt, because hidden.txt is never seen.
    ASSERT_EQ(listTree(analysis.root), (std::vector<std::string>{"d/", "d/bad.txt", "d/shown.txt"}));
    ASSERT_EQ(analysis.root->directories().size(), 1u);

    struct Case {
        const char* label;
        ZODArchiveDirectoryPtr from;
        std::vector<std::string> expected;
    } cases[] = {
        {"the root", analysis.root, {"d/", "d/shown.txt"}},
        {"within the folder", analysis.root->directories().front(), {"shown.txt"}},
    };
    // Both from the root and from within the folder, only shown.txt is written. bad.txt is absent,
    // the run reports damage, and hidden.txt, though decoded, is dropped because the listing never
    // showed it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dest = makeFolder(std::string("read-differently-out-") + c.label);
        auto error = extract({zip}, dest, c.from);
        EXPECT_EQ(codeOf(error), ZODArchiverErrorDamaged) << why(error);
        EXPECT_EQ(listTree(dest), c.expected);
        EXPECT_EQ(readFile(dest + "/" + c.expected.back()), "shown");
    }
}

TEST(EntryPlacement, NamesDifferingOnlyInTheirNormalFormAreTwoFiles)
{
    // café.txt composed (NFC) and decomposed (NFD): two names on Linux.
    const std::string composed = "caf\xc3\xa9.txt", decomposed = "cafe\xcc\x81.txt";
    const std::string folderComposed = "d\xc3\xa9j\xc3\xa0", folderDecomposed = "de\xcc\x81ja\xcc\x80";
    // The five makers cover pax tars from three tools, a gzipped tar, a zip and a 7z, so each
    // reader must keep both byte forms of a name apart.
    struct Case {
        const char* label;
        const char* command; // run in dir, with src holding the files; makes dir/a.<ext>
        const char* archive;
    } cases[] = {
        {"pax tar by tarfile",
         "python3 -c \"import tarfile; t = tarfile.open('a.tar', 'w', format=tarfile.PAX_FORMAT); "
         "[t.add('src/' + n, n) for n in sorted(__import__('os').listdir('src'))]; t.close()\"",
         "a.tar"},
        {"pax tar by bsdtar", "bsdtar --format pax -cf a.tar -C src .", "a.tar"},
        {"gzipped pax tar by GNU tar", "tar --format=posix --sort=name -czf a.tar.gz -C src .", "a.tar.gz"},
        {"zip by zipfile",
         "python3 -c \"import zipfile, os; z = zipfile.ZipFile('a.zip', 'w'); "
         "[z.write(os.path.join(r, f), os.path.relpath(os.path.join(r, f), 'src')) "
         "for r, ds, fs in os.walk('src') for f in fs]; z.close()\"",
         "a.zip"},
        {"7z by 7zz", "cd src && 7zz a -bd -bso0 ../a.7z .", "a.7z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dir = makeFolder(std::string("twins-") + c.label);
        writeFile(dir + "/src/" + composed, "composed");
        writeFile(dir + "/src/" + decomposed, "decomposed");
        writeFile(dir + "/src/" + folderComposed + "/in.txt", "in composed");
        writeFile(dir + "/src/" + folderDecomposed + "/in.txt", "in decomposed");
        // A tar stores this one as a hard link to the decomposed name.
        fs::create_hard_link(dir + "/src/" + decomposed, dir + "/src/link");
        auto made = run(c.command, dir);
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string archive = dir + "/" + c.archive;
        auto analysis = analyze({archive});
        ASSERT_FALSE(analysis.error) << why(analysis.error);
        std::vector<std::string> expected = {folderDecomposed + "/", folderDecomposed + "/in.txt",
                                             folderComposed + "/",   folderComposed + "/in.txt",
                                             decomposed,             composed,
                                             "link"};
        // The expected listing is sorted by byte value, which puts each decomposed twin before its
        // composed one.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listTree(analysis.root), expected);

        std::string dest = makeFolder(std::string("twins-out-") + c.label);
        auto error = extract({archive}, dest, analysis.root);
        EXPECT_FALSE(error) << why(error);
        EXPECT_EQ(listTree(dest), expected);
        EXPECT_EQ(readFile(dest + "/" + composed), "composed");
        EXPECT_EQ(readFile(dest + "/" + decomposed), "decomposed");
        EXPECT_EQ(readFile(dest + "/" + folderComposed + "/in.txt"), "in composed");
        EXPECT_EQ(readFile(dest + "/" + folderDecomposed + "/in.txt"), "in decomposed");
        EXPECT_EQ(readFile(dest + "/link"), "decomposed");

        // One twin chosen by its stored name is the one written.
        std::string one = makeFolder(std::string("twins-one-") + c.label);
        // Choosing the entry by its exact bytes must write only that twin and not its other form.
        error = extract({archive}, one, analysis.root, std::vector<std::string>{decomposed});
        EXPECT_FALSE(error) << why(error);
        EXPECT_EQ(listTree(one), std::vector<std::string>{decomposed});
        EXPECT_EQ(readFile(one + "/" + decomposed), "decomposed");

        std::string entireDest = makeFolder(std::string("twins-entire-") + c.label);
        // Without any selection, "Extract Archive" must also keep the two twins apart.
        auto entire = extractEverything({archive}, entireDest);
        EXPECT_FALSE(entire.error) << why(entire.error);
        EXPECT_EQ(listTree(entireDest), expected);
        EXPECT_EQ(readFile(entireDest + "/" + decomposed), "decomposed");
    }
}
