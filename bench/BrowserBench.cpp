// Browser benchmark: a generated 100,000-entry tar (1,000 folders of 100
// files, plus one folder of 10,000) opened in a real browser window
// offscreen. Prints analysis and whole-open times against `bsdtar -tf`
// (best of --repeat N runs, default 3), listing the root, entering the large
// folder, re-sorting it by each column, and resident memory before and after.
// Goals: listing, entering and each re-sort within 100 ms; the whole open
// within 1.3x bsdtar -tf.

#include "Kelvora/ArchiveWindowController.h"
#include "Kelvora/FileViewController.h"
#include "Platform/AppKit/TableView.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/StringEncoding.h"
#include "Vantel/Archiver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Reads the second field of /proc/self/statm, the resident page count, and converts it to MiB with
// the system page size; a failed read leaves 0.
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the event loop until the condition holds; false after a minute.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer limit;
    limit.start();
    // Each pass checks the condition, then handles events for up to 5 ms, so work posted back to
    // this thread can finish.
    while (!done()) {
        if (limit.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Times the work plus the events it leaves (layout and painting), in ms.
double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // Posted events run first and then the rest of the queue, so deferred layout and repaints land
    // inside the measured time.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

bool makeCorpus(const QString& folder)
{
    // Writes corpus.tar in the working directory: 1,000 folders of 100 files cycling three
    // extensions, then large/ with 10,000 files cycling four. Sizes stay below 200 and 500 bytes;
    // e.g. folder0001/file002.c gets (1*7 + 2*13) % 200 = 33 bytes and an mtime 33 minutes before
    // now.
    const char* script = R"(
import io, tarfile, time
now = time.time()
with tarfile.open('corpus.tar', 'w', format=tarfile.PAX_FORMAT) as tar:
    def add(name, size):
        info = tarfile.TarInfo(name)
        info.size = size
        info.mtime = now - size * 60
        tar.addfile(info, io.BytesIO(b'x' * size))
    for d in range(1000):
        for f in range(100):
            add('folder%04d/file%03d.%s' % (d, f, ('txt', 'png', 'c')[f % 3]), (d * 7 + f * 13) % 200)
    for f in range(10000):
        add('large/item%05d.%s' % (f, ('txt', 'jpg', 'h', 'md')[f % 4]), (f * 7919) % 500)
)";
    QProcess python;
    python.setWorkingDirectory(folder);
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    // Fails if python3 cannot start, runs over ten minutes, or exits nonzero.
    return python.waitForFinished(600000) && python.exitCode() == 0;
}

double bsdtarListing(const std::string& path)
{
    QProcess bsdtar;
    // Output goes to the null device, so nothing is read back and the timing covers only bsdtar's
    // own run.
    bsdtar.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    bsdtar.start(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), QString::fromStdString(path)});
    // -1 when bsdtar is missing, times out or exits nonzero.
    if (!bsdtar.waitForFinished(600000) || bsdtar.exitCode() != 0)
        return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void report(const char* what, double ms, double goal)
{
    // The label is left-aligned in 34 columns so rows line up, and any time above its goal is
    // flagged.
    std::printf("%-34s %9.1f ms   (goal <= %.0f ms)%s\n", what, ms, goal, ms <= goal ? "" : "   MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir sandbox;
    // Config, cache, data and state locations all point into the temporary sandbox, so whatever
    // the application stores through these variables lands there and goes with it.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const QString folder = sandbox.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(folder);
        setenv(name, folder.toLocal8Bit().constData(), 1);
    }
    // Set before QApplication is built, since the platform plugin is chosen then; offscreen lets
    // the real window lay out and paint with no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // --repeat must come first; e.g. "--repeat 0" runs once, "--repeat 5" five times, anything
    // else three.
    const int repeats = argc > 2 && std::string(argv[1]) == "--repeat" ? std::max(1, std::atoi(argv[2])) : 3;

    std::printf("generating the corpus (110,000 entries)...\n");
    if (!makeCorpus(sandbox.path())) {
        std::fprintf(stderr, "python3 could not write the corpus\n");
        return 1;
    }
    const std::string path = (sandbox.path() + QStringLiteral("/corpus.tar")).toStdString();
    // Best of a few runs each: the machine may be shared, and the first
    // read of the file warms the page cache for all that follow.
    double bsdtar = 1e12;
    for (int run = 0; run < repeats; ++run)
        bsdtar = std::min(bsdtar, bsdtarListing(path));

    // The engine's analysis alone.
    double analysis = 1e12;
    QElapsedTimer timer;
    for (int run = 0; run < repeats; ++run) {
        // Reset each run so the wait below sees only this run's result.
        ZODArchiveDirectoryPtr analysed;
        timer.start();
        // No password is offered and UTF-8 is returned for any names, so no callback waits on the
        // user.
        auto task = Vantel::analyze(
            {path}, [] { return std::optional<std::string>(); },
            [](const std::vector<std::string>&) -> uint64_t { return Foundation::Encoding::UTF8; },
            [&](Vantel::AnalysisResult result, ZODArchiverTaskPtr) {
                if (result.isSuccess())
                    analysed = result.value();
            },
            Dispatch::globalQueue(), Dispatch::mainQueue());
        task->resume();
        // The clock spans the wait, so the time includes delivering the result through the event
        // loop; a failed analysis never sets the pointer and ends the run after a minute.
        if (!runUntil([&] { return analysed != nullptr; })) {
            std::fprintf(stderr, "analysis failed\n");
            return 1;
        }
        analysis = std::min(analysis, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }

    auto controller = ArchiveWindowController::make();
    auto window = controller->window();
    auto browser = controller->fileViewController();
    window->makeKeyAndOrderFront();
    QCoreApplication::processEvents();
    // Taken with the window shown but empty, so the difference to the later reading counts the
    // opened archive and its listing.
    const double before = residentMiB();

    double open = 1e12;
    for (int run = 0; run < repeats; ++run) {
        // The old root is kept so the wait recognizes this run's load even when a later run
        // reopens the same file.
        const auto previous = browser->rootDirectory;
        timer.restart();
        browser->loadArchive({path}, false);
        // Both must hold, a new root and no task left, so the time covers the whole open.
        if (!runUntil([&] { return browser->rootDirectory != previous && browser->tasks.empty(); })) {
            std::fprintf(stderr, "the browser did not open the archive\n");
            return 1;
        }
        // Flushes what the last task left, such as layout and painting, before the clock is read.
        QCoreApplication::processEvents();
        open = std::min(open, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const auto root = browser->rootDirectory;
    // Timed apart from the open: rebuilding the path bar and the table for the root's 1,001 rows.
    const double listing = timed([&] {
        browser->updatePathControl(root);
        browser->showDirectory(root);
    });

    ZODArchiveDirectoryPtr large;
    // Found by name among the root's folders; the corpus has one folder named large.
    for (const auto& directory : root->directories())
        if (directory->name() == "large")
            large = directory;
    const double entering = timed([&] {
        browser->updatePathControl(large);
        browser->pushHistory(large);
        browser->showDirectory(large);
    });
    const double after = residentMiB();

    std::printf("\nbsdtar -tf                         %9.1f ms\n", bsdtar);
    std::printf("analysis (engine)                  %9.1f ms   (%.2fx bsdtar)\n", analysis, analysis / bsdtar);
    std::printf("whole open in the browser          %9.1f ms   (%.2fx bsdtar, goal <= 1.30x)%s\n", open,
                open / bsdtar, open <= 1.3 * bsdtar ? "" : "   MISSED");
    std::printf("open minus analysis                %9.1f ms\n", open - analysis);
    report("list the root (1,001 rows)", listing, 100);
    report("enter the 10,000-entry folder", entering, 100);
    for (const auto& column : browser->tableView->tableColumns()) {
        if (!column->sortDescriptorPrototype)
            continue;
        for (bool ascending : {false, true}) {
            // Each sortable column is timed descending, then ascending; the prototype is copied,
            // so reversing it leaves the column's own untouched.
            auto descriptor = *column->sortDescriptorPrototype;
            if (!ascending)
                descriptor = descriptor.reversed();
            const double sort = timed([&] { browser->tableView->setSortDescriptors({descriptor}); });
            const std::string what = "re-sort by " + column->identifier() + (ascending ? " up" : " down");
            report(what.c_str(), sort, 100);
        }
    }
    std::printf("resident memory                    %9.1f MiB before, %.1f MiB after opening\n", before, after);
    // Closing and pumping events once lets the window's teardown run before exit.
    window->close();
    QCoreApplication::processEvents();
    return 0;
}
