/*
 * Exercises the two archive intents, CreateArchive::perform ("Make Archives") and
 * Unarchive::perform ("Extract Archive"), against real files in a per-test temporary directory.
 * Inputs are often built with zip, 7zz, tar or python3 through run(). Each perform call goes
 * through runOffMain, except the refused-source case. The tests check the returned IntentFile
 * paths, error domains and codes, and what lands on disk. SecurityScopedAccessSeam hooks record
 * which URLs had access started and stopped. One test sets the shared fallback encoding and resets
 * it to 0 after each perform.
 */
#include "Kelvora/Intents/CreateArchive.h"
#include "Kelvora/Intents/SecurityScopedAccess.h"
#include "Kelvora/Intents/Unarchive.h"
#include "Platform/Intents/IntentValues.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/StringEncoding.h"
#include "Vantel/SharedSettings.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace Intents;

namespace {

// perform() must run off the main thread while the main loop serves the
// engine's completions.
PerformResult runOffMain(const std::function<PerformResult()>& body)
{
    // The result is written on the main thread through a second hop, while the main thread spins
    // the loop in waitUntil for up to 60 seconds; that spinning is what lets the engine's
    // main-queue completions run while body blocks.
    std::optional<PerformResult> result;
    std::atomic<bool> done{false};
    Dispatch::globalQueue()->async([&] {
        auto r = body();
        // r is captured by value and moved into the optional, so the value outlives the worker's
        // stack frame.
        Dispatch::mainQueue()->async([&, r]() mutable {
            result.emplace(std::move(r));
            done = true;
        });
    });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    return *result;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first, so nested paths such as src/docs/a.txt can be written in one
    // call.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

int run(const QString& program, const QStringList& args, const QString& dir = {})
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(60000);
    // Waits up to 60 seconds and returns the exit code, or -1 when the program did not exit
    // normally, such as on a crash.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

IntentFile fileValue(const QString& path) { return IntentFile::fromFileURL(QUrl::fromLocalFile(path)); }

IntentFile folderValue(const QString& path)
{
    IntentFile f = fileValue(path);
    // Marking the type as a folder is what makes a value usable as a destination; the failures
    // test passes a plain-text type to be refused.
    f.type = "public.folder";
    return f;
}

class ArchiveActions : public ::testing::Test {
protected:
    // Every test gets src/report.txt and src/docs/a.txt under a fresh temporary directory removed
    // with the fixture.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        writeFile(root + "/src/report.txt", "quarterly figures\n");
        writeFile(root + "/src/docs/a.txt", "alpha\n");
    }
    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(ArchiveActions, MakeArchivesWritesIntoANewJobFolderWithTheDefaultName)
{
    ParameterValues values{{"files", std::vector<IntentFile>{fileValue(root + "/src/report.txt"), fileValue(root + "/src/docs")}}};
    // Runs twice with the same inputs, once with a progress object and once with none, to show
    // both succeed and each writes into a separate folder.
    auto first = runOffMain([&] { return CreateArchive::perform(values, Foundation::Progress::make()); });
    auto second = runOffMain([&] { return CreateArchive::perform(values, nullptr); });
    ASSERT_TRUE(first.isSuccess()) << first.error()->localizedDescription();
    ASSERT_TRUE(second.isSuccess());
    QString path = std::get<IntentFile>(first.value()).fileURL->toLocalFile();
    QString other = std::get<IntentFile>(second.value()).fileURL->toLocalFile();
    EXPECT_TRUE(path.endsWith("/Archive.zip")) << path.toStdString();
    EXPECT_NE(QFileInfo(path).path(), QFileInfo(other).path()) << "each run has its own job folder";
    // A UUID in its text form is 36 characters, 32 hex digits and 4 hyphens, which the job
    // folder's name must match in length.
    EXPECT_EQ(QFileInfo(path).dir().dirName().size(), 36) << "job folder named by a UUID";
    // unzip -tq tests the archive's integrity and exits 0 only if every entry checks out.
    EXPECT_EQ(run("unzip", {"-tq", path}), 0);
}

TEST_F(ArchiveActions, MakeArchivesHonoursNameFormatAndDestination)
{
    QDir().mkpath(root + "/out");
    ParameterValues values{{"files", std::vector<IntentFile>{fileValue(root + "/src/report.txt")}},
                           {"archiveName", std::string()},
                           {"format", std::string("tarxz")},
                           {"compressionLevel", std::string("highest")},
                           {"destination", folderValue(root + "/out")}};
    auto result = runOffMain([&] { return CreateArchive::perform(values, nullptr); });
    ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
    QString path = std::get<IntentFile>(result.value()).fileURL->toLocalFile();
    // The tarxz format yields a .tar.xz extension, and the empty archiveName leaves that extension
    // alone as the file name.
    EXPECT_EQ(path, root + "/out/.tar.xz") << "an empty name gives the extension alone";
    // tar -tJf lists the archive through xz, so a 0 exit shows the output is a valid xz-compressed
    // tar.
    EXPECT_EQ(run("tar", {"-tJf", path}), 0);
}

TEST_F(ArchiveActions, MakeArchivesFailuresAndTheAccessesTheyEnd)
{
    std::vector<QUrl> stopped;
    // The stop observer records every access ended, so each failure can be checked for which
    // source accesses were released.
    SecurityScopedAccessSeam::setStopObserver([&](const QUrl& url) { stopped.push_back(url); });
    ParameterValues empty{{"files", std::vector<IntentFile>{}}};
    auto emptyResult = runOffMain([&] { return CreateArchive::perform(empty, nullptr); });
    ASSERT_TRUE(emptyResult.isFailure());
    // An empty file list fails with code 1 before any access starts, so none is stopped.
    EXPECT_EQ(emptyResult.error()->code(), 1);
    EXPECT_TRUE(stopped.empty());

    IntentFile notAFolder = fileValue(root + "/src/report.txt");
    notAFolder.type = "public.plain-text";
    ParameterValues wrongDestination{{"files", std::vector<IntentFile>{fileValue(root + "/src/docs")}},
                                     {"destination", notAFolder}};
    // A destination typed as plain text fails with code 2 in the intents' own error domain, after
    // the source's access was started, so the docs URL must be stopped.
    auto unsupported = runOffMain([&] { return CreateArchive::perform(wrongDestination, nullptr); });
    ASSERT_TRUE(unsupported.isFailure());
    EXPECT_EQ(unsupported.error()->domain(), "Kelvora.AppIntentCustomError");
    EXPECT_EQ(unsupported.error()->code(), 2);
    EXPECT_EQ(stopped, std::vector<QUrl>{QUrl::fromLocalFile(root + "/src/docs")});

    ParameterValues cannotEncrypt{{"files", std::vector<IntentFile>{fileValue(root + "/src/docs")}},
                                  {"format", std::string("targz")},
                                  {"passphrase", std::string("secret")}};
    // A passphrase with the targz format reaches the engine, whose own error domain is expected
    // unchanged in the result.
    auto engineError = runOffMain([&] { return CreateArchive::perform(cannotEncrypt, nullptr); });
    ASSERT_TRUE(engineError.isFailure());
    EXPECT_EQ(engineError.error()->domain(), "ZODArchiverErrorDomain") << "engine errors reach the host unchanged";

    ParameterValues climbing{{"files", std::vector<IntentFile>{fileValue(root + "/src/docs")}},
                             {"archiveName", std::string("../escaped")},
                             {"destination", folderValue(root + "/src")}};
    // An archiveName of "../escaped" is refused with code 2, and nothing may be written beside
    // src.
    auto refused = runOffMain([&] { return CreateArchive::perform(climbing, nullptr); });
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.error()->code(), 2);
    EXPECT_FALSE(QFileInfo::exists(root + "/escaped.zip"));
    // The observer is cleared so later tests do not write into this test's vector.
    SecurityScopedAccessSeam::setStopObserver(nullptr);
}

TEST_F(ArchiveActions, ExtractArchiveReturnsFoldersFirstAndReplacesExistingFiles)
{
    writeFile(root + "/tree/z.txt", "z\n");
    writeFile(root + "/tree/b/1.txt", "1\n");
    writeFile(root + "/tree/a/2.txt", "2\n");
    // The entries are added as z.txt, b, a, so the archive order differs from both name order and
    // the order in which folders are expected back.
    ASSERT_EQ(run("zip", {"-qr", root + "/t.zip", "z.txt", "b", "a"}, root + "/tree"), 0);
    // 7z goes through 7zz, whose listing gives the items.
    ASSERT_EQ(run("7zz", {"a", "-bd", "-bso0", root + "/t.7z", "z.txt", "b", "a"}, root + "/tree"), 0);

    // Each archive extracts into an out folder rebuilt with an old z.txt, which the extraction
    // must overwrite.
    for (const char* archive : {"/t.zip", "/t.7z"}) {
        QDir(root + "/out").removeRecursively();
        writeFile(root + "/out/z.txt", "old\n");
        ParameterValues values{{"files", std::vector<IntentFile>{fileValue(root + archive)}},
                               {"destination", folderValue(root + "/out")}};
        auto result = runOffMain([&] { return Unarchive::perform(values, nullptr); });
        ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
        std::vector<QString> names;
        for (const auto& f : std::get<std::vector<IntentFile>>(result.value()))
            names.push_back(f.fileURL->toLocalFile());
        ASSERT_EQ(names.size(), 3u) << archive;
        // Of the three returned paths the first two are the folders; for the zip the exact order
        // is checked, for the 7z only which two they are.
        EXPECT_EQ(std::set<QString>(names.begin(), names.begin() + 2), (std::set<QString>{root + "/out/b", root + "/out/a"}))
            << archive << ": folders first";
        if (QString(archive) == "/t.zip")
            EXPECT_EQ(names[0], root + "/out/b") << "in the archive's order";
        EXPECT_EQ(names[2], root + "/out/z.txt") << archive;
        QFile z(root + "/out/z.txt");
        ASSERT_TRUE(z.open(QIODevice::ReadOnly));
        EXPECT_EQ(z.readAll(), "z\n") << archive;
    }
}

// Bytes this process has read through system calls so far.
long long bytesRead()
{
    // Reads Linux's per-process I/O counters; -1 means the file could not be opened or had no
    // rchar line.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // rchar counts bytes read through read-style calls by the whole process, cached or not; mid(6)
    // skips the six characters of "rchar:".
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

TEST_F(ArchiveActions, ExtractArchiveReadsACompressedTarOnce)
{
    QDir().mkpath(root + "/tree/folder");
    // Six million random bytes barely compress, so the .tar.gz is about that size and one full
    // read of it is measurable.
    ASSERT_EQ(run("sh", {"-c", "head -c 6000000 /dev/urandom > folder/data.bin && echo top > top.txt && "
                              "tar -czf ../t.tar.gz folder top.txt"},
                  root + "/tree"),
              0);
    const qint64 size = QFileInfo(root + "/t.tar.gz").size();
    QDir().mkpath(root + "/out");
    ParameterValues values{{"files", std::vector<IntentFile>{fileValue(root + "/t.tar.gz")}},
                           {"destination", folderValue(root + "/out")}};
    const long long before = bytesRead();
    ASSERT_GE(before, 0);
    auto result = runOffMain([&] { return Unarchive::perform(values, nullptr); });
    const long long read = bytesRead() - before;
    ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
    // The counter may grow by less than one and a half times the archive's size, so a second full
    // pass over a 6 MB archive, about 12 MB, fails the check.
    EXPECT_LT(read, size * 3 / 2) << "the archive is " << size << " bytes";
    std::vector<QString> names;
    for (const auto& f : std::get<std::vector<IntentFile>>(result.value()))
        names.push_back(f.fileURL->toLocalFile());
    // The folder comes before the file in the returned list.
    EXPECT_EQ(names, (std::vector<QString>{root + "/out/folder", root + "/out/top.txt"}));
    EXPECT_EQ(QFileInfo(root + "/out/folder/data.bin").size(), 6000000);
}

TEST_F(ArchiveActions, ExtractArchiveNeverAsksForAPassphrase)
{
    // The zip is encrypted with a passphrase while the intent is given none, so the engine's
    // failure must be returned.
    ASSERT_EQ(run("zip", {"-qr", "-P", "secret", root + "/locked.zip", "report.txt"}, root + "/src"), 0);
    ParameterValues values{{"files", std::vector<IntentFile>{fileValue(root + "/locked.zip")}}};
    auto result = runOffMain([&] { return Unarchive::perform(values, nullptr); });
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error()->domain(), "ZODArchiverErrorDomain");
}

TEST_F(ArchiveActions, ExtractArchiveReturnsTheFilesWrittenUnderTheFallbackEncoding)
{
    // Info-ZIP stores a name that is not UTF-8 as its raw bytes, with no UTF-8 flag.
    struct Row {
        const char* codec;
        uint64_t encoding;
        QString name;
    } rows[] = {
        {"shift_jis", Foundation::Encoding::ShiftJIS, QString::fromUtf8("日本.txt")},
        {"cp437", Foundation::Encoding::DOSLatinUS, QString::fromUtf8("Ünïcödé")},
    };
    for (const auto& row : rows) {
        QString archive = root + "/" + row.codec + ".zip";
        QString out = root + "/out-" + row.codec;
        // The script encodes the name with the codec, creates a folder and a .txt of that name,
        // and zips both under LC_ALL=C.
        ASSERT_EQ(run("python3", {"-c",
                                  "import os,subprocess,sys\n"
                                  "n=sys.argv[3].encode(sys.argv[4])\n"
                                  "d=sys.argv[2].encode()\n"
                                  "os.makedirs(os.path.join(d,n),exist_ok=True)\n"
                                  "open(os.path.join(d,n,b'x'),'wb').write(b'hi')\n"
                                  "open(os.path.join(d,n+b'.txt'),'wb').write(b'hi')\n"
                                  "subprocess.check_call([b'zip',b'-qr',sys.argv[1].encode(),n,n+b'.txt'],cwd=d,"
                                  "env={'LC_ALL':'C','PATH':os.environ['PATH']})\n",
                                  archive, root + "/src-" + row.codec, row.name, row.codec}),
                  0);
        QDir().mkpath(out);
        // The fallback encoding is set just for this perform and reset to 0 before any assertion,
        // so a failed case does not leave it set.
        Vantel::SharedSettings().setFallbackEncoding(row.encoding);
        ParameterValues values{{"files", std::vector<IntentFile>{fileValue(archive)}}, {"destination", folderValue(out)}};
        auto result = runOffMain([&] { return Unarchive::perform(values, nullptr); });
        Vantel::SharedSettings().setFallbackEncoding(0);
        ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
        std::vector<QString> returned;
        for (const auto& f : std::get<std::vector<IntentFile>>(result.value()))
            returned.push_back(f.fileURL->toLocalFile());
        // The returned paths must be the decoded names, folder first then file, and each must
        // exist on disk.
        EXPECT_EQ(returned, (std::vector<QString>{out + "/" + row.name, out + "/" + row.name + ".txt"})) << row.codec;
        for (const auto& path : returned)
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST_F(ArchiveActions, ExtractArchiveReturnsExactlyTheItemsWritten)
{
    // Two names that differ only in bytes no encoding decodes, and a pipe.
    QString archive = root + "/odd.tar";
    // The tar holds two names with undecodable bytes, a real file and a FIFO, so what is written
    // can differ from what a naive listing would return.
    ASSERT_EQ(run("python3", {"-c",
                              "import io,sys,tarfile\n"
                              "t=tarfile.open(sys.argv[1],'w',format=tarfile.PAX_FORMAT,errors='surrogateescape')\n"
                              "def f(n,d):\n"
                              "  i=tarfile.TarInfo(n); i.size=len(d); t.addfile(i,io.BytesIO(d))\n"
                              "f('bad-\\udcff.txt',b'one'); f('bad-\\udcfe.txt',b'two'); f('real.txt',b'real')\n"
                              "i=tarfile.TarInfo('fifo'); i.type=tarfile.FIFOTYPE; t.addfile(i)\n"
                              "t.close()\n",
                              archive}),
              0);
    ParameterValues values{{"files", std::vector<IntentFile>{fileValue(archive)}},
                           {"destination", folderValue(root + "/out")}};
    QDir().mkpath(root + "/out");
    auto result = runOffMain([&] { return Unarchive::perform(values, nullptr); });
    ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
    std::set<std::string> returned;
    for (const auto& f : std::get<std::vector<IntentFile>>(result.value()))
        returned.insert(f.fileURL->toLocalFile().toStdString());
    std::set<std::string> written;
    // QDir::System makes the listing include the FIFO, which AllEntries alone would skip.
    for (const auto& name : QDir(root + "/out").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        written.insert((root + "/out/" + name).toStdString());
    EXPECT_EQ(returned, written);
    // Four entries are expected, so the two near-identical names stay separate files and the FIFO
    // is created.
    EXPECT_EQ(written.size(), 4u);
}

TEST_F(ArchiveActions, ExtractArchiveNamesLegacyBytesAsTheChooserReadsThemElseKeepsThem)
{
    // With no encoding chosen: a DOS-made zip without the UTF-8 flag reads
    // as CP437 (its name patched to raw bytes after zipfile wrote it); a
    // KOI8-R tar as KOI8-R; a tar where one name decodes in no encoding
    // keeps every stored name as it is, and prints it so.
    const char* zip = "import sys,zipfile\n"
                      "i=zipfile.ZipInfo('filename_with_XoY.txt'); i.create_system=0\n"
                      "z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr(i,b'dos'); z.close()\n"
                      "b=open(sys.argv[1],'rb').read().replace(b'with_XoY',b'with_\\x91o\\x86')\n"
                      "open(sys.argv[1],'wb').write(b)\n";
    // The tar script takes each name as hex and decodes it as Latin-1 with Latin-1 tar encoding,
    // so the stored name keeps exactly the given bytes.
    const char* tar = "import io,sys,tarfile\n"
                      "t=tarfile.open(sys.argv[1],'w',format=tarfile.GNU_FORMAT,encoding='latin-1')\n"
                      "for n in sys.argv[2:]:\n"
                      "  i=tarfile.TarInfo(bytes.fromhex(n).decode('latin-1')); i.size=4\n"
                      "  t.addfile(i,io.BytesIO(b'data'))\n"
                      "t.close()\n";
    // names lists the raw names to store, split on '|'; written is the sorted file names expected
    // on disk and in the printed result.
    struct Case {
        QString archive;
        const char* script;
        QByteArray names;
        std::vector<std::string> written;
    } cases[] = {
        {"dos.zip", zip, "", {"filename_with_\xc3\xa6o\xc3\xa5.txt"}},
        {"koi.tar", tar, "\xd0\xd2\xc9\xd7\xc5\xd4.txt", {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt"}},
        {"raw.tar", tar, "caf\xe9.txt|bell-\x07\xff.txt", {"bell-\x07\xff.txt", "caf\xe9.txt"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        const QString archive = root + "/" + c.archive, out = root + "/out-" + c.archive;
        QStringList args{"-c", c.script, archive};
        // The zip case passes an empty names field, so no name arguments are added and its script
        // writes its own entry.
        for (const auto& name : c.names.split('|'))
            if (!name.isEmpty())
                args << QString::fromLatin1(name.toHex()); // the bytes, past any locale
        ASSERT_EQ(run("python3", args), 0);
        QDir().mkpath(out);
        ParameterValues values{{"files", std::vector<IntentFile>{fileValue(archive)}}, {"destination", folderValue(out)}};
        auto result = runOffMain([&] { return Unarchive::perform(values, nullptr); });
        ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(out.toStdString())) {
            written.push_back(entry.path().filename().string());
            std::ifstream in(entry.path());
            // Each written file must hold its entry's content, "dos" for the zip and "data" for
            // the tar entries, so the right bytes reached each name.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.archive == "dos.zip" ? "dos" : "data");
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written);
        std::vector<std::string> printed;
        // Each printed line is a full path; stripping the output folder and its slash leaves the
        // name to compare with what was written.
        for (const auto& line : resultLines(result.value()))
            printed.push_back(line.substr(out.toStdString().size() + 1));
        std::sort(printed.begin(), printed.end());
        EXPECT_EQ(printed, c.written);
    }
}

TEST_F(ArchiveActions, BothArchiveActionsStopAtTheFirstRefusedSourceAndEndEveryAccess)
{
    writeFile(root + "/src/b.txt", "b\n");
    writeFile(root + "/src/c.txt", "c\n");
    QDir().mkpath(root + "/out");
    const QUrl a = QUrl::fromLocalFile(root + "/src/report.txt"), b = QUrl::fromLocalFile(root + "/src/b.txt"),
               c = QUrl::fromLocalFile(root + "/src/c.txt"), out = QUrl::fromLocalFile(root + "/out");
    std::vector<QUrl> tried, stopped;
    std::optional<QUrl> refused;
    // Every start attempt is recorded, and the URL held in refused is the one denied.
    SecurityScopedAccessSeam::setStartHandler([&](const QUrl& url) {
        tried.push_back(url);
        return url != refused;
    });
    SecurityScopedAccessSeam::setStopObserver([&](const QUrl& url) { stopped.push_back(url); });
    ParameterValues values{{"files", std::vector<IntentFile>{fileValue(a.toLocalFile()), fileValue(b.toLocalFile()),
                                                             fileValue(c.toLocalFile())}},
                           {"destination", folderValue(out.toLocalFile())}};
    struct Row {
        const char* action;
        PerformResult (*perform)(const ParameterValues&, Foundation::ProgressPtr);
        // The return type matches both perform functions, so one table drives the same checks
        // through each action.
        bool succeeds; // three text files are no archive: the engine fails the extraction
    } rows[] = {{"Make Archives", &CreateArchive::perform, true}, {"Extract Archive", &Unarchive::perform, false}};
    for (const auto& row : rows) {
        tried.clear();
        stopped.clear();
        refused = b;
        // Called directly, without runOffMain, since the refusal of b ends the run with code 3.
        auto result = row.perform(values, nullptr);
        ASSERT_TRUE(result.isFailure()) << row.action;
        EXPECT_EQ(result.error()->domain(), "Kelvora.AppIntentCustomError") << row.action;
        EXPECT_EQ(result.error()->code(), 3) << row.action;
        // Sources are tried in order and the first refusal stops the loop, so c is never attempted
        // and only a, the one started, is stopped.
        EXPECT_EQ(tried, (std::vector<QUrl>{a, b})) << row.action << ": the third source is never tried";
        EXPECT_EQ(stopped, std::vector<QUrl>{a}) << row.action << ": only the started access ends";

        tried.clear();
        stopped.clear();
        refused.reset();
        // With nothing refused, each of a, b, c and the destination must be stopped exactly once
        // and in that order, whether the action succeeds or fails.
        auto finished = runOffMain([&] { return row.perform(values, nullptr); });
        EXPECT_EQ(finished.isSuccess(), row.succeeds) << row.action;
        EXPECT_EQ(stopped, (std::vector<QUrl>{a, b, c, out})) << row.action << ": every access ends once";
    }
    // Both hooks are cleared so later tests use the default access behaviour.
    SecurityScopedAccessSeam::setStartHandler(nullptr);
    SecurityScopedAccessSeam::setStopObserver(nullptr);
}
