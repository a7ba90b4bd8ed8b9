/*
 * Drives a browser window through opening archives: listing and sorting a zip and a 7z, keeping
 * the old archive when an open fails, asking for the name encoding of a legacy zip, opening
 * multi-volume sets, and stopping an analysis that never returns. Each test builds its archives in
 * a scratch folder with zip, 7zz, tar, split, sh or Python, then hands them to open or
 * loadArchive. Tests that raise the encoding question wait for the sheet through
 * waitForEncodingSheet and answer it. They then wait for the task list to empty before checking
 * the root and the listing. Shared settings that decide whether a question is asked are set
 * explicitly before each such open.
 */
#include "BrowserFixture.h"

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Kelvora/MultiVolumeArchiveReorderViewController.h"
#include "Platform/AppKit/RecentDocuments.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskCell.h"
#include "Kelvora/TaskManager.h"
#include "Kelvora/TaskViewController.h"
#include "Tiberly/EncodingSelectionController.h"
#include "Vantel/SharedSettings.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LegacyNameZips.h"
#include "tests/support/UiDriver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

// Helpers for archives whose entry names need an encoding choice before they can be listed.
class OpeningTest : public BrowserTest {
protected:
    // A zip whose one entry name is Shift_JIS bytes without the UTF-8 flag:
    // Python writes an ASCII placeholder of the same length, then the bytes
    // take its place in both headers.
    std::string makeShiftJISZip()
    {
        const auto folder = scratch("sjis");
        // Python's replace changes every occurrence, which is how the local header and the central
        // directory both get the new bytes.
        run(folder, {"python3", "-c",
                     "import zipfile\n"
                     "with zipfile.ZipFile('sjis.zip', 'w') as z: z.writestr('QQQQQQ.txt', 'hello')\n"
                     "data = open('sjis.zip', 'rb').read().replace(b'QQQQQQ.txt', '\\u65e5\\u672c\\u8a9e.txt'.encode('shift_jis'))\n"
                     "open('sjis.zip', 'wb').write(data)\n"});
        return folder + "/sjis.zip";
    }

    std::shared_ptr<Tiberly::EncodingSelectionController> waitForEncodingSheet()
    {
        // The wait's result is ignored. On a timeout, or when the retained controller is of
        // another kind, the cast yields null and the caller's ASSERT reports it.
        TestSupport::waitUntil([&] { return browser->retainedWindowController && window->attachedSheet(); });
        return std::dynamic_pointer_cast<Tiberly::EncodingSelectionController>(browser->retainedWindowController);
    }

    static bool selectEncoding(Tiberly::EncodingSelectionController& sheet, Foundation::StringEncoding encoding)
    {
        const auto& listed = sheet.encodings();
        const auto found = std::find(listed.begin(), listed.end(), encoding);
        if (found == listed.end())
            return false;
        // The encoding's position in encodings() is used as the pop-up index, so the pop-up must
        // list them in that order. Returns false when the sheet does not offer the encoding at
        // all.
        sheet.encodingPopUp()->performSelectItemAtIndex(static_cast<int>(found - listed.begin()));
        return true;
    }
};

TEST_F(OpeningTest, ZipAnd7zListTheirRootsFoldersFirst)
{
    const auto folder = scratch("tree");
    writeFile(folder + "/src/b/inner.txt", "inner");
    writeFile(folder + "/src/a.txt", "a");
    writeFile(folder + "/src/c.txt", "c");
    run(folder + "/src", {"zip", "-qr", "../tree.zip", "a.txt", "b", "c.txt"});
    // The same three entries go into a zip and a 7z, so both formats are held to one expected
    // listing.
    run(folder + "/src", {"7zz", "a", "-bd", "../tree.7z", "a.txt", "b", "c.txt"});

    for (const std::string name : {"tree.zip", "tree.7z"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        open({path});
        // Folder b comes before the files a.txt and c.txt.
        EXPECT_EQ(listedNames(), (std::vector<std::string>{"b", "a.txt", "c.txt"}));
        EXPECT_EQ(window->title(), name);
        EXPECT_EQ(window->representedFilename(), path);
        // A fresh open leaves a history of one entry, the root, at index 0.
        ASSERT_EQ(browser->pathHistory.size(), 1u);
        EXPECT_EQ(browser->pathHistory.front(), browser->rootDirectory);
        EXPECT_EQ(browser->pathHistoryIndex, 0);
        EXPECT_EQ(browser->fileName, name);
        const auto recents = AppKit::RecentDocuments::recentDocumentPaths();
        EXPECT_NE(std::find(recents.begin(), recents.end(), path), recents.end());
        EXPECT_TRUE(window->isClosable());
        EXPECT_EQ(TaskManager::shared()->silentTasks().size(), 0u);

        // Folders stay first whatever the order.
        auto descriptor = browser->tableView->sortDescriptors().front();
        // Reversed, the files swap but b stays first. The original descriptor is then restored, so
        // the next archive is checked in the default order.
        browser->tableView->setSortDescriptors({descriptor.reversed()});
        EXPECT_EQ(listedNames(), (std::vector<std::string>{"b", "c.txt", "a.txt"}));
        browser->tableView->setSortDescriptors({descriptor});
    }
}

TEST_F(OpeningTest, FailedOpenKeepsThePreviousArchive)
{
    const auto folder = scratch("fail");
    writeFile(folder + "/src/a.txt", "a");
    run(folder + "/src", {"zip", "-q", "../good.zip", "a.txt"});
    // 300 bytes of 'x' are no archive, so the open fails and shows an alert.
    writeFile(folder + "/bad.zip", std::string(300, 'x'));
    open({folder + "/good.zip"});
    const auto root = browser->rootDirectory;

    browser->loadArchive({folder + "/bad.zip"}, true);
    EXPECT_FALSE(sheetMessage().empty());
    waitForNoTasks();
    // The failed open leaves the root and the title of good.zip in place.
    EXPECT_EQ(browser->rootDirectory, root);
    EXPECT_EQ(window->title(), "good.zip");
}

TEST_F(OpeningTest, ShiftJISNamesAskForTheEncodingUnlessAFallbackIsSet)
{
    const auto path = makeShiftJISZip();
    // With the fallback at 0, unlike the ShiftJIS fallback set later, the analysis asks for the
    // encoding.
    Vantel::SharedSettings().setFallbackEncoding(0);
    browser->loadArchive({path}, true);
    // The task popover opens with the analysis (the question's sheet, a
    // window of its own, closes it as any other window would).
    EXPECT_TRUE(browser->isTaskPopoverShown());
    auto sheet = waitForEncodingSheet();
    ASSERT_TRUE(sheet);
    // The analysis waits for the answer: the window cannot close meanwhile
    // and the task list holds the analysis.
    EXPECT_EQ(browser->tasks.size(), 1u);
    EXPECT_FALSE(window->isClosable());
    EXPECT_EQ(TaskManager::shared()->silentTasks().size(), 1u);
    EXPECT_EQ(browser->taskViewController()->numberOfRows(), 1);

    // Confirming Shift_JIS lets the waiting analysis finish. The listing then shows the name
    // decoded with it, and the encoding is remembered in lastFileEncoding.
    ASSERT_TRUE(selectEncoding(*sheet, Foundation::Encoding::ShiftJIS));
    sheet->okButton()->performClick();
    waitForNoTasks();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rootDirectory != nullptr; }));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"日本語.txt"});
    EXPECT_EQ(browser->lastFileEncoding, Foundation::Encoding::ShiftJIS);
    EXPECT_TRUE(window->isClosable());
    EXPECT_FALSE(browser->isTaskPopoverShown());

    // With the fallback set, nothing is asked.
    browser->retainedWindowController.reset();
    Vantel::SharedSettings().setFallbackEncoding(Foundation::Encoding::ShiftJIS);
    auto second = ArchiveWindowController::make();
    auto other = second->fileViewController();
    second->window()->makeKeyAndOrderFront();
    other->loadArchive({path}, true);
    // The second window is done when it has a root and no task remains; no sheet controller may
    // have been retained.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other->rootDirectory && other->tasks.empty(); }));
    EXPECT_FALSE(other->retainedWindowController);
    EXPECT_EQ(other->items.front()->name(), "日本語.txt");
    EXPECT_EQ(other->lastFileEncoding, Foundation::Encoding::ShiftJIS);
    second->window()->close();
    // Resets the shared setting so later tests start with no fallback.
    Vantel::SharedSettings().setFallbackEncoding(0);
}

// Every file path below the folder, relative to it.
std::vector<std::string> filesBelow(const ZODArchiveDirectoryPtr& directory, const std::string& prefix = {})
{
    // Recurses into each subfolder with its name and a slash added to the prefix, then adds the
    // folder's own files. Folders add no entry of their own, so an empty folder does not appear.
    std::vector<std::string> paths;
    for (const auto& sub : directory->directories())
        for (auto& path : filesBelow(sub, prefix + sub->name() + "/"))
            paths.push_back(std::move(path));
    for (const auto& file : directory->files())
        paths.push_back(prefix + file->name());
    // Sorted at every level, so the top call's result is sorted too and compares directly with a
    // sorted expectation.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> filesOnDisk(const std::string& folder)
{
    std::vector<std::string> paths;
    // Lists files only, through all subfolders, each made relative to the folder so the result
    // matches the form of filesBelow.
    QDirIterator it(QString::fromStdString(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.push_back(QDir(QString::fromStdString(folder)).relativeFilePath(it.next()).toStdString());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(OpeningTest, LegacyZipNamesArePreselectedInTheEncodingThatReadsThemAllAndExtractSo)
{
    Vantel::SharedSettings().setFallbackEncoding(0);
    // Every legacy zip is opened with no fallback, so each one brings up the chooser.
    for (const auto& zip : TestSupport::legacyNameZips()) {
        SCOPED_TRACE(zip.codec);
        const auto folder = scratch("legacy-" + zip.codec);
        const auto path = TestSupport::writeLegacyNameZip(zip, folder);
        ASSERT_FALSE(path.empty());
        // Sorted because both listings it is compared with come out sorted.
        auto expected = zip.names;
        std::sort(expected.begin(), expected.end());

        browser->loadArchive({path}, true);
        auto sheet = waitForEncodingSheet();
        ASSERT_TRUE(sheet);
        // The chooser shows the archive's names, not one.
        const auto shown = sheet->previewLabel()->stringValue();
        for (const auto& name : zip.names)
            EXPECT_NE(shown.find(name), std::string::npos) << name << " not in " << shown;
        // The user only confirms what is offered.
        QTest::mouseClick(sheet->okButton()->widget(), Qt::LeftButton);
        waitForNoTasks();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rootDirectory && !window->attachedSheet(); }));
        EXPECT_EQ(filesBelow(browser->rootDirectory), expected);
        // Drops the sheet's controller so the next zip's wait finds a new one.
        browser->retainedWindowController.reset();

        // Only the cp437 zip is also extracted to disk.
        if (zip.codec != "cp437")
            continue;
        const auto destination = scratch("legacy-out-" + zip.codec);
        auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::unarchive);
        ASSERT_TRUE(item);
        // A toolbar item either has a view of its own or is a plain action, whose button the Qt
        // toolbar holds.
        QWidget* button = item->view() ? item->view()->widget()
                                       : window->toolbar()->qtToolBar()->widgetForAction(item->qtAction());
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(choosePanelPath(destination));
        waitForNoTasks();
        EXPECT_EQ(filesOnDisk(destination), expected);
        for (const auto& name : zip.names)
            EXPECT_EQ(readFile(destination + "/" + name), name);
    }
}

// A window manager places a window again each time it is mapped: a shown
// window that is hidden and shown at a task's start and end walks up the
// screen by its title bar.
TEST_F(OpeningTest, ATaskNeitherHidesNorRemakesTheShownWindowAndACloseMeanwhileIsRefused)
{
    // Counts Show and Hide events reaching the window's widget; returning false lets every event
    // through unchanged.
    struct MapEvents : QObject {
        int shows = 0;
        int hides = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            shows += event->type() == QEvent::Show;
            hides += event->type() == QEvent::Hide;
            return false;
        }
    } events;
    QWidget* shown = window->widget();
    // The native id is kept to check at the end that the window was not recreated.
    const WId native = shown->winId();
    shown->installEventFilter(&events);

    const auto path = makeShiftJISZip();
    Vantel::SharedSettings().setFallbackEncoding(0);
    browser->loadArchive({path}, true);
    auto sheet = waitForEncodingSheet();
    ASSERT_TRUE(sheet);
    // What the window manager's close button sends, while the analysis waits.
    QCloseEvent close;
    // Sent straight to the widget, as a close from the window manager would arrive; it must be
    // refused while the analysis waits on the sheet.
    QApplication::sendEvent(shown, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(window->isVisible());
    sheet->okButton()->performClick();
    waitForNoTasks();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rootDirectory != nullptr; }));
    EXPECT_TRUE(window->isClosable());

    // Between the load and its end, the window was neither shown nor hidden again and kept its
    // native window.
    EXPECT_EQ(events.shows, 0);
    EXPECT_EQ(events.hides, 0);
    EXPECT_EQ(shown->winId(), native);
    shown->removeEventFilter(&events);
}

TEST_F(OpeningTest, OpeningWhileATaskRunsShowsTheRunningTaskAlert)
{
    const auto path = makeShiftJISZip();
    Vantel::SharedSettings().setFallbackEncoding(0);
    browser->loadArchive({path}, true);
    auto sheet = waitForEncodingSheet();
    ASSERT_TRUE(sheet);
    // The second open adds no task while the first analysis waits on the sheet.
    browser->loadArchive({path}, true);
    EXPECT_EQ(browser->tasks.size(), 1u);
    // After the question is cancelled, the sheet on the window is the running-task alert, and its
    // first button dismisses it.
    sheet->cancelButton()->performClick();
    EXPECT_EQ(sheetMessage(), localizedString("ALERT_MESSAGE_TASK_RUNNING_TITLE"));
    TestSupport::pressSheetButton(window, 0);
    waitForNoTasks();
}

// A file manager passes only the volume the user clicked.
TEST_F(OpeningTest, OneVolumeOpensWithTheOtherVolumesOfItsSet)
{
    const auto folder = scratch("one-volume");
    // Random bytes barely compress, so about 200 KB in 64 KiB pieces gives several volumes in each
    // format: numbered 7z parts, a split zip ending in z.zip, and tar parts numbered from 000 with
    // three digits.
    run(folder, {"sh", "-c",
                 "mkdir src && head -c 200000 /dev/urandom > src/big.bin && cd src"
                 " && 7zz a -bd -bso0 -mx=0 -v64k ../v.7z big.bin && zip -q -s 64k ../z.zip big.bin"
                 " && tar cf - big.bin | split -b 64k -a 3 -d - ../t.tar."});
    // Every file of the folder whose name starts so, in name order.
    const auto volumes = [&](const QString& prefix) {
        std::vector<std::string> paths;
        // Name order puts z.z01, z.z02 and so on before z.zip, which is the order a split zip's
        // parts are read in.
        for (const auto& name : QDir(QString::fromStdString(folder)).entryList({prefix + "*"}, QDir::Files, QDir::Name))
            paths.push_back(folder + "/" + name.toStdString());
        return paths;
    };
    const auto sevenZip = volumes("v.7z.");
    ASSERT_GE(sevenZip.size(), 3u);

    // The notice and the reorder sheet come as when every volume is given.
    Vantel::SharedSettings().setDoNotAskForReorder(false);
    Vantel::SharedSettings().setDoNotDisplayedMultiVolumeAlert(false);
    // Only the second 7z volume is given; the reorder sheet must still list the whole set in name
    // order.
    browser->loadArchive({sevenZip[1]}, true);
    EXPECT_EQ(sheetMessage(), localizedString("ARCHIVE_OPEN_MULTI_VOLUME_ARCHIVE_ALERT_TITLE"));
    ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
    std::shared_ptr<MultiVolumeArchiveReorderViewController> reorder;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& presented : browser->presentedViewControllers())
            if ((reorder = std::dynamic_pointer_cast<MultiVolumeArchiveReorderViewController>(presented)))
                return true;
        return false;
    }));
    EXPECT_EQ(reorder->orderedPaths(), sevenZip);
    reorder->ok();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rootDirectory && browser->tasks.empty(); }));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(browser->filePaths, sevenZip);

    // With the reorder question off, each case below opens with no sheet.
    Vantel::SharedSettings().setDoNotAskForReorder(true);
    // The last 7z volume, the zip's final part and the second tar part are each given alone; each
    // must bring in its whole set.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {sevenZip.back(), sevenZip},
        {folder + "/z.zip", volumes("z.z")},
        {folder + "/t.tar.001", volumes("t.tar.")},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        ASSERT_GE(expected.size(), 3u);
        open({given});
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_EQ(listedNames(), std::vector<std::string>{"big.bin"});
        EXPECT_EQ(browser->filePaths, expected);
    }
}

TEST_F(OpeningTest, TwoVolumesShowTheNoticeThenTheReorderSheet)
{
    const auto folder = scratch("volumes");
    std::string payload;
    // Lines of varying numbers make a text long enough for its tar to be split in two.
    for (int i = 0; i < 4000; ++i)
        payload += std::to_string(i * 7919 % 10007) + "\n";
    writeFile(folder + "/src/big.txt", payload);
    run(folder + "/src", {"tar", "-cf", "../whole.tar", "big.txt"});
    // split -n 2 with -d and -a 3 writes whole.tar.000 and whole.tar.001.
    run(folder, {"split", "-n", "2", "-d", "-a", "3", "whole.tar", "whole.tar."});
    const std::string first = folder + "/whole.tar.000", second = folder + "/whole.tar.001";
    Vantel::SharedSettings().setDoNotAskForReorder(false);
    Vantel::SharedSettings().setDoNotDisplayedMultiVolumeAlert(false);

    // The volumes are given in reverse; the reorder sheet proposes them in name order.
    browser->loadArchive({second, first}, true);
    EXPECT_EQ(sheetMessage(), localizedString("ARCHIVE_OPEN_MULTI_VOLUME_ARCHIVE_ALERT_TITLE"));
    ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
    std::shared_ptr<MultiVolumeArchiveReorderViewController> reorder;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& presented : browser->presentedViewControllers())
            if ((reorder = std::dynamic_pointer_cast<MultiVolumeArchiveReorderViewController>(presented)))
                return true;
        return false;
    }));
    EXPECT_EQ(reorder->orderedPaths(), (std::vector<std::string>{first, second}));
    reorder->ok();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rootDirectory && browser->tasks.empty(); }));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"big.txt"});
    EXPECT_EQ(browser->filePaths, (std::vector<std::string>{first, second}));
    // Pressing the notice's first button leaves its do-not-show setting off.
    EXPECT_FALSE(Vantel::SharedSettings().doNotDisplayedMultiVolumeAlert());

    // A volume gone after opening: the alert, and no task.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(second)));
    // The extraction finds the missing volume and stops at the no-file alert before any task
    // starts.
    browser->unarchiveCurrentSelection();
    ASSERT_TRUE(choosePanelPath(scratch("volumes-out")));
    EXPECT_EQ(sheetMessage(), localizedString("ALERT_MESSAGE_NO_FILE_TITLE"));
    EXPECT_TRUE(browser->tasks.empty());
    EXPECT_TRUE(TaskManager::shared()->silentTasks().empty());
}

TEST_F(OpeningTest, StopEndsAnAnalysisWhoseReaderScansOnAtOnce)
{
    // A cpio whose second header never comes: the reader scans a terabyte
    // of zeros (a sparse file) for it without coming back.
    const auto folder = scratch("stuck");
    run(folder, {"sh", "-c", "printf 'hello\\n' > a.txt && bsdtar --format newc -cf stuck.cpio a.txt"});
    // Truncating at the second header marker (searched from offset 1, past the first) keeps the
    // first entry whole. Extending to 1 << 40 bytes then adds a sparse run of zeros where the next
    // header should be.
    run(folder, {"python3", "-c",
                 "d = open('stuck.cpio', 'rb').read()\n"
                 "f = open('stuck.cpio', 'r+b'); f.truncate(d.index(b'070701', 1)); f.truncate(1 << 40)\n"});
    browser->loadArchive({folder + "/stuck.cpio"}, true);
    ASSERT_EQ(browser->tasks.size(), 1u);
    auto cell = std::dynamic_pointer_cast<TaskCell>(browser->taskViewController()->tableView()->rowView(0));
    ASSERT_TRUE(cell);
    // The stop button becomes visible once the task's row is shown.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cell->stopButton()->isVisible(); }));
    // Half a second without finishing confirms the reader is still scanning before Stop is
    // pressed.
    EXPECT_FALSE(TestSupport::waitUntil([&] { return browser->tasks.empty(); }, std::chrono::milliseconds(500)))
        << "the reader is scanning";
    QTest::mouseClick(cell->stopButton(), Qt::LeftButton);
    // Stop must end the task within 2 s even though the reader does not return on its own.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return browser->tasks.empty(); }, std::chrono::seconds(2)))
        << "the analysis still runs 2 s after Stop";
    EXPECT_TRUE(window->isClosable());
    EXPECT_FALSE(window->attachedSheet()) << "a stop is not reported";
    // A stopped analysis leaves no root.
    EXPECT_FALSE(browser->rootDirectory);
}
