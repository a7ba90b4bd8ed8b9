/*
 * End-to-end tests of archive creation: the task-level path through ZODArchiver::compressItems and
 * the lower-level planCompression with writeArchive into a file descriptor. Each fixture test
 * starts from a fresh source folder holding a tree and an empty output folder. Results are judged
 * by outside tools (unzip, 7zz, bsdtar, tar, gzip, bzip2, lbzip2, Python's zlib and bz2) and by
 * the engine's own analyze and extract. The cases cover every preset and level, encryption, hidden
 * files, name collisions, bad sources and destinations, cancellation, a full disk, the shape of
 * gzip and bzip2 streams, and zip method choice and entry counts.
 */
#include "Brackwen/ZODArchiver.h"
#include "Brackwen/WriterLibarchive.h"
#include "tests/Brackwen/CompressTestSupport.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace CompressTest;
namespace fs = std::filesystem;

namespace {

// Filled in only by the completion closure on the main thread. calls lets compress check that the
// completion arrived exactly once.
struct Outcome {
    bool done = false;
    bool success = false;
    Foundation::ErrorPtr error;
    int calls = 0;
    Foundation::ProgressPtr progress;
};

// Runs one compression to its completion on the main queue. `whileRunning`
// is called on the main thread once the task has started.
Outcome compress(const std::vector<std::string>& items, const std::string& destination,
                 const ZODArchiverPreference& preference,
                 const std::function<void(const ZODArchiverTaskPtr&)>& whileRunning = {},
                 Foundation::ProgressPtr progress = nullptr)
{
    // Shared so the completion closure keeps the outcome alive, whatever the task does after
    // compress returns.
    auto outcome = std::make_shared<Outcome>();
    auto task = ZODArchiver::compressItems(
        items, destination, preference, std::move(progress),
        [outcome](bool success, Foundation::ErrorPtr error, ZODArchiverTaskPtr) {
            Dispatch::assertMainThread("compress completion");
            outcome->done = true;
            outcome->success = success;
            outcome->error = std::move(error);
            ++outcome->calls;
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    // Taken before resume so the tests can read the final counts through it after completion.
    outcome->progress = task->progress();
    task->resume();
    // Runs on the calling thread after resume, while the work may already be going on the global
    // queue.
    if (whileRunning)
        whileRunning(task);
    // Draining after done means a second completion would already have raised calls before the
    // check.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return outcome->done; }, std::chrono::seconds(60)));
    TestSupport::drainEvents();
    EXPECT_EQ(outcome->calls, 1);
    return *outcome;
}

// Looks only at the folder's own entries, not inside subfolders. rfind with position 0 is a
// starts-with test for the engine's work-file prefix.
bool leftovers(const std::string& folder)
{
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".kelvora-", 0) == 0)
            return true;
    return false;
}

// Each test gets a fresh "src" root, the tree that makeTree builds inside it, and an empty "out"
// folder. Several tests check that out stays empty.
class CompressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = freshFolder("src");
        tree = makeTree(root);
        out = freshFolder("out");
    }
    std::string destination(int64_t preset) const
    {
        // The archive's name is "archive" followed by the preset's own file extension, placed in
        // out.
        return out + "/archive" + ZODArchiverPreference::presetFileExtension(preset);
    }
    std::string root, tree, out;
};

// An independent reader's check and extraction for each preset.
struct Reader {
    const char* test;    // exit status 0 when the archive is sound
    const char* extract; // into $OUT
};

// Zip is read by unzip, 7z by 7zz and ISO by bsdtar. Every other preset goes to tar, which is left
// to recognise the compression itself.
Reader readerFor(int64_t preset)
{
    switch (preset) {
    case ZODArchiverPresetZip: return {"unzip -t $ARC", "unzip -q $ARC -d $OUT"};
    case ZODArchiverPreset7z: return {"7zz t $ARC", "7zz x -y -o$OUT $ARC"};
    case ZODArchiverPresetISO: return {"bsdtar -tf $ARC", "bsdtar -xf $ARC -C $OUT"};
    default: return {"tar -tf $ARC", "tar -xf $ARC -C $OUT"};
    }
}

std::string fill(std::string command, const std::string& archive, const std::string& outFolder)
{
    // Each key is replaced wherever it occurs, searching again from the start after every
    // replacement. Commands without $OUT, such as the tests, are left with only $ARC filled.
    for (auto [key, value] : {std::pair<std::string, std::string>{"$ARC", shellQuoted(archive)}, {"$OUT", shellQuoted(outFolder)}})
        for (size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), value);
    return command;
}

// Parameters are (preset, level).
class CompressRoundTrip : public CompressTest, public ::testing::WithParamInterface<std::tuple<int64_t, int64_t>> {};

TEST_P(CompressRoundTrip, IndependentReaderGetsTheSameTree)
{
    auto [preset, level] = GetParam();
    ZODArchiverPreference preference(preset, std::nullopt);
    preference.setCompressionLevel(level);
    std::string archive = destination(preset);
    // A folder and a single file from inside it. The file comes out at the top as c.txt, so each
    // source becomes an entry under its last path component.
    auto outcome = compress({tree, root + "/tree/sub/c.txt"}, archive, preference);
    ASSERT_TRUE(outcome.success) << outcome.error->localizedDescription() << " "
                                 << outcome.error->stringForKey(ZODArchiverUnderlyingMessageKey);
    EXPECT_FALSE(leftovers(out));
    // The progress must end with completed equal to total, and its additional description must
    // read as "X of Y".
    EXPECT_EQ(outcome.progress->completedUnitCount(), outcome.progress->totalUnitCount());
    EXPECT_GT(outcome.progress->totalUnitCount(), 220000);
    EXPECT_NE(outcome.progress->localizedAdditionalDescription().find(" of "), std::string::npos);

    Reader reader = readerFor(preset);
    auto tested = shell(fill(reader.test, archive, ""));
    EXPECT_EQ(tested.status, 0) << tested.output;
    std::string extracted = freshFolder("check");
    auto x = shell(fill(reader.extract, archive, extracted));
    ASSERT_EQ(x.status, 0) << x.output;
    EXPECT_EQ(readFile(extracted + "/tree/a.txt"), readFile(tree + "/a.txt"));
    EXPECT_EQ(readFile(extracted + "/tree/sub/b.bin"), readFile(tree + "/sub/b.bin"));
    EXPECT_EQ(readFile(extracted + "/c.txt"), "c\n");
    EXPECT_TRUE(fs::exists(extracted + "/tree/.hidden"));
    ASSERT_TRUE(fs::is_symlink(extracted + "/tree/link"));
    EXPECT_EQ(fs::read_symlink(extracted + "/tree/link"), "a.txt");
}

// Presets 0 through 7, each at levels 0 and 5: sixteen runs.
INSTANTIATE_TEST_SUITE_P(EveryPreset, CompressRoundTrip,
                         ::testing::Combine(::testing::Range<int64_t>(0, 8), ::testing::Values<int64_t>(0, 5)));

// The last case sets no method but gives a passphrase, and is still expected to come out as
// AES-256.
TEST_F(CompressTest, ZipIsEncryptedWithTheChosenMethod)
{
    struct Case {
        int64_t method;
        const char* shown;
    } cases[] = {{ZODArchiverEncryptionMethodZipCrypto, "ZipCrypto"},
                 {ZODArchiverEncryptionMethodAES128, "AES-128"},
                 {ZODArchiverEncryptionMethodAES256, "AES-256"},
                 {ZODArchiverEncryptionMethodNone, "AES-256"}};
    for (const auto& c : cases) {
        ZODArchiverPreference preference(ZODArchiverPresetZip, "pass word");
        preference.setEncryptionMethod(c.method);
        std::string archive = out + "/enc" + std::to_string(c.method) + ".zip";
        auto outcome = compress({tree}, archive, preference);
        ASSERT_TRUE(outcome.success) << outcome.error->localizedDescription();
        // -slt gives 7-Zip's technical listing. The passphrase with a space stays one argument
        // because the whole option is in single quotes.
        auto listing = shell("7zz l -slt '-ppass word' " + shellQuoted(archive));
        EXPECT_NE(listing.output.find("Path = tree/sub/b.bin\n"), std::string::npos);
        EXPECT_NE(listing.output.find(std::string("Method = ") + c.shown), std::string::npos) << listing.output;
        EXPECT_EQ(shell("7zz t '-ppass word' " + shellQuoted(archive)).status, 0);
        // A wrong passphrase must fail the test, which shows the entries really are encrypted.
        EXPECT_NE(shell("7zz t -pwrong " + shellQuoted(archive)).status, 0);
    }
}

TEST_F(CompressTest, SevenZipHidesNamesBehindThePassphrase)
{
    ZODArchiverPreference preference(ZODArchiverPreset7z, "s3cret");
    preference.setShouldEncryptHeader(true);
    std::string archive = destination(ZODArchiverPreset7z);
    auto outcome = compress({tree}, archive, preference);
    ASSERT_TRUE(outcome.success) << outcome.error->localizedDescription();
    EXPECT_NE(shell("7zz l -pwrong " + shellQuoted(archive)).status, 0);
    auto listing = shell("7zz l -slt -ps3cret " + shellQuoted(archive));
    EXPECT_NE(listing.output.find("Path = tree/sub/b.bin"), std::string::npos);
    // 7zAES in the listing shows the 7z data is encrypted.
    EXPECT_NE(listing.output.find("7zAES"), std::string::npos);
    EXPECT_EQ(shell("7zz t -ps3cret " + shellQuoted(archive)).status, 0);
}

TEST_F(CompressTest, HiddenFilesAreLeftOutWhenAsked)
{
    // Each of these presets is run with hiding both on and off.
    for (int64_t preset : {ZODArchiverPresetZip, ZODArchiverPreset7z, ZODArchiverPresetTarGz}) {
        for (bool ignore : {true, false}) {
            ZODArchiverPreference preference(preset, std::nullopt);
            preference.setIgnoreHiddenUnixFiles(ignore);
            std::string archive = out + "/h" + std::to_string(ignore) + ZODArchiverPreference::presetFileExtension(preset);
            // .hidden is also given directly as a source. It must still be left out when hidden
            // files are ignored, as must .hdir inside the tree.
            auto outcome = compress({tree, root + "/tree/.hidden"}, archive, preference);
            ASSERT_TRUE(outcome.success) << outcome.error->localizedDescription();
            auto listing = shell("bsdtar -tf " + shellQuoted(archive));
            EXPECT_EQ(listing.output.find(".hidden") == std::string::npos, ignore) << listing.output;
            EXPECT_EQ(listing.output.find(".hdir") == std::string::npos, ignore) << listing.output;
            // The ordinary file is present either way.
            EXPECT_NE(listing.output.find("tree/sub/c.txt"), std::string::npos);
        }
    }
}

// The archive is written into the very folder it archives: its entries are
// the folder's own files, never the engine's work files nor the archive.
TEST_F(CompressTest, AnArchiveMadeInsideItsSourceHoldsOnlyTheSource)
{
    for (int64_t preset : {ZODArchiverPresetZip, ZODArchiverPreset7z, ZODArchiverPresetTarGz}) {
        SCOPED_TRACE(preset);
        // A fresh box for each preset, so no earlier archive sits in the source.
        std::string box = freshFolder("box");
        writeFile(box + "/f.txt", "f\n");
        writeFile(box + "/.dot/g.txt", "g\n");
        std::string archive = box + "/box" + ZODArchiverPreference::presetFileExtension(preset);
        auto outcome = compress({box}, archive, ZODArchiverPreference(preset, std::nullopt));
        ASSERT_TRUE(outcome.success) << outcome.error->localizedDescription();
        // Trailing slashes of folder entries are stripped and the names sorted bytewise, so every
        // format gives the same text. The archive itself must not be among the names.
        auto listing = shell("bsdtar -tf " + shellQuoted(archive) + " | sed 's,/$,,' | LC_ALL=C sort");
        ASSERT_EQ(listing.status, 0) << listing.output;
        EXPECT_EQ(listing.output, "box\nbox/.dot\nbox/.dot/g.txt\nbox/f.txt\n");
        EXPECT_FALSE(leftovers(box));
        EXPECT_FALSE(leftovers(root));
    }
}

// Two sources of one name would make two entries of one name, of which an
// extraction keeps one: refused before anything is written, naming both.
TEST_F(CompressTest, TwoSourcesOfOneNameAreRefusedNamingBoth)
{
    // Two different files with the same last name, same.txt.
    std::string first = root + "/A/same.txt", second = root + "/B/same.txt";
    writeFile(first, "a\n");
    writeFile(second, "b\n");
    for (int64_t preset : {ZODArchiverPresetZip, ZODArchiverPreset7z, ZODArchiverPresetTarGz}) {
        SCOPED_TRACE(preset);
        // The second list adds the tree and puts a trailing slash on the first path. The clash
        // must still be found, and the error must name both paths.
        for (const auto& items : {std::vector<std::string>{first, second}, {tree, second, first + "/"}}) {
            auto outcome = compress(items, destination(preset), ZODArchiverPreference(preset, std::nullopt));
            ASSERT_FALSE(outcome.success);
            EXPECT_EQ(outcome.error->code(), ZODArchiverErrorInvalidArgument);
            const std::string text = outcome.error->localizedDescription();
            EXPECT_NE(text.find(first), std::string::npos) << text;
            EXPECT_NE(text.find(second), std::string::npos) << text;
        }
    }
    // Out is empty after all six refusals, so nothing was written before the clash was found.
    EXPECT_TRUE(fs::is_empty(out));
}

// A source that cannot be read is named as a source, with the reason.
TEST_F(CompressTest, AnUnreadableSourceIsNamedAsASource)
{
    // Write-only even for the superuser, which a file's mode is not.
    const std::string unreadable = "/proc/sys/vm/drop_caches";
    // Only its existence is checked. Reading it is what must fail.
    ASSERT_NE(::access(unreadable.c_str(), F_OK), -1);
    for (int64_t preset : {ZODArchiverPresetZip, ZODArchiverPreset7z, ZODArchiverPresetTarGz}) {
        SCOPED_TRACE(preset);
        auto outcome = compress({tree, unreadable}, destination(preset), ZODArchiverPreference(preset, std::nullopt));
        ASSERT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error->code(), ZODArchiverErrorSourceNotReadable);
        const std::string text = outcome.error->localizedDescription();
        // The message must not blame the archive file. It must name the source and the system's
        // reason.
        EXPECT_EQ(text.find("archive file"), std::string::npos) << text;
        EXPECT_NE(text.find(unreadable), std::string::npos) << text;
        EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(CompressTest, FormatsThatCannotEncryptRefuseAndWriteNothing)
{
    struct Case {
        int64_t preset;
        bool encryptHeader;
    } cases[] = {{ZODArchiverPresetTarGz, false}, {ZODArchiverPresetTarBz2, false}, {ZODArchiverPresetTarZ, false},
                 {ZODArchiverPresetTarXz, false}, {ZODArchiverPresetISO, false},   {ZODArchiverPresetTarZst, false},
                 {ZODArchiverPresetZip, true}};
    // Every preset but zip and 7z is given a passphrase, and zip is also asked to encrypt its
    // header. Each must refuse with CannotEncrypt.
    for (const auto& c : cases) {
        ZODArchiverPreference preference(c.preset, "pw");
        preference.setShouldEncryptHeader(c.encryptHeader);
        auto outcome = compress({tree}, destination(c.preset), preference);
        ASSERT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error->code(), ZODArchiverErrorCannotEncrypt) << c.preset;
        // The destination is not even created.
        EXPECT_FALSE(fs::exists(destination(c.preset)));
    }
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(CompressTest, CancelLeavesNothingBehind)
{
    // 64 MiB of random data.
    writeFile(tree + "/big.bin", randomBytes(64 << 20, 11));
    // Zip writes on every core: more names for the same data keep it busy
    // well past the first progress report, on a loaded machine too.
    for (const char* name : {"/big2.bin", "/big3.bin", "/big4.bin"})
        fs::create_hard_link(tree + "/big.bin", tree + name);
    // Four presets at level 3. The cancel is sent after the first progress report, so some output
    // may already exist.
    for (int64_t preset : {ZODArchiverPresetZip, ZODArchiverPreset7z, ZODArchiverPresetTarXz, ZODArchiverPresetTarBz2}) {
        ZODArchiverPreference preference(preset, std::nullopt);
        preference.setCompressionLevel(3);
        auto outcome = compress({tree}, destination(preset), preference, [](const ZODArchiverTaskPtr& task) {
            auto progress = task->progress();
            // The wait's result is ignored, so the cancel is sent even if no progress shows in
            // time.
            TestSupport::waitUntil([&] { return progress->completedUnitCount() > 0; });
            task->cancel();
        });
        ASSERT_FALSE(outcome.success) << preset;
        EXPECT_EQ(outcome.error->code(), ZODArchiverErrorCancelled);
        // Out is empty, so the partial archive and any work files were removed.
        EXPECT_TRUE(fs::is_empty(out)) << preset;
    }
}

TEST_F(CompressTest, AlreadyCancelledProgressCompletesWithCancelled)
{
    // The progress is cancelled before the task is made. The task must complete with Cancelled and
    // write nothing.
    auto progress = Foundation::Progress::make(-1);
    progress->cancel();
    auto outcome = compress({tree}, destination(ZODArchiverPresetZip), ZODArchiverPreference(ZODArchiverPresetZip, std::nullopt),
                            {}, progress);
    ASSERT_FALSE(outcome.success);
    EXPECT_EQ(outcome.error->code(), ZODArchiverErrorCancelled);
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(CompressTest, UnwritableDestinationFolderIsAClearError)
{
    // A plain file used as the destination's parent folder.
    writeFile(root + "/plain-file", "x");
    std::vector<std::string> destinations = {root + "/plain-file/archive.zip", root + "/missing/archive.zip"};
    // The locked folder is tried only when not running as superuser, whom mode bits do not stop.
    if (::geteuid() != 0) {
        std::string locked = freshFolder("locked");
        // Read and search only: the folder can be listed but not written into.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        destinations.push_back(locked + "/archive.zip");
    }
    for (const auto& d : destinations) {
        auto outcome = compress({tree}, d, ZODArchiverPreference(ZODArchiverPresetZip, std::nullopt));
        ASSERT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error->code(), ZODArchiverErrorCannotWrite);
        // The error names the destination's folder, not the archive path.
        EXPECT_EQ(outcome.error->stringForKey(Foundation::NSFilePathErrorKey), fs::path(d).parent_path().string());
    }
}

TEST_F(CompressTest, MissingSourceIsNamed)
{
    std::string missing = root + "/gone";
    // Zip and 7z are both tried with a source that does not exist; the error must carry the
    // missing path itself.
    for (int64_t preset : {ZODArchiverPresetZip, ZODArchiverPreset7z}) {
        auto outcome = compress({tree, missing}, destination(preset), ZODArchiverPreference(preset, std::nullopt));
        ASSERT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error->code(), ZODArchiverErrorFileNotFound);
        EXPECT_EQ(outcome.error->stringForKey(Foundation::NSFilePathErrorKey), missing);
    }
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(CompressTest, WithoutSevenZipPlain7zFallsBackAndEncrypted7zFails)
{
    ::setenv("KELVORA_7ZZ", "/nonexistent/7zz", 1);
    // Both runs see the variable pointing at a 7zz that does not exist. It is unset before any
    // assertion can end the test, so later tests are not affected.
    auto plain = compress({tree}, destination(ZODArchiverPreset7z), ZODArchiverPreference(ZODArchiverPreset7z, std::nullopt));
    auto encrypted = compress({tree}, out + "/enc.7z", ZODArchiverPreference(ZODArchiverPreset7z, "pw"));
    ::unsetenv("KELVORA_7ZZ");
    ASSERT_TRUE(plain.success) << plain.error->localizedDescription();
    // The plain 7z made without the helper is still a sound archive to the real 7zz.
    EXPECT_EQ(shell("7zz t " + shellQuoted(destination(ZODArchiverPreset7z))).status, 0);
    ASSERT_FALSE(encrypted.success);
    // The encrypted 7z needs the helper and fails without writing its file.
    EXPECT_EQ(encrypted.error->code(), ZODArchiverErrorBackendMissing);
    EXPECT_FALSE(fs::exists(out + "/enc.7z"));
}

TEST_F(CompressTest, FullDiskIsAFailure)
{
    // Plans the tree directly, with no task, for writeArchive to write.
    auto plan = Brackwen::planCompression({tree}, false, nullptr);
    ASSERT_TRUE(plan.isSuccess());
    using Brackwen::StreamCodec;
    struct Case {
        const char* filter;
        StreamCodec codec;
        // Cases that leave out format use "paxr".
        const char* format = "paxr";
    } cases[] = {{"", StreamCodec::None},        {"gzip", StreamCodec::None}, {"", StreamCodec::Zstd},
                 {"", StreamCodec::Xz},          {"", StreamCodec::Gzip},     {"", StreamCodec::Bzip2},
                 {"", StreamCodec::None, "zip"}, {"", StreamCodec::Deflate, "zip"}};
    // The cases pair format, filter and codec: gzip as a filter and no codec, each stream codec
    // with no filter, and zip both stored and deflated.
    for (const auto& c : cases) {
        // Every write to /dev/full fails with ENOSPC, which the writer must report as DiskFull.
        int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Xz is run at level 1, every other codec at level 3.
        Brackwen::WriterSettings settings{c.format, c.filter, "", std::nullopt, {c.codec, c.codec == StreamCodec::Xz ? 1 : 3, 4}};
        auto written = Brackwen::writeArchive(fd, plan.value(), settings, {});
        ::close(fd);
        ASSERT_TRUE(written.isFailure()) << c.filter << int(c.codec);
        EXPECT_EQ(written.error()->code(), ZODArchiverErrorDiskFull) << c.filter << int(c.codec);
    }
}

// Many compression blocks of text and of random data beside the small tree.
void addLargeFiles(const std::string& tree)
{
    // 3 MiB of text and 1.5 MiB (3 << 19 bytes) of random data.
    writeFile(tree + "/big/text.txt", textBytes(3 << 20));
    writeFile(tree + "/big/random.bin", randomBytes(3 << 19, 3));
}

int64_t fileSize(const std::string& path) { return int64_t(fs::file_size(path)); }

TEST_F(CompressTest, GzipStreamIsOneMemberAtTheChosenLevel)
{
    addLargeFiles(tree);
    auto plan = Brackwen::planCompression({tree}, false, nullptr);
    ASSERT_TRUE(plan.isSuccess());
    // Levels 1, 6 and 9 are each written from the same plan.
    for (int level : {1, 6, 9}) {
        std::string archive = out + "/l" + std::to_string(level) + ".tar.gz";
        int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        Brackwen::WriterSettings settings{"paxr", "", "", std::nullopt, {Brackwen::StreamCodec::Gzip, level, 4}};
        auto written = Brackwen::writeArchive(fd, plan.value(), settings, {});
        ::close(fd);
        ASSERT_TRUE(written.isSuccess()) << written.error()->stringForKey(ZODArchiverUnderlyingMessageKey);

        const std::string q = shellQuoted(archive);
        EXPECT_EQ(shell("gzip -t " + q).status, 0);
        // zlib's wbits of 31 reads a gzip wrapper and stops at the end of the first member. eof of
        // 1 with no unused data means the whole file is exactly one member.
        auto members = Fixtures::python("import zlib\n"
                                        "data = open(" + q + ", 'rb').read()\n"
                                        "d = zlib.decompressobj(31)\n"
                                        "d.decompress(data)\n"
                                        "print(int(d.eof), len(d.unused_data))\n");
        EXPECT_EQ(members.output, "1 0\n") << "level " << level;
        // The level means what it means to gzip: the size stays close to
        // gzip's own at that level.
        auto reference = shell("gzip -dc " + q + " | gzip -" + std::to_string(level) + " | wc -c");
        // The archive is held to within 3% of gzip's own size for that level on the same data.
        const double ratio = double(fileSize(archive)) / std::stod(reference.output);
        EXPECT_NEAR(ratio, 1.0, 0.03) << "level " << level;

        std::string extracted = freshFolder("check");
        // Extraction with tar must give back the large files and a file from the small tree, byte
        // for byte.
        ASSERT_EQ(shell("tar -xzf " + q + " -C " + shellQuoted(extracted)).status, 0);
        for (const char* name : {"/tree/big/text.txt", "/tree/big/random.bin", "/tree/sub/b.bin"})
            EXPECT_EQ(readFile(extracted + name), readFile(root + name)) << name;
    }
}

// Blocks compressed apart and joined: one stream, sound to bzip2 and
// lbzip2, at about bzip2's own size for the level. Runs of exactly four
// bytes grow in libbz2's first coding, so a block's worth of them takes
// more than one block; zeros shrink to almost nothing.
TEST_F(CompressTest, Bzip2StreamIsOneStreamThatEveryReaderTakes)
{
    // Adds runs of four bytes and 6 MiB of zeros beside the large files.
    addLargeFiles(tree);
    std::string fours;
    // Runs of four of one letter, such as "aaaa" for i 0, "hhhh" for 1 and "oooo" for 2. 7 and 26
    // share no factor, so neighbouring runs differ and no run grows past four.
    for (unsigned i = 0; fours.size() < (1u << 20); ++i)
        fours.append(4, char('a' + i * 7 % 26));
    writeFile(tree + "/big/fours.txt", fours);
    writeFile(tree + "/big/zeros.bin", std::string(6 << 20, '\0'));
    auto plan = Brackwen::planCompression({tree}, false, nullptr);
    ASSERT_TRUE(plan.isSuccess());
    for (int level : {1, 9}) {
        std::string archive = out + "/l" + std::to_string(level) + ".tar.bz2";
        int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        Brackwen::WriterSettings settings{"paxr", "", "", std::nullopt, {Brackwen::StreamCodec::Bzip2, level, 4}};
        auto written = Brackwen::writeArchive(fd, plan.value(), settings, {});
        ::close(fd);
        ASSERT_TRUE(written.isSuccess()) << written.error()->stringForKey(ZODArchiverUnderlyingMessageKey);

        const std::string q = shellQuoted(archive);
        // Both bzip2 and lbzip2 must find the file sound.
        for (const char* check : {"bzip2 -t ", "lbzip2 -t "}) {
            auto tested = shell(check + q);
            EXPECT_EQ(tested.status, 0) << check << tested.output;
        }
        // BZ2Decompressor stops at the end of the first stream. eof of 1 with no unused data means
        // the joined blocks form a single stream, not several streams one after another.
        auto streams = Fixtures::python("import bz2\n"
                                        "data = open(" + q + ", 'rb').read()\n"
                                        "d = bz2.BZ2Decompressor()\n"
                                        "d.decompress(data)\n"
                                        "print(int(d.eof), len(d.unused_data))\n");
        // Checked at levels 1 and 9.
        EXPECT_EQ(streams.output, "1 0\n") << "level " << level;
        // The size is held to within 3% of bzip2's own at that level.
        auto reference = shell("bzip2 -dc " + q + " | bzip2 -" + std::to_string(level) + " | wc -c");
        const double ratio = double(fileSize(archive)) / std::stod(reference.output);
        EXPECT_NEAR(ratio, 1.0, 0.03) << "level " << level;

        std::string extracted = freshFolder("check");
        ASSERT_EQ(shell("tar -xjf " + q + " -C " + shellQuoted(extracted)).status, 0);
        for (const char* name : {"/tree/big/text.txt", "/tree/big/random.bin", "/tree/big/fours.txt",
                                 "/tree/big/zeros.bin", "/tree/sub/b.bin"})
            EXPECT_TRUE(readFile(extracted + name) == readFile(root + name)) << name;
    }
}

// Path -> method, from 7-Zip's technical listing.
std::map<std::string, std::string> zipMethods(const std::string& archive)
{
    // Each Method line is filed under the last Path line before it. The substr offsets, 7 and 9,
    // skip the "Path = " and "Method = " labels.
    std::map<std::string, std::string> methods;
    std::istringstream listing(shell("7zz l -slt " + shellQuoted(archive)).output);
    std::string line, path;
    while (std::getline(listing, line)) {
        // Lines that are neither a path nor a method, and a method seen before any path, add
        // nothing under a real path.
        if (line.rfind("Path = ", 0) == 0)
            path = line.substr(7);
        else if (line.rfind("Method = ", 0) == 0)
            methods[path] = line.substr(9);
    }
    return methods;
}

TEST_F(CompressTest, ZipStoresWhatDoesNotCompressAndKeepsNamesTimesAndModes)
{
    addLargeFiles(tree);
    // Random data too small to be among the large files, yet still expected stored.
    writeFile(tree + "/small-random.bin", randomBytes(5000, 9));
    writeFile(tree + "/empty", "");
    fs::create_directories(tree + "/empty-dir");
    // A name with bytes beyond ASCII, which must come back unchanged after unzip.
    const std::string unicode = "/tree/na\xc3\xafve \xe5\x90\x8d.txt";
    writeFile(root + unicode, textBytes(3000));
    ::chmod((tree + "/sub/c.txt").c_str(), 0750);
    // Only the seconds of this time are checked after unzip.
    const struct timespec times[2] = {{981173106, 0}, {981173106, 0}}; // 2001-02-03
    ::utimensat(AT_FDCWD, (tree + "/a.txt").c_str(), times, AT_SYMLINK_NOFOLLOW);
    // At every level, 0 included, random data is expected stored and text deflated. Methods are
    // compared by prefix, so anything 7-Zip prints after the name is ignored.
    const std::map<std::string, std::string> expected = {
        {"tree/big/random.bin", "Store"}, {"tree/small-random.bin", "Store"}, {"tree/sub/b.bin", "Store"},
        {"tree/big/text.txt", "Deflate"}, {"tree/a.txt", "Deflate"}};

    for (int64_t level : {0, 1, 5}) {
        ZODArchiverPreference preference(ZODArchiverPresetZip, std::nullopt);
        preference.setCompressionLevel(level);
        std::string archive = out + "/l" + std::to_string(level) + ".zip";
        auto outcome = compress({tree}, archive, preference);
        ASSERT_TRUE(outcome.success) << outcome.error->localizedDescription();

        auto methods = zipMethods(archive);
        for (const auto& [path, method] : expected)
            EXPECT_EQ(methods[path].substr(0, method.size()), method) << path << " level " << level;
        const std::string q = shellQuoted(archive);
        // Three readers must each pass their own test of the same archive.
        for (const char* check : {"unzip -tq ", "7zz t ", "bsdtar -tf "}) {
            auto tested = shell(check + q);
            EXPECT_EQ(tested.status, 0) << check << tested.output;
        }

        std::string unzipped = freshFolder("unzipped");
        ASSERT_EQ(shell("unzip -q " + q + " -d " + shellQuoted(unzipped)).status, 0);
        // The whole tree must match, the empty file and empty folder included.
        EXPECT_EQ(Fixtures::listTree(unzipped + "/tree"), Fixtures::listTree(tree));
        for (const char* name : {"/tree/big/text.txt", "/tree/big/random.bin", "/tree/sub/b.bin", "/tree/empty"})
            EXPECT_EQ(readFile(unzipped + name), readFile(root + name)) << name;
        EXPECT_EQ(readFile(unzipped + unicode), readFile(root + unicode));
        struct stat st {};
        ASSERT_EQ(::stat((unzipped + "/tree/sub/c.txt").c_str(), &st), 0);
        // Only the permission bits are compared, so the 0750 set on the source must survive.
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        ASSERT_EQ(::stat((unzipped + "/tree/a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
        ASSERT_TRUE(fs::is_symlink(unzipped + "/tree/link"));
        EXPECT_EQ(fs::read_symlink(unzipped + "/tree/link"), "a.txt");

        // libarchive reads it as a stream, and so does the engine's own extraction.
        std::string streamed = freshFolder("streamed");
        // Reading from standard input, bsdtar cannot seek and must take the zip front to back.
        ASSERT_EQ(shell("bsdtar -xf - -C " + shellQuoted(streamed) + " < " + q).status, 0);
        EXPECT_EQ(readFile(streamed + "/tree/big/random.bin"), readFile(tree + "/big/random.bin"));
        // The engine's own analyze and extract must read the same archive and give back the tree.
        auto analysis = Fixtures::analyze({archive});
        ASSERT_FALSE(analysis.error) << analysis.error->localizedDescription();
        std::string engine = freshFolder("engine");
        ASSERT_FALSE(Fixtures::extract({archive}, engine, analysis.root));
        EXPECT_EQ(Fixtures::listTree(engine + "/tree"), Fixtures::listTree(tree));
        EXPECT_EQ(readFile(engine + "/tree/big/text.txt"), readFile(tree + "/big/text.txt"));
    }
}

TEST_F(CompressTest, ZipOfMoreThan65535EntriesIsReadable)
{
    // One small file under many names: the entry count is what matters.
    auto plan = Brackwen::planCompression({tree + "/sub/c.txt"}, false, nullptr);
    // The source is one small file, planned once and then repeated below.
    ASSERT_TRUE(plan.isSuccess());
    // A copy of the one planned entry. The list is then refilled with 66000 copies named many/f0
    // to many/f65999, more than zip's 16-bit entry count holds.
    const Brackwen::CompressSource file = plan.value().entries.front();
    plan.value().entries.clear();
    for (int i = 0; i < 66000; ++i) {
        plan.value().entries.push_back(file);
        plan.value().entries.back().entryName = "many/f" + std::to_string(i);
    }
    std::string archive = destination(ZODArchiverPresetZip);
    int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Zip with Deflate at level 0.
    Brackwen::WriterSettings settings{"zip", "", "", std::nullopt, {Brackwen::StreamCodec::Deflate, 0, 4}};
    auto written = Brackwen::writeArchive(fd, plan.value(), settings, {});
    ::close(fd);
    ASSERT_TRUE(written.isSuccess()) << written.error()->stringForKey(ZODArchiverUnderlyingMessageKey);

    const std::string q = shellQuoted(archive);
    EXPECT_EQ(shell("7zz t " + q).status, 0);
    auto listed = shell("bsdtar -tf " + q + " | wc -l");
    // bsdtar lists exactly 66000 names.
    EXPECT_EQ(std::stol(listed.output), 66000);
    // The last entry, past the 16-bit count, is found and holds the source's "c\n".
    EXPECT_EQ(shell("unzip -p " + q + " many/f65999").output, "c\n");
}

} // namespace
