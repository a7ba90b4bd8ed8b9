/*
 * Tests what the browser does with entries of an archive built in SetUp. The archive holds two
 * text files, a nested folder, and the same inner zip under a lower-case and an upper-case name.
 * The Workspace launcher is replaced so files handed to the desktop are recorded and the reply is
 * controlled by workspaceOpens. A fake "viewer" application is installed for the types these tests
 * open. Copies made for opening or dragging land in job folders under temporaryItems, which tests
 * inspect; archives opened from inside the archive appear as windows the delegate retains.
 */
#include "BrowserFixture.h"

#include "Kelvora/AppDelegate.h"
#include "Kelvora/KVUDragDropViewController.h"
#include "Kelvora/MakeArchiveViewController.h"
#include "Kelvora/Strings.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/TableWidget.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/StoreKit/StoreReviewController.h"
#include "tests/support/DesktopApplications.h"
#include "tests/support/EventLoop.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WidgetDriver.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>

class EntriesTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Makes an AppDelegate the application's delegate, so archives opened from entries get
        // windows held in delegate->retainedWindows.
        delegate = std::make_shared<AppDelegate>();
        AppKit::Application::shared().setDelegate(delegate);
        AppKit::Workspace::shared().setLauncher({[this](const std::string& url) {
                                                     opened.push_back(url);
                                                     return workspaceOpens;
                                                 },
                                                 [](const std::vector<std::string>&) { return true; }});

        // One application opens every file these tests open.
        applications = std::make_unique<TestSupport::DesktopApplications>();
        applications->install("viewer", {"text/plain", "application/zip", "application/octet-stream"});
        folder = scratch("entries");
        writeFile(folder + "/src/notes.txt", "the notes\n");
        writeFile(folder + "/src/README", "read me\n");
        writeFile(folder + "/src/docs/a.txt", "alpha\n");
        writeFile(folder + "/src/docs/sub/b.txt", "beta\n");
        writeFile(folder + "/inner/inside.txt", "inside the inner archive\n");
        // The same inner archive is stored under a lower-case and an upper-case name so that
        // extension case can be tested.
        run(folder + "/inner", {"zip", "-q", "../src/inner.zip", "inside.txt"});
        run(folder + "/inner", {"zip", "-q", "../src/INNER.ZIP", "inside.txt"});
        // -r also stores docs and its subfolder.
        run(folder + "/src", {"zip", "-qr", "../entries.zip", "inner.zip", "INNER.ZIP", "notes.txt", "README", "docs"});
        archive = folder + "/entries.zip";
        open({archive});
    }

    void TearDown() override
    {
        // Closing a window takes its controller out of the set.
        const auto retainedWindows = delegate->retainedWindows;
        for (const auto& retained : retainedWindows) {
            auto other = retained->fileViewController();
            // Waits out the window's tasks before closing it.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return other->tasks.empty(); }));
            retained->window()->close();
        }
        AppKit::Workspace::shared().setLauncher({});
        applications.reset();
        BrowserTest::TearDown();
    }

    int row(const std::string& name) const
    {
        const auto names = listedNames();
        const auto it = std::find(names.begin(), names.end(), name);
        // -1 for a missing name, which doubleClick then fails on with the name in the message.
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    }

    void doubleClick(const std::string& name)
    {
        ASSERT_TRUE(TestSupport::doubleClickRow(*browser->tableView, row(name))) << name;
    }

    // The item-replacement folder every job folder lives in.
    static QString temporaryItems()
    {
        // Job folders are its direct subfolders, so an extracted file's grandparent is this
        // folder.
        return qEnvironmentVariable("XDG_CACHE_HOME") + "/7QXK3LM2PA.com.tarnu.Kelvora/TemporaryItems";
    }

    std::string informativeText()
    {
        auto sheet = window->attachedSheet();
        auto* label = sheet ? sheet->widget()->findChild<QLabel*>(QStringLiteral("informativeText")) : nullptr;
        return label ? label->text().toStdString() : std::string();
    }

    // Replaces the listed archive by bytes no engine reads.
    void spoilArchive() { writeFile(archive, std::string(4096, 'x')); }

    std::shared_ptr<AppDelegate> delegate;
    std::unique_ptr<TestSupport::DesktopApplications> applications;
    std::vector<std::string> opened;
    // Returned by the launcher for each open, so a test can make the desktop report failure.
    bool workspaceOpens = true;
    std::string folder;
    std::string archive;
};

TEST_F(EntriesTest, DoubleClickingAFileOpensAFreshCopyAndAsksForAReview)
{
    const int reviews = StoreKit::SKStoreReviewController::requestCount();
    doubleClick("notes.txt");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return opened.size() == 1; }));
    waitForNoTasks();
    const QString first = QUrl(QString::fromStdString(opened[0])).toLocalFile();
    EXPECT_EQ(QFileInfo(first).fileName(), "notes.txt");
    // section('/', 0, -2) drops the last path component, here the job folder, leaving the folder
    // that holds the job folders.
    EXPECT_EQ(QFileInfo(first).absoluteDir().absolutePath().section('/', 0, -2), temporaryItems());
    EXPECT_EQ(readFile(first.toStdString()), "the notes\n");
    // One review request per successful open.
    EXPECT_EQ(StoreKit::SKStoreReviewController::requestCount(), reviews + 1);
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // Opening it again leaves the first copy where it is.
    doubleClick("notes.txt");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return opened.size() == 2; }));
    const QString second = QUrl(QString::fromStdString(opened[1])).toLocalFile();
    // A second open extracts into a new job folder and leaves the first copy untouched.
    EXPECT_NE(QFileInfo(second).absolutePath(), QFileInfo(first).absolutePath());
    EXPECT_EQ(readFile(first.toStdString()), "the notes\n");
    EXPECT_EQ(readFile(second.toStdString()), "the notes\n");
    EXPECT_EQ(StoreKit::SKStoreReviewController::requestCount(), reviews + 2);
}

TEST_F(EntriesTest, OnlyAnExactDocumentTypeExtensionOpensAsAnArchive)
{
    doubleClick("inner.zip");
    // inner.zip opens in a new browser window held by the delegate, not through the workspace.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->retainedWindows.size() == 1; }));
    auto inner = (*delegate->retainedWindows.begin())->fileViewController();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return inner->currentDirectory && inner->tasks.empty(); }));
    ASSERT_EQ(inner->items.size(), 1u);
    EXPECT_EQ(inner->items[0]->name(), "inside.txt");
    ASSERT_TRUE(inner->fileName);
    EXPECT_EQ(*inner->fileName, "inner.zip");
    ASSERT_TRUE(inner->filePaths && inner->filePaths->size() == 1);
    // The inner archive is read from its extracted copy under temporaryItems.
    EXPECT_TRUE(QString::fromStdString(inner->filePaths->front()).startsWith(temporaryItems()));
    EXPECT_TRUE(opened.empty());

    // Upper case and no extension at all go to the workspace.
    for (const char* name : {"INNER.ZIP", "README"}) {
        SCOPED_TRACE(name);
        const auto before = opened.size();
        doubleClick(name);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return opened.size() == before + 1; }));
        EXPECT_EQ(QFileInfo(QUrl(QString::fromStdString(opened.back())).toLocalFile()).fileName().toStdString(),
                  name);
    }
    waitForNoTasks();
    // Neither name opened a second browser window.
    EXPECT_EQ(delegate->retainedWindows.size(), 1u);
}

TEST_F(EntriesTest, AFileNothingOpensStaysWithAnAlertThatSaysWhereAndNoReview)
{
    struct Case {
        const char* name;
        bool anApplication; // one is set up for the type
        bool itStarts;      // and the desktop starts it
        size_t handedOver;  // requests that reach the desktop
    };
    // The first case uninstalls the viewer while the desktop would still accept the URL, so the
    // browser must check for an application itself.
    const Case cases[] = {
        // Handing the file over would "work" and nothing would open.
        {"no application for the type", false, true, 0},
        {"the application does not start", true, false, 1},
    };
    const int reviews = StoreKit::SKStoreReviewController::requestCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        workspaceOpens = c.itStarts;
        if (!c.anApplication)
            applications->uninstall("viewer");
        // Job folders existing before the open, subtracted below to find the one this open
        // created.
        const auto jobsBefore = QDir(temporaryItems()).entryList(QDir::NoDotAndDotDot | QDir::Dirs);
        doubleClick("notes.txt");
        EXPECT_EQ(sheetMessage(), localizedString("ALERT_MESSAGE_UNABLE_TO_OPEN_FILE_TITLE"));
        EXPECT_EQ(opened.size(), c.handedOver);
        // The alert names the folder that keeps the file.
        QStringList jobs = QDir(temporaryItems()).entryList(QDir::NoDotAndDotDot | QDir::Dirs);
        for (const auto& job : jobsBefore)
            jobs.removeAll(job);
        // Exactly one new job folder; the alert must name its full path and it still holds the
        // extracted file.
        ASSERT_EQ(jobs.size(), 1);
        const std::string jobFolder = (temporaryItems() + "/" + jobs.front()).toStdString();
        EXPECT_NE(informativeText().find(jobFolder), std::string::npos) << informativeText();
        EXPECT_EQ(readFile(jobFolder + "/notes.txt"), "the notes\n");
        EXPECT_EQ(StoreKit::SKStoreReviewController::requestCount(), reviews);
        ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->attachedSheet(); }));
        waitForNoTasks();
        // Reinstalls the viewer for text/plain, which is enough for notes.txt in the next case.
        applications->install("viewer", {"text/plain"});
    }
}

TEST_F(EntriesTest, DoubleClickAndContextMenuOpenEnterAFolder)
{
    doubleClick("docs");
    // Folders are listed before files.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"sub", "a.txt"}));
    ASSERT_EQ(browser->pathHistory.size(), 2u);
    // History holds the root and docs, with docs current at index 1.
    EXPECT_EQ(browser->pathHistoryIndex, 1);

    // The context menu's "Open" acts on the row under the pointer.
    QWidget* viewport = browser->tableView->rowsViewport();
    const QPoint at = browser->tableView->rectOfRow(row("sub")).center();
    // A mouse context-menu event at the centre of the "sub" row, delivered to the rows viewport.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    auto* menu = browser->tableView->menu()->qtMenu();
    ASSERT_TRUE(menu && !menu->actions().isEmpty());
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    // The first action is Open; hiding the menu afterwards keeps it from staying up.
    menu->actions()[0]->trigger();
    menu->hide();
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"b.txt"}));
    // Opening "sub" from the menu pushes a third history entry and hands nothing to the workspace.
    EXPECT_EQ(browser->pathHistory.size(), 3u);
    EXPECT_TRUE(opened.empty());
}

TEST_F(EntriesTest, PromisedFilesDropExtractsAFolderAndAFileIntoTheDestination)
{
    AppKit::Pasteboard pasteboard;
    ASSERT_TRUE(browser->writeRowsWith({0}, pasteboard));
    // Dragging rows writes only the files-promise type, with a single empty string as its property
    // list.
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{AppKit::PasteboardTypeFilesPromise});
    EXPECT_EQ(pasteboard.propertyList(AppKit::PasteboardTypeFilesPromise), std::vector<std::string>{""});

    const auto destination = scratch("drop");
    bool finished = false;
    bool written = false;
    const auto names = browser->tableView->namesOfPromisedFilesDroppedAtDestination(
        destination, {row("notes.txt"), row("docs")}, AppKit::PromisedFilesWritten([&](bool ok) {
            written = ok;
            finished = true;
        }));
    // Both names come back with docs first, though notes.txt was given first.
    EXPECT_EQ(names, (std::vector<std::string>{"docs", "notes.txt"}));
    // One registered task for both.
    EXPECT_EQ(browser->tasks.size(), 1u);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished; }));
    EXPECT_TRUE(written);
    waitForNoTasks();
    EXPECT_EQ(readFile(destination + "/notes.txt"), "the notes\n");
    EXPECT_EQ(readFile(destination + "/docs/a.txt"), "alpha\n");
    EXPECT_EQ(readFile(destination + "/docs/sub/b.txt"), "beta\n");
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // From a subfolder each entry lands under its own name, directly there.
    enter("docs");
    const auto nested = scratch("drop-nested");
    // From docs, "sub" lands directly in the destination rather than under a docs folder.
    EXPECT_EQ(browser->namesOfPromisedFilesDroppedAtDestination(nested, {row("sub")}),
              std::vector<std::string>{"sub"});
    waitForNoTasks();
    EXPECT_EQ(QDir(QString::fromStdString(nested)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"sub"});
    EXPECT_EQ(readFile(nested + "/sub/b.txt"), "beta\n");
}

// What a file manager sees: the drag's file URLs, asked for on the drop,
// name files that are already there.
TEST_F(EntriesTest, DragOutHandsTheTargetURLsOfExtractedFiles)
{
    // Selects the two rows and asks for their drag data the way a drag would.
    browser->tableView->selectRowIndexes({row("docs"), row("notes.txt")}, false);
    std::unique_ptr<QMimeData> data(browser->tableView->mimeDataForRows(browser->tableView->selectedRowIndexes()));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(QString::fromStdString(AppKit::PasteboardTypeFilesPromise)));
    const auto urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).fileName(), "docs");
    EXPECT_EQ(readFile(urls[0].toLocalFile().toStdString() + "/sub/b.txt"), "beta\n");
    // The URLs name files already extracted when the drag data is made, in docs then notes.txt
    // order, inside temporaryItems.
    EXPECT_EQ(readFile(urls[1].toLocalFile().toStdString()), "the notes\n");
    EXPECT_TRUE(urls[1].toLocalFile().startsWith(temporaryItems()));
    waitForNoTasks();
}

// A file manager must not move the copy it is handed: the drag started by
// the mouse offers copy alone.
TEST_F(EntriesTest, DraggingEntriesOutOffersOnlyCopy)
{
    QWidget* viewport = browser->tableView->rowsViewport();
    const QPoint from = browser->tableView->rectOfRow(row("notes.txt")).center();
    // Clicks first to select the row, then presses and moves 40 pixels in four steps before
    // releasing, which starts the drag.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(viewport, from + QPoint(0, 10 * step));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 40));
    auto* drag = browser->tableView->widget()->findChild<QDrag*>();
    ASSERT_NE(drag, nullptr) << "the gesture started a drag";
    // Only CopyAction is offered.
    EXPECT_EQ(drag->supportedActions(), Qt::DropActions(Qt::CopyAction));
    waitForNoTasks();
}

// Passing over drop targets on the way judges the drag by what it offers;
// only the target that takes the drop has the entries written.
TEST_F(EntriesTest, HoveringOverDropTargetsExtractsNothingUntilOneTakesTheDrop)
{
    // An empty openArchives call leaves one retained browser window, used below as another drop
    // target.
    delegate->openArchives({});
    ASSERT_EQ(delegate->retainedWindows.size(), 1u);
    auto other = (*delegate->retainedWindows.begin())->fileViewController();
    auto zone = delegate->makeArchiveViewController()->ddVC()->dragDropView();
    delegate->ddWindowController()->window()->makeKeyAndOrderFront();
    const auto jobFolders = [] {
        return QDir(temporaryItems()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    };
    const auto before = jobFolders();

    browser->tableView->selectRowIndexes({row("notes.txt")}, false);
    std::unique_ptr<QMimeData> data(browser->tableView->mimeDataForRows(browser->tableView->selectedRowIndexes()));
    ASSERT_TRUE(data);
    const struct {
        const char* name;
        QWidget* widget;
    } targets[] = {
        {"another browser's table", other->tableView->rowsViewport()},
        {"another browser's drop view", other->dragDropView->widget()},
        {"the make-archive window's drop zone", zone->widget()},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        const QPoint centre = target.widget->rect().center();
        // Each target gets enter, three moves and a leave: it must accept the drag from what it
        // offers, yet no task or job folder may appear.
        QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target.widget, &enter);
        EXPECT_TRUE(enter.isAccepted());
        for (int step = 0; step < 3; ++step) {
            QDragMoveEvent move(centre + QPoint(step, step), Qt::CopyAction, data.get(), Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(target.widget, &move);
            EXPECT_TRUE(move.isAccepted());
        }
        QDragLeaveEvent leave;
        QApplication::sendEvent(target.widget, &leave);
        TestSupport::drainEvents();
        EXPECT_TRUE(browser->tasks.empty());
        EXPECT_EQ(jobFolders(), before);
    }

    // The drop zone takes it: now the entry is written, and archived.
    const QPoint centre = zone->widget()->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone->widget(), &enter);
    QDropEvent drop(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone->widget(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Dropping creates a job folder for the extracted entry and another for the archive made from
    // it.
    EXPECT_EQ(jobFolders(), before + 2); // the written entry's and the archive's
    auto dd = delegate->ddWindowController()->window();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->makeArchiveViewController()->ddVC()->tasks().empty(); }));
    // Dismisses the panel the drop window shows once its tasks end, then closes that window.
    EXPECT_TRUE(TestSupport::cancelPanel(dd));
    waitForNoTasks();
    dd->close();
}

TEST_F(EntriesTest, AFailingExtractionShowsTheFailureAlert)
{
    // The browser keeps the listing made before the archive was spoiled, so rows still exist but
    // extraction fails.
    spoilArchive();
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    const auto destination = scratch("spoilt");
    // Starts true so that the final check proves the drop callback reported false.
    bool written = true;
    const std::vector<Case> cases = {
        {"opening a file", [&] { doubleClick("notes.txt"); }},
        {"dropping promised files",
         [&] {
             browser->tableView->namesOfPromisedFilesDroppedAtDestination(
                 destination, {row("notes.txt")}, AppKit::PromisedFilesWritten([&](bool ok) { written = ok; }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        // Both ways of extracting show the same unarchiving-failed alert with a non-empty reason.
        EXPECT_EQ(sheetMessage(), localizedString("ALERT_MESSAGE_UNARCHIVING_FAILED"));
        EXPECT_FALSE(informativeText().empty());
        waitForNoTasks();
        ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->attachedSheet(); }));
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(opened.empty());
}

TEST_F(EntriesTest, AMissingVolumeStillNamesTheDropButNothingArrives)
{
    // Deletes the archive after it was listed, so the rows remain but their source is gone.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(archive)));
    browser->tableView->selectRowIndexes({row("notes.txt")}, false);
    std::unique_ptr<QMimeData> data(browser->tableView->mimeDataForRows(browser->tableView->selectedRowIndexes()));
    ASSERT_TRUE(data);
    // The drag offers no URLs, and the missing-file alert appears.
    EXPECT_TRUE(data->urls().empty());
    EXPECT_EQ(sheetMessage(), localizedString("ALERT_MESSAGE_NO_FILE_TITLE"));
    ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->attachedSheet(); }));

    const auto destination = scratch("missing");
    // A drop still returns the promised name, but no task starts and nothing is written.
    EXPECT_EQ(browser->namesOfPromisedFilesDroppedAtDestination(destination, {row("notes.txt")}),
              std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(browser->tasks.empty());
    EXPECT_TRUE(QDir(QString::fromStdString(destination)).isEmpty());
    EXPECT_EQ(sheetMessage(), localizedString("ALERT_MESSAGE_NO_FILE_TITLE"));
    TestSupport::pressSheetButton(window, 0);
}
