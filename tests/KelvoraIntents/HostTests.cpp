/*
 * Drives the action command line end to end: each test starts the binary named by KELVORA_BINARY
 * as a child process with actions list, summary or run arguments, sometimes feeding standard
 * input, then checks its exit code, standard output and standard error. The expected codes are 0
 * for success, 1 for an error thrown by the action, 2 for a usage error, and 128 plus the signal
 * number for an interrupted run. The HostFiles fixture gives each test a temporary folder holding
 * a small text file and an empty out folder. Several tests build archives with python3, zip, 7zz
 * or bsdtar first, and some read /proc to find the host's archiver children.
 */
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

// Outcome of one host run: the exit code, or -1 when the process did not exit normally, plus both
// output streams decoded as UTF-8.
struct HostRun {
    int exitCode;
    QString out;
    QString err;
};

// Writes input and then closes standard input, so a host reading a line sees end of file instead
// of blocking; waits up to 60 s. A crashed or killed host yields -1, so a test expecting 0, 1 or 2
// fails rather than reading a stale code.
HostRun kelvora(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(KELVORA_BINARY, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// The listing is one JSON array with four actions, and the first action's third parameter is its
// format, defaulting to zip with eight offered values.
TEST(ActionsHost, ListPrintsEveryActionAsJSON)
{
    HostRun r = kelvora({"actions", "list"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonArray actions = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0].toObject()["title"].toString(), "Make Archives");
    EXPECT_EQ(actions[1].toObject()["intentClassName"].toString(), "UnarchiveIntent");
    QJsonObject format = actions[0].toObject()["parameters"].toArray()[2].toObject();
    EXPECT_EQ(format["default"].toString(), "zip");
    EXPECT_EQ(format["offeredValues"].toArray().size(), 8);
}

// A quick action must not wait for the window libraries to load: the
// dynamic loader names every object it loads.
TEST(ActionsHost, RunsWithoutLoadingTheWindowLibraries)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LD_DEBUG=files makes the glibc dynamic loader report each shared object it opens on standard
    // error, which is the text searched below.
    env.insert("LD_DEBUG", "files");
    p.setProcessEnvironment(env);
    p.start(KELVORA_BINARY, {"actions", "list"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    const QString loaded = QString::fromUtf8(p.readAllStandardError());
    // The library that is expected to be loaded shows that the report was actually produced, so
    // the absence checks below cannot pass on an empty report.
    ASSERT_TRUE(loaded.contains("libVantel.so")) << "the loader's report is there";
    for (const char* library : {"libQt6Widgets.so", "libQt6Gui.so", "libKelvoraCore.so", "libAppKit.so"})
        EXPECT_FALSE(loaded.contains(library)) << library;
}

TEST(ActionsHost, ExitCodesTellSuccessThrownErrorsAndUsage)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a");
    file.close();

    // With no --archiveName the archive is called Archive.zip, and its full path is the only
    // output.
    HostRun ok = kelvora({"actions", "run", "Make Archives", "--files", file.fileName(), "--destination", dir.path()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out.trimmed(), dir.filePath("Archive.zip"));

    // Giving a file as the destination makes the action throw, which maps to exit code 1 and a
    // custom error numbered 2.
    HostRun thrown = kelvora({"actions", "run", "Make Archives", "--files", file.fileName(), "--destination", file.fileName()});
    EXPECT_EQ(thrown.exitCode, 1);
    EXPECT_TRUE(thrown.err.startsWith("error: Kelvora.AppIntentCustomError 2: ")) << thrown.err.toStdString();

    // Usage rows: an unknown action, an unknown parameter, a missing required --files, a format
    // outside the offered values, and no subcommand. Each must exit 2 with a usage line ending in
    // a newline.
    struct Row {
        QStringList args;
    } usage[] = {
        {{"actions", "run", "Make Coffee"}},
        {{"actions", "run", "Make Archives", "--files", file.fileName(), "--colour", "red"}},
        {{"actions", "run", "Make Archives", "--format", "zip"}},
        {{"actions", "run", "Make Archives", "--files", file.fileName(), "--format", "rar"}},
        {{"actions"}},
    };
    for (const auto& row : usage) {
        HostRun r = kelvora(row.args);
        EXPECT_EQ(r.exitCode, 2) << row.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage:")) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith("\n")) << r.err.toStdString();
    }
}

TEST(ActionsHost, SummaryPrintsTheTextAndFurtherParameters)
{
    // The path need not exist: the summary text uses only its file name, and the destination
    // parameter, which is not given, is listed indented below it.
    HostRun r = kelvora({"actions", "summary", "Extract Archive", "--files", "/x/a.zip"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Extract files from a.zip\n  destination\n");
}

TEST(ActionsHost, URLResultsPrintTheirEncodedFormAndFileResultsTheirPath)
{
    // First row: the space becomes %20 and é becomes its UTF-8 bytes C3 A9, so the result is
    // my%20file%20%C3%A9.txt. Second row: an encoded https URL is printed unchanged, not encoded
    // twice. Third row: a file URL is decoded back to its local path.
    struct Row {
        QStringList args;
        QString line;
    } rows[] = {
        {{"actions", "run", "Get URL to File", "--file", QString::fromUtf8("/tmp/my file é.txt")},
         "file:///tmp/my%20file%20%C3%A9.txt"},
        {{"actions", "run", "Get File from URL", "--url", "https://example.org/a%20b.zip"},
         "https://example.org/a%20b.zip"},
        {{"actions", "run", "Get File from URL", "--url", QString::fromUtf8("file:///tmp/my%20file%20%C3%A9.txt")},
         QString::fromUtf8("/tmp/my file é.txt")},
    };
    for (const auto& row : rows) {
        HostRun r = kelvora(row.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), (row.line + "\n").toStdString()) << row.args.join(' ').toStdString();
    }
}

namespace {

class HostFiles : public ::testing::Test {
protected:
    // Makes report.txt with one line and an empty out folder; both paths are absolute because they
    // come from the temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath("report.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("quarterly figures\n");
        file = f.fileName();
        QDir(dir.path()).mkdir("out");
        out = dir.filePath("out");
    }
    // unzip -t checks every entry with the passphrase given by -P; -qq silences output. It returns
    // unzip's exit status, which is nonzero for a wrong passphrase.
    int unzipTest(const QString& archive, const QString& passphrase)
    {
        return QProcess::execute("unzip", {"-qq", "-t", "-P", passphrase, archive});
    }
    // QTemporaryDir deletes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir dir;
    QString file, out;
};

} // namespace

TEST_F(HostFiles, ValuesTakeEitherFormAndTextMayComeFromStandardInput)
{
    struct Row {
        QStringList args;
        QByteArray input;
    } rows[] = {
        {{"--files", file, "--destination", out, "--archiveName", "a", "--passphrase", "secret"}, {}},
        {{"--files=" + file, "--destination=" + out, "--archiveName=b", "--passphrase=secret"}, {}},
        {{"--files", file, "--destination", out, "--archiveName", "c", "--passphrase", "-"}, "secret\n"},
        {{"--files", file, "--destination", out, "--archiveName=-", "--passphrase", "-"}, "d\nsecret\r\n"},
    };
    // Each row's archive name is the next letter, a to d, so rows must stay in this order.
    char name = 'a';
    for (const auto& row : rows) {
        HostRun r = kelvora(QStringList{"actions", "run", "Make Archives", "--encryptionMethod=zipCrypt"} + row.args, row.input);
        QString archive = out + "/" + QChar(name++) + ".zip";
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), (archive + "\n").toStdString());
        EXPECT_EQ(unzipTest(archive, "secret"), 0) << archive.toStdString();
        // The wrong passphrase failing shows that zipCrypt encryption was really applied.
        EXPECT_NE(unzipTest(archive, "wrong"), 0) << archive.toStdString();
    }

    // --passphrase - with empty standard input is a usage error, not a thrown one.
    HostRun ended = kelvora({"actions", "run", "Make Archives", "--files", file, "--passphrase", "-"});
    EXPECT_EQ(ended.exitCode, 2) << "standard input ended before a line";
}

TEST_F(HostFiles, AFailureNamesTheParameterItsValueAndWhy)
{
    QString missing = dir.filePath("missing.pdf");
    QString nowhere = dir.filePath("Desktop");
    struct Row {
        QStringList args;
        QString explanation;
    } rows[] = {
        {{"Make Archives", "--files", missing}, "--files: " + missing + " does not exist"},
        {{"Make Archives", "--files", file, "--files", missing}, "--files: " + missing + " does not exist"},
        {{"Make Archives", "--files", file, "--destination", file}, "--destination: " + file + " is not a folder"},
        {{"Make Archives", "--files", file, "--destination", nowhere}, "--destination: " + nowhere + " does not exist"},
        {{"Extract Archive", "--files", missing, "--destination", out}, "--files: " + missing + " does not exist"},
        {{"Make Archives", "--files", file, "--archiveName", "../up"}, "--archiveName: ../up holds a slash: it must name one file"},
    };
    for (const auto& row : rows) {
        HostRun r = kelvora(QStringList{"actions", "run"} + row.args);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        // Exactly one non-empty line of standard error is allowed, so the explanation is not
        // spread over extra lines.
        QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith("error: Kelvora.AppIntentCustomError ")) << r.err.toStdString();
        EXPECT_TRUE(lines[0].endsWith(": " + row.explanation)) << r.err.toStdString();
    }
}

// The error line says what went wrong in words that fit the case.
TEST_F(HostFiles, ErrorLinesSayWhatWentWrong)
{
    // Two files with the same name in different folders are given to Make Archives below, so their
    // names collide inside one archive.
    QDir(dir.path()).mkpath("A");
    QDir(dir.path()).mkpath("B");
    QFile::copy(file, dir.filePath("A/same.txt"));
    QFile::copy(file, dir.filePath("B/same.txt"));
    // Runs a shell command inside the temporary folder with all of its output discarded and
    // returns its exit status.
    auto made = [&](const QString& command) {
        return QProcess::execute("sh", {"-c", "cd '" + dir.path() + "' && " + command + " >/dev/null 2>&1"});
    };
    // A GNU tar header whose size field, in base-256, is negative.
    ASSERT_EQ(made("python3 -c \"import io,tarfile\n"
                   "t=tarfile.open('neg.tar','w',format=tarfile.GNU_FORMAT)\n"
                   "i=tarfile.TarInfo('a.txt');i.size=5;t.addfile(i,io.BytesIO(b'hello'));t.close()\n"
                   "b=bytearray(open('neg.tar','rb').read());b[124:136]=b'\\xff'*12;b[148:156]=b' '*8\n"
                   "b[148:156]=('%06o\\0 '%sum(b[:512])).encode();open('neg.tar','wb').write(b)\""),
              0);
    ASSERT_EQ(made("7zz a -pNorth enc.7z report.txt"), 0);
    // -mhe=on also encrypts the headers, so even the entry names need the passphrase.
    ASSERT_EQ(made("7zz a -pNorth -mhe=on names.7z report.txt"), 0);
    ASSERT_EQ(made("zip -q -P North enc.zip report.txt"), 0);
    // says must appear on the first error line, while neverSays must appear neither there nor in
    // standard output.
    struct Row {
        QStringList args;
        QString says;
        QString neverSays;
    } rows[] = {
        {{"Extract Archive", "--files", dir.filePath("neg.tar"), "--destination", out}, "damaged", "unknown"},
        {{"Extract Archive", "--files", dir.filePath("enc.7z"), "--destination", out}, "needs a passphrase", "Break"},
        {{"Extract Archive", "--files", dir.filePath("names.7z"), "--destination", out}, "needs a passphrase", "Break"},
        {{"Extract Archive", "--files", dir.filePath("enc.zip"), "--destination", out}, "needs a passphrase", "unknown"},
        {{"Make Archives", "--files", file, "--destination", file}, file + " is not a folder", "couldn’t be completed"},
        {{"Make Archives", "--files", dir.filePath("A/same.txt"), "--files", dir.filePath("B/same.txt"),
          "--destination", out},
         "Both " + dir.filePath("A/same.txt") + " and " + dir.filePath("B/same.txt"), "Archive.zip"},
    };
    for (const auto& row : rows) {
        HostRun r = kelvora(QStringList{"actions", "run"} + row.args);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        // Only the first line of standard error is checked.
        const QString line = r.err.section('\n', 0, 0);
        EXPECT_TRUE(line.startsWith("error: ")) << r.err.toStdString();
        EXPECT_TRUE(line.contains(row.says)) << r.err.toStdString();
        EXPECT_FALSE(line.contains(row.neverSays)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(row.neverSays)) << r.out.toStdString();
    }
    // None of the failing runs leaves anything behind in the destination.
    EXPECT_TRUE(QDir(out).isEmpty());
}

// Where the user may not make device nodes (root without the capability,
// like any other user), a pipe is still made and each device is named as
// not written: the run is not a success.
TEST_F(HostFiles, DeviceNodesTheUserMayNotMakeAreNamedAndFailTheRun)
{
    // Builds a PAX tar holding a FIFO, a character device and a block device, each numbered 1,3,
    // followed by the regular file real.txt.
    ASSERT_EQ(QProcess::execute("python3", {"-c", "import io,sys,tarfile\n"
                                                  "t=tarfile.open(sys.argv[1],'w',format=tarfile.PAX_FORMAT)\n"
                                                  "for n,k in (('fifo',tarfile.FIFOTYPE),('null',tarfile.CHRTYPE),"
                                                  "('disk',tarfile.BLKTYPE)):\n"
                                                  "  i=tarfile.TarInfo(n); i.type=k; i.devmajor=1; i.devminor=3; t.addfile(i)\n"
                                                  "i=tarfile.TarInfo('real.txt'); i.size=4; t.addfile(i,io.BytesIO(b'real'))\n"
                                                  "t.close()\n",
                                            dir.filePath("special.tar")}),
              0);
    QStringList args{"actions", "run", "Extract Archive", "--files", dir.filePath("special.tar"), "--destination", out};
    QProcess p;
    // Under root, setpriv removes the mknod capability from the bounding and inheritable sets, so
    // root is refused device nodes just like an ordinary user.
    if (::geteuid() == 0)
        p.start("setpriv", QStringList{"--bounding-set", "-mknod", "--inh-caps", "-mknod", KELVORA_BINARY} + args);
    else
        p.start(KELVORA_BINARY, args);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    // Both refused devices are named on one line, in the same order as they appear in the archive.
    EXPECT_TRUE(err.contains("not written: null, disk")) << err.toStdString();
    EXPECT_TRUE(QFileInfo(out + "/fifo").exists());
    QFile real(out + "/real.txt");
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_EQ(real.readAll(), "real");
    EXPECT_FALSE(QFileInfo::exists(out + "/null"));
    EXPECT_FALSE(QFileInfo::exists(out + "/disk"));
}

// A name holding a newline is one result: one escaped line by default,
// its own bytes between NULs with --null.
TEST_F(HostFiles, ResultNamesHoldingLineBreaksStayOneResult)
{
    // Entry names hold a newline, a backslash, a tab, and nothing unusual.
    ASSERT_EQ(QProcess::execute("python3", {"-c", "import io,sys,tarfile\n"
                                                  "t=tarfile.open(sys.argv[1],'w',format=tarfile.PAX_FORMAT)\n"
                                                  "for n in ['top\\nline.txt','back\\\\slash.txt','tab\\there.txt','plain.txt']:\n"
                                                  "  i=tarfile.TarInfo(n);i.size=1;t.addfile(i,io.BytesIO(b'x'))\n"
                                                  "t.close()",
                                            dir.filePath("odd.tar")}),
              0);
    const QString where = out + "/";
    HostRun lines = kelvora({"actions", "run", "Extract Archive", "--files", dir.filePath("odd.tar"), "--destination", out});
    ASSERT_EQ(lines.exitCode, 0) << lines.err.toStdString();
    QStringList shown = lines.out.split('\n', Qt::SkipEmptyParts);
    // Sorting makes the comparison independent of the order in which results are printed.
    shown.sort();
    EXPECT_EQ(shown.join('|').toStdString(), QStringList({where + "back\\\\slash.txt", where + "plain.txt",
                                                          where + "tab\\there.txt", where + "top\\nline.txt"})
                                                 .join('|')
                                                 .toStdString());

    // The folder is emptied so the second extraction does not meet the files from the first.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // --null goes before the action title, not among its parameters.
    HostRun nul = kelvora({"actions", "run", "--null", "Extract Archive", "--files", dir.filePath("odd.tar"),
                           "--destination", out});
    ASSERT_EQ(nul.exitCode, 0) << nul.err.toStdString();
    // Every name, including the last one, is followed by a NUL.
    ASSERT_TRUE(nul.out.endsWith(QChar(0))) << nul.out.toStdString();
    QStringList names = nul.out.split(QChar(0), Qt::SkipEmptyParts);
    names.sort();
    // With --null the raw bytes are printed, so the real newline, tab and single backslash appear
    // unescaped.
    EXPECT_EQ(names.join('|').toStdString(), QStringList({where + "back\\slash.txt", where + "plain.txt",
                                                          where + "tab\there.txt", where + "top\nline.txt"})
                                                 .join('|')
                                                 .toStdString());
}

// What "Get URL to File" prints is accepted wherever a file is expected.
TEST_F(HostFiles, FileURLsNameFilesAndFolders)
{
    // The folder name holds a space and é, so its URL needs percent-encoding.
    QDir(dir.path()).mkpath(QString::fromUtf8("dest é"));
    const QString dest = dir.filePath(QString::fromUtf8("dest é"));
    QFile::copy(file, dir.filePath(QString::fromUtf8("my report é.txt")));
    HostRun url = kelvora({"actions", "run", "Get URL to File", "--file", dir.filePath(QString::fromUtf8("my report é.txt"))});
    ASSERT_EQ(url.exitCode, 0) << url.err.toStdString();
    const QString fileURL = url.out.trimmed();
    ASSERT_TRUE(fileURL.startsWith("file:///")) << fileURL.toStdString();
    // Builds the destination URL in the same fully encoded form that Get URL to File prints.
    const QString destURL = QUrl::fromLocalFile(dest).toString(QUrl::FullyEncoded);

    HostRun made = kelvora({"actions", "run", "Make Archives", "--files", fileURL, "--destination", destURL});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out.toStdString(), (dest + "/Archive.zip\n").toStdString());
    // Tests the archive with no passphrase, since none was set.
    HostRun listed = {QProcess::execute("unzip", {"-qq", "-t", dest + "/Archive.zip"}), {}, {}};
    EXPECT_EQ(listed.exitCode, 0);

    HostRun local = kelvora({"actions", "run", "Make Archives", "--files", "file://localhost" + fileURL.mid(7),
                             "--destination", dest, "--archiveName", "b"});
    EXPECT_EQ(local.exitCode, 0) << local.err.toStdString();
    EXPECT_EQ(local.out.toStdString(), (dest + "/b.zip\n").toStdString());

    // A file URL on another host is a usage error, and the message repeats the URL it refused.
    HostRun remote = kelvora({"actions", "run", "Make Archives", "--files", "file://elsewhere/tmp/x.txt"});
    EXPECT_EQ(remote.exitCode, 2) << remote.err.toStdString();
    EXPECT_TRUE(remote.err.contains("file://elsewhere/tmp/x.txt")) << remote.err.toStdString();
}

TEST(ActionsHost, SummaryOfATitleAloneListsTheParameters)
{
    HostRun r = kelvora({"actions", "summary", "Make Archives"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Expects ten non-empty lines: the summary text followed by one line for each parameter.
    ASSERT_EQ(lines.size(), 10) << r.out.toStdString();
    // Returns the line whose trimmed text starts with --name and a space, or an empty string,
    // which makes the contains checks below fail.
    auto line = [&](const QString& name) {
        for (const auto& l : lines)
            if (l.trimmed().startsWith("--" + name + " "))
                return l;
        return QString();
    };
    EXPECT_TRUE(line("files").contains("required")) << r.out.toStdString();
    EXPECT_TRUE(line("format").contains("zip (.zip), sevenzip (.7z)")) << r.out.toStdString();
    EXPECT_TRUE(line("format").contains("default zip")) << r.out.toStdString();
    EXPECT_TRUE(line("compressionLevel").contains("highest (Highest)")) << r.out.toStdString();
    EXPECT_TRUE(line("passphrase").contains("standard input")) << r.out.toStdString();
    EXPECT_TRUE(line("destination").contains("folder")) << r.out.toStdString();
}

TEST_F(HostFiles, ActionsAreAlsoNamedByTheirIntentClass)
{
    // Intent class names such as CreateArchiveIntent choose the same actions as their titles.
    HostRun made = kelvora({"actions", "run", "CreateArchiveIntent", "--files", file, "--destination", out});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out.toStdString(), (out + "/Archive.zip\n").toStdString());
    HostRun url = kelvora({"actions", "run", "GetURLIntent", "--file", file});
    EXPECT_EQ(url.out.toStdString(), QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toStdString() + "\n");
    HostRun summary = kelvora({"actions", "summary", "UnarchiveIntent", "--files", file});
    EXPECT_EQ(summary.out.toStdString(), "Extract files from report.txt\n  destination\n");
}

namespace {

// The processes whose parent is pid and whose program is `name`.
std::vector<pid_t> childrenNamed(pid_t pid, const QString& name)
{
    std::vector<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        // Entries whose names are not numbers, such as self, are skipped.
        pid_t child = entry.toInt(&numeric);
        if (!numeric)
            continue;
        // The stat line reads pid (comm) state ppid ..., so for example 1234 (7zz) S 1200 gives
        // the name 7zz and the parent 1200.
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        QString line = QString::fromUtf8(stat.readAll());
        // The name may contain spaces or parentheses, so it is taken up to the last closing
        // parenthesis.
        int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // Starting two characters past the parenthesis skips ") ", which makes rest[0] the state
        // and rest[1] the parent pid.
        QStringList rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1].toInt() == pid)
            found.push_back(child);
    }
    return found;
}

// A process that has exited keeps its /proc entry until its parent reaps it.
bool processExists(pid_t pid) { return QFileInfo::exists("/proc/" + QString::number(pid)); }

} // namespace

TEST_F(HostFiles, InterruptionCancelsTheRunAndItsArchiverChild)
{
    QFile big(dir.filePath("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QFile random("/dev/urandom");
    ASSERT_TRUE(random.open(QIODevice::ReadOnly));
    // 48 writes of 1 << 20 bytes give 48 MiB of random data. Being incompressible, it keeps 7zz
    // busy at the highest level long enough for the signal to arrive mid-run.
    for (int i = 0; i < 48; ++i)
        big.write(random.read(1 << 20));
    big.close();

    for (int signal : {SIGINT, SIGTERM}) {
        QProcess p;
        p.start(KELVORA_BINARY, {"actions", "run", "Make Archives", "--files", big.fileName(), "--format", "sevenzip",
                                 "--compressionLevel", "highest", "--destination", out});
        ASSERT_TRUE(p.waitForStarted());
        std::vector<pid_t> children;
        // Waits for a 7zz child of the host, then keeps its pid so the test can later check that
        // it ended.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !(children = childrenNamed(p.processId(), "7zz")).empty(); },
                                           std::chrono::seconds(30)));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "the host ends itself after cleaning up";
        // The host exits normally with 128 plus the signal number, so SIGINT (2) gives 130 and
        // SIGTERM (15) gives 143.
        EXPECT_EQ(p.exitCode(), 128 + signal);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !processExists(children.front()); }, std::chrono::seconds(10)))
            << "7zz ends with the run";
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << "nothing is left in the destination";
    }
}

TEST_F(HostFiles, InterruptionEndsARunTheArchiveReaderHoldsWithinTwoSeconds)
{
    // A cpio whose second header never comes: the reader scans a terabyte
    // of zeros (a sparse file) for it without coming back. The first entry
    // is too large to wait in the small files' queue, so it is on disk
    // before the scan begins.
    QDir(dir.path()).mkdir("in");
    QFile entry(dir.filePath("in/a.txt"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The entry is 6 × 40000 = 240000 bytes.
    const QByteArray content = QByteArray("hello\n").repeated(40000);
    entry.write(content);
    entry.close();
    const QString archive = dir.filePath("stuck.cpio");
    // newc is the cpio format whose headers begin with 070701.
    ASSERT_EQ(QProcess::execute("bsdtar", {"--format", "newc", "-cf", archive, "-C", dir.filePath("in"), "a.txt"}), 0);
    QFile cpio(archive);
    ASSERT_TRUE(cpio.open(QIODevice::ReadWrite));
    const QByteArray bytes = cpio.readAll();
    // Searching from offset 1 skips the first header and finds the next one, the trailer.
    const qsizetype trailer = bytes.indexOf("070701", 1);
    ASSERT_GT(trailer, 0);
    // Cutting the file just before the trailer and then growing it to 1 << 40 bytes leaves a
    // sparse terabyte of zeros where the next header should be.
    ASSERT_TRUE(cpio.resize(trailer));
    ASSERT_TRUE(cpio.resize(qint64(1) << 40));
    cpio.close();

    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QProcess p;
        p.start(KELVORA_BINARY, {"actions", "run", "Extract Archive", "--files", archive, "--destination", out});
        ASSERT_TRUE(p.waitForStarted());
        // a.txt appearing in the destination means the reader has moved on to the scan.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(out + "/a.txt"); }, std::chrono::seconds(30)));
        ASSERT_EQ(p.state(), QProcess::Running) << "the reader is past the first entry";
        ::kill(static_cast<pid_t>(p.processId()), signal);
        // If the host is still running after 2 s it is killed before the assertion, so a failed
        // run does not stay behind.
        const bool ended = p.waitForFinished(2000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running 2 s after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal);
        // Only a.txt remains, at its full size, so the interruption did not remove it or leave a
        // partial file.
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.txt"})
            << "the entry written whole stays, nothing half made";
        EXPECT_EQ(QFileInfo(out + "/a.txt").size(), content.size());
    }
}

