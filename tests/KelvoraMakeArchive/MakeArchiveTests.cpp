/*
 * Drives the make-archive window through its real Qt widgets and checks the results on screen, in
 * the task list and on disk. Each test gets a fresh AppDelegate installed on the shared
 * application, and TearDown closes every window and clears the main menu so no sheet, panel or
 * menu carries over. The helpers write scratch sources, list the archives that jobs leave under
 * the temporary item-replacement folder, find visible file dialogs, read sheet labels by object
 * name, and click or type the way a user would. Most tests drop files on the zone, answer the save
 * panel and sheets through TestSupport, then check task counts, whether the window can close and
 * which files exist. Tests that change shared user defaults or the workspace launcher set them
 * back at their end, so later tests start from the same settings.
 */
#include "Kelvora/AppDelegate.h"
#include "Kelvora/MakeArchiveViewController.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskCell.h"
#include "Kelvora/TaskManager.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tiberly/ArchiveSettingViewController.h"
#include "Tiberly/KitStrings.h"
#include "Platform/AppKit/Workspace.h"
#include "tests/support/DesktopApplications.h"
#include "tests/support/EventLoop.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WidgetDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Fixture shared by the make-archive tests; its only state is the delegate, rebuilt for every
// test.
class MakeArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new delegate per test means window and view controllers from an earlier test are never
        // reused.
        delegate = std::make_shared<AppDelegate>();
        // Application-level callbacks such as close and quit handling go to this delegate only
        // after it is installed here.
        AppKit::Application::shared().setDelegate(delegate);
    }
    void TearDown() override
    {
        // Every ordered window is closed, not just the make-archive one, because some tests open
        // browsers or task windows too.
        for (const auto& window : AppKit::Window::orderedWindows())
            window->close();
        // Close handlers and deferred deletions have to run before the next test's SetUp builds a
        // new delegate.
        TestSupport::drainEvents();
        // One test installs the delegate's main menu; clearing it keeps its shortcuts from
        // reaching later tests.
        AppKit::Application::shared().setMainMenu(nullptr);
    }
    static std::string writeFile(const std::string& name)
    {
        // Names may hold subfolders, such as "Docs1/a.txt", so the parents are created first; an
        // existing file is overwritten with the same fixed text.
        const std::string path = TestSupport::scratchDirectory() + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "report contents";
        return path;
    }
    static std::string temporaryFolder()
    {
        // Jobs keep their work under this item-replacement folder, and jobFiles and the
        // panel-start test read it from here.
        return Foundation::FileManager::urlForDirectory(
                   Foundation::FileManager::SearchPathDirectory::itemReplacementDirectory)
            .value()
            .path();
    }
    // Every file in the job folders.
    static std::vector<std::string> jobFiles()
    {
        std::vector<std::string> files;
        // Only regular files are counted, so empty job folders left behind do not make a test
        // fail.
        for (const auto& entry : fs::recursive_directory_iterator(temporaryFolder()))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        return files;
    }
    static bool panelShown()
    {
        // Searches every widget in the application, so a dialog parented to any window counts;
        // hidden dialogs that stay alive are ignored.
        for (auto* widget : QApplication::allWidgets())
            if (qobject_cast<QFileDialog*>(widget) && widget->isVisible())
                return true;
        return false;
    }
    static std::string sheetText(const AppKit::WindowPtr& window, const char* label)
    {
        // Labels are looked up by object name, such as "messageText" or "informativeText". With no
        // sheet or no such label the result is an empty string, so a comparison fails instead of
        // dereferencing null.
        auto sheet = window->attachedSheet();
        auto* text = sheet ? sheet->widget()->findChild<QLabel*>(QString::fromLatin1(label)) : nullptr;
        return text ? text->text().toStdString() : std::string();
    }
    // The make-archive window, shown, and its drop zone.
    AppKit::WindowPtr showWindow()
    {
        auto window = delegate->ddWindowController()->window();
        window->makeKeyAndOrderFront();
        return window;
    }
    void drop(const std::vector<std::string>& paths)
    {
        // Hands the paths straight to the zone's controller with no drag events, unlike
        // TestSupport::dropFiles, which goes through the drag-drop view.
        auto zone = delegate->makeArchiveViewController()->ddVC();
        zone->didReceiveDroppedFiles(*zone->dragDropView(), paths);
    }
    // Clicks the toolbar segment with the title, as the user would.
    static bool clickSegment(const AppKit::WindowPtr& window, const std::string& title)
    {
        // Hidden buttons are skipped even when their title matches; false when nothing matches, so
        // callers can ASSERT on it.
        for (auto* button : window->widget()->findChildren<QToolButton*>())
            if (button->text().toStdString() == title && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        return false;
    }
    // Replaces what the field holds with the text, keystroke by keystroke.
    static void type(AppKit::TextField& field, const char* text)
    {
        // Ctrl+A then Backspace empties the field whatever it held, and keyClicks sends one key
        // per character so per-keystroke change handling runs; an empty text leaves the field
        // empty.
        QTest::keyClick(field.widget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field.widget(), Qt::Key_Backspace);
        QTest::keyClicks(field.widget(), QString::fromUtf8(text));
    }
    // Gigabytes of zeros that take no disk space: compressing them lasts far
    // longer than a test needs; empty where no sparse file can be made.
    static std::string hugeSource()
    {
        const std::string source = TestSupport::scratchDirectory() + "/huge.img";
        std::ofstream(source).close();
        std::error_code error;
        // 64 << 30 bytes is 64 GiB. The error_code overload does not throw, so where the
        // filesystem refuses, the result is an empty path and callers skip.
        fs::resize_file(source, std::uintmax_t(64) << 30, error);
        return error ? std::string() : source;
    }
    static bool pressCtrlW(const AppKit::WindowPtr& window)
    {
        // The shortcut goes to the active window, so the key is sent only after activation; false
        // when the window never becomes active.
        if (!TestSupport::waitUntil([&] { return QApplication::activeWindow() == window->widget(); }))
            return false;
        QWidget* focus = window->widget()->focusWidget();
        // Falls back to the window widget itself when nothing inside has focus.
        QTest::keyClick(focus ? focus : window->widget(), Qt::Key_W, Qt::ControlModifier);
        return true;
    }
    static void setDeleteOriginals(bool value)
    {
        // Writes the shared application-group defaults that the archive settings read; tests that
        // set true put back false at their end.
        Foundation::UserDefaults::suite(Foundation::kApplicationGroupIdentifier)->setValue(value, "TiberlyArchiveDeleteOriginals");
    }
    std::shared_ptr<AppDelegate> delegate;
};

// Checks the fixed 400 by 400 content size, the autosave name and that the drop zone comes first.
// Switching tabs only hides the other child: the same ddVC comes back and there are exactly two
// children.
TEST_F(MakeArchiveTest, WindowShowsTheDropZoneFirstAndSwitchingKeepsBothChildren)
{
    auto window = delegate->ddWindowController()->window();
    window->makeKeyAndOrderFront();
    auto content = delegate->makeArchiveViewController();
    EXPECT_EQ(window->contentMinSize(), QSize(400, 400));
    EXPECT_EQ(window->contentMaxSize(), QSize(400, 400));
    EXPECT_EQ(delegate->ddWindowController()->windowFrameAutosaveName(), "ArchiverWindow");
    EXPECT_EQ(content->currentVC(), content->ddVC());

    auto drop = content->ddVC();
    // Index 1 is the options tab and index 0 the drop zone, as the following checks show.
    content->selectTab(1);
    EXPECT_EQ(content->currentVC(), content->optionsVC());
    EXPECT_TRUE(drop->view()->isHidden());
    content->selectTab(0);
    EXPECT_EQ(content->ddVC(), drop);
    EXPECT_FALSE(drop->view()->isHidden());
    EXPECT_TRUE(content->optionsVC()->view()->isHidden());
    EXPECT_EQ(content->childViewControllers().size(), 2u);
}

TEST_F(MakeArchiveTest, WindowIsTitledWithItsPurposeAndOpensOnScreen)
{
    auto window = showWindow();
    TestSupport::drainEvents();
    // Trimmed because a window manager may pad the title it reports.
    const std::string title = window->widget()->windowTitle().trimmed().toStdString();
    EXPECT_EQ(title, localizedString("MAKE_ARCHIVE_WINDOW_TITLE"));
    // The whole frame, decorations included, has to fit in the screen's available area, with no
    // part under a panel or off screen.
    const QRect area = window->widget()->screen()->availableGeometry();
    const QRect frame = window->widget()->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // Centred up to the window frame's own width.
    EXPECT_LE((frame.center() - area.center()).manhattanLength(), 8);
}

TEST_F(MakeArchiveTest, OptionsTabShowsEveryLabelInFull)
{
    auto window = showWindow();
    // Goes through the toolbar segment, as a user would, so the form is laid out the way it is
    // shown.
    ASSERT_TRUE(clickSegment(window, localizedString("ARCHIVE_OPTIONS_TAB")));
    auto form = delegate->makeArchiveViewController()->optionsVC()->view()->widget();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return form->isVisible(); }));
    TestSupport::drainEvents();
    for (const char* text : {"Format:", "Compression level:", "Passphrase:", "Confirm:", "Encryption:"}) {
        SCOPED_TRACE(text);
        QLabel* label = nullptr;
        for (auto* candidate : form->findChildren<QLabel*>())
            if (candidate->text() == QString::fromUtf8(text))
                label = candidate;
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->isVisible());
        // A label at least as wide as its text's advance shows it unelided; a narrower one would
        // cut the text off.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
}

// Passphrases that differ add a line to the hints; the form keeps room for
// every line inside the window instead of writing over the rows.
TEST_F(MakeArchiveTest, HintsOfAFormatAndAMismatchGetRoomOfTheirOwn)
{
    auto window = showWindow();
    ASSERT_TRUE(clickSegment(window, localizedString("ARCHIVE_OPTIONS_TAB")));
    auto settings = delegate->makeArchiveViewController()->optionsVC();
    QWidget* frameWidget = window->widget();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settings->view()->widget()->isVisible(); }));
    // Each preset value is also used as the popup item index, so the popup's order has to match
    // the preset numbering.
    for (const int64_t preset : {ZODArchiverPreset7z, ZODArchiverPresetZip, ZODArchiverPresetTarZ}) {
        SCOPED_TRACE(preset);
        settings->formatPopUp()->performSelectItemAtIndex(static_cast<int>(preset));
        type(*settings->passphraseField(), "one");
        type(*settings->confirmationField(), "two");
        TestSupport::drainEvents();
        QWidget* hint = settings->hintLabel()->widget();
        // Maps a widget's origin into window coordinates so rectangles of widgets nested at
        // different depths can be compared.
        const auto frame = [&](QWidget* widget) { return QRect(widget->mapTo(frameWidget, QPoint()), widget->size()); };
        EXPECT_TRUE(hint->isVisible());
        // A hint shorter than heightForWidth at its own width would cut off its last lines.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << "every line of the hint shows";
        EXPECT_TRUE(frameWidget->rect().contains(frame(hint)));
        for (QWidget* other : {settings->deleteOriginalsCheckbox()->widget(), settings->revealCheckbox()->widget()})
            EXPECT_FALSE(frame(hint).intersects(frame(other)));
    }
    // The same reset after which archiveSettingsProblem reports nothing, as the refusal test
    // checks at its end.
    type(*settings->passphraseField(), "");
    type(*settings->confirmationField(), "");
    settings->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetZip);
}

TEST_F(MakeArchiveTest, SettingsThatCannotBeHonouredRefuseTheDropAndWriteNothing)
{
    // One settings combination that cannot be honoured, and the word the failure's reason must
    // contain.
    struct Case {
        const char* name;
        int64_t preset;
        const char* passphrase;
        const char* confirmation;
        const char* reasonNames; // what the reason has to name
        // The format another program stores meanwhile: this window's
        // fields close for a format that cannot encrypt, but its
        // passphrase stays in this process.
        std::optional<int64_t> storedElsewhere;
    };
    // "one" and "two" differ, so the first case fails on the confirmation. In the second, Zip is
    // chosen in the window, then the stored preset is changed to tar.gz while the passphrase is
    // still set.
    const Case cases[] = {
        {"passphrases differ", ZODArchiverPreset7z, "one", "two", "confirmation", std::nullopt},
        {"format cannot encrypt", ZODArchiverPresetZip, "one", "one", ".tar.gz", ZODArchiverPresetTarGz},
    };
    const std::string source = writeFile("secret.txt");
    auto window = showWindow();
    auto content = delegate->makeArchiveViewController();
    auto settings = content->optionsVC();
    auto zone = content->ddVC()->dragDropView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The options tab is shown for each round because the previous round ended on the drop
        // tab.
        ASSERT_TRUE(clickSegment(window, localizedString("ARCHIVE_OPTIONS_TAB")));
        settings->formatPopUp()->performSelectItemAtIndex(static_cast<int>(c.preset));
        type(*settings->passphraseField(), c.passphrase);
        type(*settings->confirmationField(), c.confirmation);
        // Written after typing, so the stored format changes underneath a form that already holds
        // a passphrase.
        if (c.storedElsewhere)
            Foundation::UserDefaults::suite(Foundation::kApplicationGroupIdentifier)
                ->setValue(QVariant::fromValue<qlonglong>(*c.storedElsewhere), "TiberlyArchivePreset");
        // Goes back to the drop tab so the zone is the visible child when the files arrive.
        ASSERT_TRUE(clickSegment(window, localizedString("ARCHIVE_DRAG_DROP_TAB")));
        TestSupport::drainEvents();

        // Goes through the drag-drop view, unlike the fixture's drop(), which calls the controller
        // directly.
        TestSupport::dropFiles(*zone, {source});
        ASSERT_TRUE(TestSupport::waitForSheet(window));
        EXPECT_EQ(sheetText(window, "messageText"), localizedString("ALERT_MESSAGE_ARCHIVING_FAILED"));
        EXPECT_NE(sheetText(window, "informativeText").find(c.reasonNames), std::string::npos)
            << sheetText(window, "informativeText");
        // A refused drop creates no task at all, so the window stays closable.
        EXPECT_EQ(TaskManager::shared()->totalTaskCount(), 0);
        EXPECT_TRUE(window->isClosable());
        ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
        // Waits 200 ms so a save panel that opened late would still be seen.
        TestSupport::drainEvents(std::chrono::milliseconds(200));
        EXPECT_FALSE(panelShown());
        EXPECT_TRUE(jobFiles().empty());

        // The zone shows it while the drag is over it.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(source))});
        const QPoint centre = zone->widget()->rect().center();
        // A synthetic drag entering the zone's centre carries the same file as a URL, so the zone
        // can judge it before any drop.
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone->widget(), &enter);
        EXPECT_TRUE(zone->isRefusing());
        // The leave event clears the drag state so the next round starts from an idle zone.
        QDragLeaveEvent leave;
        QApplication::sendEvent(zone->widget(), &leave);
    }
    // Browser drops reach the zone without a drag over it: refused the same way.
    delegate->makeArchive({source});
    ASSERT_TRUE(TestSupport::waitForSheet(window));
    EXPECT_EQ(TaskManager::shared()->totalTaskCount(), 0);
    ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
    EXPECT_TRUE(jobFiles().empty());

    ASSERT_TRUE(clickSegment(window, localizedString("ARCHIVE_OPTIONS_TAB")));
    // Clears both fields and goes back to Zip, after which archiveSettingsProblem must report
    // nothing, so later tests can drop files.
    type(*settings->passphraseField(), "");
    type(*settings->confirmationField(), "");
    settings->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetZip);
    EXPECT_FALSE(Tiberly::archiveSettingsProblem());
}

TEST(ArchiveFileName, FollowsTheSourcesAndFallsBackToTheDefaultName)
{
    const std::string dir = TestSupport::scratchDirectory();
    const std::string fallback = localizedString("ARCHIVE_DEFAULT_FILE_NAME");
    // The folder must exist so the name is treated as a folder, with ".2024" kept rather than
    // taken for an extension.
    Foundation::FileManager::createDirectory(dir + "/Photos.2024", true);
    EXPECT_EQ(KVUDragDropViewController::archiveFileName({dir + "/report.pdf"}, dir, 0), "report.zip");
    EXPECT_EQ(KVUDragDropViewController::archiveFileName({dir + "/Photos.2024"}, dir, 0), "Photos.2024.zip");
    EXPECT_EQ(KVUDragDropViewController::archiveFileName({"/Docs/a", "/Docs/b"}, "/Docs", 1), "Docs.7z");
    EXPECT_EQ(KVUDragDropViewController::archiveFileName({"/a/x", "/b/y"}, std::nullopt, 0), fallback + ".zip");
    EXPECT_EQ(KVUDragDropViewController::archiveFileName({"/"}, std::nullopt, 0), fallback + ".zip");
}

TEST_F(MakeArchiveTest, DroppedFileIsCompressedAsAVisibleTaskAndSavedOverAnExistingFile)
{
    const std::string source = writeFile("report.pdf");
    const std::string destination = writeFile("existing.zip");
    auto window = delegate->ddWindowController()->window();
    window->makeKeyAndOrderFront();
    auto drop = delegate->makeArchiveViewController()->ddVC();
    // Right after the drop the task is counted, the window refuses to close, and the task window
    // is shown.
    drop->didReceiveDroppedFiles(*drop->dragDropView(), {source});
    EXPECT_EQ(TaskManager::shared()->numberOfTasks(), 1);
    EXPECT_FALSE(window->isClosable());
    EXPECT_TRUE(delegate->taskWindowController()->window()->isVisible());

    ASSERT_TRUE(TestSupport::acceptSavePanel(window, destination));
    // The existing destination makes the replace question come up; answering yes lets the archive
    // overwrite it.
    TestSupport::answerReplaceQuestion(window, true);
    // The old file starts with 'r' from "report contents", while a zip file starts with "PK", so a
    // leading 'P' means the archive has replaced it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return std::ifstream(destination).peek() == 'P'; }));
    EXPECT_TRUE(window->isClosable());
    EXPECT_EQ(TaskManager::shared()->totalTaskCount(), 0);
    // Delete originals is not set in this test, and the source is still there after the save.
    EXPECT_TRUE(Foundation::FileManager::fileExists(source));
}

// Entries dragged out of a browser are copies in a job folder of the
// temporary folder, which Clear Caches empties: the panel starts elsewhere.
TEST_F(MakeArchiveTest, SavePanelNeverStartsInAFolderTheApplicationEmpties)
{
    // Stands in for entries dragged out of a browser: copies inside a job folder under the
    // temporary folder.
    const std::string copies = temporaryFolder() + "/dragged-out";
    fs::create_directories(copies);
    std::ofstream(copies + "/hello.txt") << "hello";
    auto window = showWindow();
    ASSERT_TRUE(TestSupport::dropFiles(*delegate->makeArchiveViewController()->ddVC()->dragDropView(),
                                       {copies + "/hello.txt"}));
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (auto* dialog : window->widget()->findChildren<QFileDialog*>())
            if (dialog->isVisible())
                panel = dialog;
        return panel != nullptr;
    }));
    // Both paths are made weakly canonical so a symlinked temporary folder cannot hide a match;
    // rfind with position 0 is a starts-with test.
    const std::string start = fs::weakly_canonical(panel->directory().absolutePath().toStdString()).string();
    EXPECT_NE(start.rfind(fs::weakly_canonical(temporaryFolder()).string(), 0), 0u) << start;
    ASSERT_TRUE(TestSupport::cancelPanel(window));
}

TEST_F(MakeArchiveTest, StoppingTheTaskInTheTaskWindowEndsItSilently)
{
    // Gigabytes of zeros that take no disk space: compressing them lasts far
    // longer than the test needs to press stop.
    const std::string source = TestSupport::scratchDirectory() + "/huge.img";
    std::ofstream(source).close();
    std::error_code error;
    fs::resize_file(source, std::uintmax_t(64) << 30, error);
    if (error)
        GTEST_SKIP() << "no sparse file here: " << error.message();
    const std::string destination = TestSupport::scratchDirectory() + "/huge.zip";
    auto window = showWindow();
    drop({source});
    auto tasks = delegate->taskViewController();
    ASSERT_EQ(tasks->numberOfRows(), 1);
    // The single row is expected to be a TaskCell, so its stop button can be pressed as the user
    // would.
    auto cell = std::dynamic_pointer_cast<TaskCell>(tasks->tableView()->rowView(0));
    ASSERT_TRUE(cell);
    cell->stopButton()->click();

    // Stopping may take time on 64 GiB of input, hence the 60-second limit.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return TaskManager::shared()->totalTaskCount() == 0; },
                                       std::chrono::seconds(60)));
    // The wait gives a late sheet or save panel time to appear; a stopped task must raise neither.
    TestSupport::drainEvents(std::chrono::milliseconds(300));
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(window->isClosable());
    EXPECT_TRUE(jobFiles().empty());
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(MakeArchiveTest, DeletingOriginalsWaitsForTheConfirmationAndSkipsWhatCannotGo)
{
    // button picks the sheet answer; firstGoneBefore deletes the first source while the
    // confirmation is still up.
    struct Case {
        const char* name;
        int button;           // 0 OK, 1 Cancel
        bool firstGoneBefore; // the first source vanished before the answer
        bool firstLeft;
        bool secondLeft;
    };
    const Case cases[] = {
        {"cancel keeps the sources", 1, false, true, true},
        {"OK removes them", 0, false, false, false},
        {"a source that cannot go is skipped", 0, true, false, false},
    };
    setDeleteOriginals(true);
    auto window = showWindow();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate DocsN folder per round keeps sources and archives of earlier rounds from
        // colliding.
        const std::string folder = "Docs" + std::to_string(++round);
        const std::string first = writeFile(folder + "/a.txt");
        const std::string second = writeFile(folder + "/b.txt");
        const std::string destination = TestSupport::scratchDirectory() + "/" + folder + ".zip";
        drop({first, second});
        ASSERT_TRUE(TestSupport::acceptSavePanel(window, destination));
        ASSERT_TRUE(TestSupport::waitForSheet(window));
        EXPECT_EQ(sheetText(window, "messageText"), localizedString("ALERT_MESSAGE_CONFIRM_DELETE_ORIGINAL_FILES"));
        // The archive already exists and both sources remain before any answer, so deletion waits
        // for the confirmation.
        EXPECT_TRUE(fs::exists(destination));
        EXPECT_TRUE(fs::exists(first) && fs::exists(second));
        // Removed behind the application's back; OK must still remove the second source without
        // failing on the first.
        if (c.firstGoneBefore)
            fs::remove(first);
        ASSERT_TRUE(TestSupport::pressSheetButton(window, c.button));
        TestSupport::drainEvents();
        EXPECT_EQ(fs::exists(first), c.firstLeft);
        EXPECT_EQ(fs::exists(second), c.secondLeft);
        EXPECT_TRUE(fs::exists(destination));
    }
    setDeleteOriginals(false);
}

TEST_F(MakeArchiveTest, DeletingOriginalsSparesASourceThatIsOrHoldsTheSavedArchive)
{
    struct Case {
        const char* name;
        // Relative names; "Docs" becomes a folder holding inside.txt.
        std::vector<std::string> sources; // under the case's folder
        std::string savedAs;              // under the case's folder
        std::vector<std::string> gone;    // sources removed on OK
    };
    const Case cases[] = {
        {"saved over the one source", {"notes.zip"}, "notes.zip", {}},
        {"saved over one of two sources", {"notes.zip", "todo.txt"}, "notes.zip", {"todo.txt"}},
        {"saved inside a dropped folder", {"Docs", "todo.txt"}, "Docs/Docs.zip", {"todo.txt"}},
    };
    setDeleteOriginals(true);
    auto window = showWindow();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = TestSupport::scratchDirectory() + "/spare" + std::to_string(++round);
        std::vector<std::string> sources;
        for (const auto& name : c.sources)
            sources.push_back(writeFile("spare" + std::to_string(round) + "/" + name
                                        + (name == "Docs" ? "/inside.txt" : "")));
        // Drops the folder itself, not the file inside it.
        for (auto& source : sources)
            if (source.ends_with("/Docs/inside.txt"))
                source = fs::path(source).parent_path().string();
        const std::string destination = folder + "/" + c.savedAs;
        TestSupport::dropFiles(*delegate->makeArchiveViewController()->ddVC()->dragDropView(), sources);
        ASSERT_TRUE(TestSupport::acceptSavePanel(window, destination));
        // A replace question comes up only when the archive is saved over the first source.
        if (c.savedAs == c.sources.front()) {
            ASSERT_TRUE(TestSupport::answerReplaceQuestion(window, true));
        }
        ASSERT_TRUE(TestSupport::waitForSheet(window));
        EXPECT_EQ(sheetText(window, "messageText"), localizedString("ALERT_MESSAGE_CONFIRM_DELETE_ORIGINAL_FILES"));
        ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
        TestSupport::drainEvents();
        EXPECT_TRUE(fs::is_regular_file(destination));
        // The saved file must be the new zip, not the source it was saved over.
        EXPECT_EQ(std::ifstream(destination).peek(), 'P');
        for (size_t i = 0; i < sources.size(); ++i) {
            // c.sources and sources line up by index, so each relative name tells whether its full
            // path should be gone.
            const bool gone = std::find(c.gone.begin(), c.gone.end(), c.sources[i]) != c.gone.end();
            EXPECT_EQ(fs::exists(sources[i]), !gone) << sources[i];
        }
    }
    setDeleteOriginals(false);
}

TEST_F(MakeArchiveTest, RevealWithoutAFileManagerOpensTheFolderElseSaysWhereTheArchiveIs)
{
    struct Case {
        const char* name;
        // folderHandler installs an application for "inode/directory"; alert says whether the
        // unable-to-reveal sheet is expected.
        bool folderHandler; // an application is set up for folders
        bool alert;
    };
    const Case cases[] = {
        {"the folder opens with the folders' application", true, false},
        {"nothing can show it", false, true},
    };
    // Lets the test register and remove a desktop handler for folders.
    TestSupport::DesktopApplications applications;
    std::vector<std::string> opened;
    // No file manager answers on the bus.
    AppKit::Workspace::shared().setLauncher({[&](const std::string& url) {
                                                 opened.push_back(url);
                                                 return true;
                                             },
                                             [](const std::vector<std::string>&) { return false; }});
    // Turns on reveal after creation so each saved archive triggers a reveal.
    Foundation::UserDefaults::suite(Foundation::kApplicationGroupIdentifier)->setValue(true, "TiberlyArchiveRevealAfterCreation");
    auto window = showWindow();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderHandler)
            applications.install("files", {"inode/directory"});
        else
            applications.uninstall("files");
        opened.clear();
        const std::string source = writeFile("reveal" + std::to_string(++round) + "/report.txt");
        const std::string folder = fs::path(source).parent_path().string();
        const std::string destination = folder + "/report.zip";
        drop({source});
        ASSERT_TRUE(TestSupport::acceptSavePanel(window, destination));
        // Waits for the archive itself, then 200 ms more for the reveal to open the folder or
        // raise a sheet.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return fs::exists(destination); }));
        TestSupport::drainEvents(std::chrono::milliseconds(200));
        if (c.alert) {
            ASSERT_TRUE(TestSupport::waitForSheet(window));
            EXPECT_EQ(sheetText(window, "messageText"), Tiberly::kitString("KIT_UNABLE_TO_REVEAL_ARCHIVE"));
            // With nothing able to show the archive, the sheet names the folder that holds it
            // instead.
            EXPECT_NE(sheetText(window, "informativeText").find(folder), std::string::npos);
            EXPECT_TRUE(opened.empty());
            ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
        } else {
            EXPECT_FALSE(window->attachedSheet());
            // Exactly one URL, the folder's file URL, is opened; the archive itself is not.
            EXPECT_EQ(opened, std::vector<std::string>{QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString()});
        }
    }
    // Turns reveal off and clears the launcher for later tests.
    Foundation::UserDefaults::suite(Foundation::kApplicationGroupIdentifier)->setValue(false, "TiberlyArchiveRevealAfterCreation");
    AppKit::Workspace::shared().setLauncher({});
}

TEST_F(MakeArchiveTest, EachFailureIsReportedOnTheWindowAndNothingIsSaved)
{
    struct Case {
        // prepare makes the sources and returns what to drop; beforeSaving runs with the save
        // panel up, and false cancels it; restore puts back what prepare changed.
        const char* name;
        // Prepares the sources; returns what to drop.
        std::function<std::vector<std::string>()> prepare;
        // After the compression, with the save panel up; false skips saving.
        std::function<bool()> beforeSaving;
        const char* messageKey; // null: nothing is shown
        std::function<void()> restore;
    };
    const std::string destination = TestSupport::scratchDirectory() + "/out.zip";
    const std::string blocker = TestSupport::scratchDirectory() + "/blocker";
    // The current TMPDIR is kept so the first case can restore it; an unset variable is restored
    // as empty.
    const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // A regular file, so blocker/tmp cannot be created as a folder and TMPDIR is unusable.
    std::ofstream(blocker) << "a file where folders would go";
    const Case cases[] = {
        {"no temporary folder",
         [&] {
             auto sources = std::vector<std::string>{writeFile("report.pdf")};
             // With both the item-replacement folder and TMPDIR unusable, the job has nowhere to
             // work.
             Foundation::FileManager::setItemReplacementDirectoryUnobtainable(true);
             setenv("TMPDIR", (blocker + "/tmp").c_str(), 1);
             return sources;
         },
         nullptr, "ALERT_MESSAGE_ARCHIVING_FAILED",
         [&] {
             Foundation::FileManager::setItemReplacementDirectoryUnobtainable(false);
             setenv("TMPDIR", savedTmp.c_str(), 1);
         }},
        {"compression fails",
         [&] { return std::vector<std::string>{TestSupport::scratchDirectory() + "/missing.pdf"}; }, nullptr,
         "ALERT_MESSAGE_ARCHIVING_FAILED", nullptr},
        {"the move fails",
         [&] { return std::vector<std::string>{writeFile("report.pdf")}; },
         [&] {
             // Deleting the finished archive while the panel is up leaves nothing to move to the
             // destination.
             for (const auto& file : jobFiles())
                 fs::remove(file);
             return true;
         },
         "ALERT_MESSAGE_FAILURE_TO_WRITE_FILES", nullptr},
        {"save panel cancelled",
         [&] { return std::vector<std::string>{writeFile("report.pdf")}; }, [] { return false; }, nullptr, nullptr},
    };
    auto window = showWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the job folders each round makes the single-file check count this case only.
        for (const auto& file : jobFiles())
            fs::remove(file);
        drop(c.prepare());
        // Every case waits for its task to end first, whether it failed or finished.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return TaskManager::shared()->totalTaskCount() == 0; }));
        if (c.beforeSaving) {
            ASSERT_TRUE(TestSupport::waitUntil(panelShown));
            if (c.beforeSaving())
                ASSERT_TRUE(TestSupport::acceptSavePanel(window, destination));
            else
                ASSERT_TRUE(TestSupport::cancelPanel(window));
        }
        // Runs before the sheet checks, so a failing ASSERT below cannot leave TMPDIR or the
        // folder override changed.
        if (c.restore)
            c.restore();
        if (c.messageKey) {
            ASSERT_TRUE(TestSupport::waitForSheet(window));
            EXPECT_EQ(sheetText(window, "messageText"), localizedString(c.messageKey));
            EXPECT_FALSE(sheetText(window, "informativeText").empty());
            ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
        } else {
            // Cancelling raises no sheet; the archive stays where it was made, named after the
            // source.
            TestSupport::drainEvents(std::chrono::milliseconds(300));
            EXPECT_FALSE(window->attachedSheet());
            // The archive waits in its job folder.
            ASSERT_EQ(jobFiles().size(), 1u);
            EXPECT_EQ(fs::path(jobFiles().front()).filename(), "report.zip");
        }
        // Every case ends with no destination, a closable window and no panel.
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(window->isClosable());
        EXPECT_FALSE(panelShown());
    }
}

// The user's close while a compression runs, with a browser open besides:
// a sheet says why, OK keeps compressing, and its second button stops the
// compression and closes the window once it has ended.
TEST_F(MakeArchiveTest, ARefusedCloseSaysWhyAndItsStopButtonEndsTheCompressionAndClosesTheWindow)
{
    // 64 GiB of sparse zeros keeps the compression running for the whole test.
    const std::string source = hugeSource();
    if (source.empty())
        GTEST_SKIP() << "no sparse file here";
    // Archives earlier tests left waiting to be saved.
    for (const auto& file : jobFiles())
        fs::remove(file);
    // With the menu installed and a browser open, this window is not the last one, so its close is
    // refused with a sheet rather than turned into a quit.
    AppKit::Application::shared().setMainMenu(delegate->makeMainMenu());
    delegate->openArchives({});
    auto window = showWindow();
    drop({source});
    ASSERT_EQ(TaskManager::shared()->totalTaskCount(), 1);

    // close() returns false: the window stays while its task runs.
    EXPECT_FALSE(window->widget()->close());
    ASSERT_TRUE(TestSupport::waitForSheet(window));
    EXPECT_EQ(sheetText(window, "messageText"), localizedString("ALERT_MESSAGE_CLOSE_WITH_TASK_RUNNING"));
    EXPECT_EQ(sheetText(window, "informativeText"), localizedString("ALERT_MESSAGE_CLOSE_WITH_TASK_RUNNING_DETAIL"));
    // Button 0 is OK; it dismisses the sheet and leaves the compression running.
    ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
    TestSupport::drainEvents(std::chrono::milliseconds(300));
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(TaskManager::shared()->totalTaskCount(), 1) << "the compression runs on";

    // The second close goes through the keyboard shortcut, the way a user would press it.
    ASSERT_TRUE(pressCtrlW(window));
    ASSERT_TRUE(TestSupport::waitForSheet(window));
    QPushButton* stop = nullptr;
    // The stop button is found by its sheetButtonIndex property rather than by its title.
    for (auto* button : window->attachedSheet()->widget()->findChildren<QPushButton*>())
        if (button->property("sheetButtonIndex").toInt() == 1)
            stop = button;
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text().toStdString(), localizedString("ALERT_MESSAGE_CLOSE_STOP_TASKS"));
    stop->click();
    // The window closes only after the compression has ended, so this can take up to 60 seconds.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->isVisible(); }, std::chrono::seconds(60)));
    EXPECT_EQ(TaskManager::shared()->totalTaskCount(), 0);
    EXPECT_TRUE(jobFiles().empty()) << "the partial archive goes with the compression";
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(AppKit::Application::showsMainWindowBesides({window.get()})) << "the browser stays";
}

// The last window's close is a quit: its question comes up, and Cancel
// keeps the window and its compression.
TEST_F(MakeArchiveTest, ClosingTheLastWindowWhileItCompressesAsksTheQuitQuestion)
{
    const std::string source = hugeSource();
    if (source.empty())
        GTEST_SKIP() << "no sparse file here";
    auto window = showWindow();
    drop({source});
    ASSERT_EQ(TaskManager::shared()->totalTaskCount(), 1);

    bool asked = false;
    // A timer stands in for the user: every 20 ms it looks for a visible widget named "alert"
    // showing the quit question and clicks its Cancel button.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (auto* widget : QApplication::allWidgets()) {
            auto* message = widget->objectName() == QLatin1String("alert") && widget->isVisible()
                ? widget->findChild<QLabel*>(QStringLiteral("messageText"))
                : nullptr;
            if (!message || message->text().toStdString() != localizedString("ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING"))
                continue;
            for (auto* button : widget->findChildren<QPushButton*>())
                if (button->text().toStdString() == localizedString("COMMON_CANCEL")) {
                    asked = true;
                    button->click();
                    return;
                }
        }
    });
    user.start(20);
    // Closing the last window asks the quit question rather than the close sheet.
    EXPECT_FALSE(window->widget()->close());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return asked; }));
    user.stop();
    TestSupport::drainEvents(std::chrono::milliseconds(300));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->attachedSheet());
    ASSERT_EQ(TaskManager::shared()->totalTaskCount(), 1) << "quitting neither cancels nor waits";

    // The running compression is cancelled directly so no task outlives the test.
    TaskManager::shared()->taskAt(0)->cancel();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return TaskManager::shared()->totalTaskCount() == 0; },
                                       std::chrono::seconds(60)));
}

} // namespace
