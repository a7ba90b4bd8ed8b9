/*
 * Tests of the application delegate's launch, opening, reopening, tab, quit and menu handling,
 * each driven through delegate calls on the ShellTest fixture and checked on the browser windows,
 * alerts and task counts that follow. browserOf reaches a window's browser controller through its
 * content view controller. Quit tests put a FakeTask in the shared TaskManager, answer the alert
 * from a zero-delay timer while applicationShouldTerminate waits, and remove the task again. One
 * test runs the program binary as a separate process to check its help, version and missing-path
 * output.
 */
#include "ShellFixture.h"

#include "Kelvora/FileViewController.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Vantel/SharedSettings.h"
#include "tests/support/EventLoop.h"

#include <QMainWindow>
#include <QProcess>
#include <QTimer>

#include <filesystem>

namespace {

FileViewControllerPtr browserOf(const AppKit::WindowPtr& window)
{
    // Null when the window's content controller is not a FileViewController.
    return std::dynamic_pointer_cast<FileViewController>(window->contentViewController());
}

class AppDelegateTest : public ShellTest {};

TEST_F(AppDelegateTest, LaunchWithoutDocumentsOpensOneEmptyBrowserAndRegistersDefaults)
{
    // With no files given, launching opens one browser with no current directory, held in
    // retainedWindows, and registers the defaults checked below.
    delegate->applicationDidFinishLaunching();
    auto windows = browserWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(browserOf(windows[0])->currentDirectory);
    EXPECT_EQ(delegate->retainedWindows.size(), 1u);
    EXPECT_TRUE(Foundation::UserDefaults::standard()->boolForKey("NSApplicationCrashOnExceptions"));
    EXPECT_FALSE(Vantel::SharedSettings().doNotAskForReorder());
    // Both keys have to hold values once launching has finished.
    EXPECT_TRUE(Vantel::shared()->objectForKey(Vantel::kDoNotAskForReorderKey).isValid());
    EXPECT_TRUE(Vantel::shared()->objectForKey(Vantel::kDoNotDisplayMultiVolumeAlertKey).isValid());
}

TEST_F(AppDelegateTest, LaunchWithAnArchiveOpensThatBrowserOnly)
{
    const std::string archive = makeZip("one.zip");
    // As the application delivers them: files given with the launch first.
    delegate->applicationOpenFiles({archive});
    delegate->applicationDidFinishLaunching();
    auto windows = browserWindows();
    ASSERT_EQ(windows.size(), 1u);
    auto browser = browserOf(windows[0]);
    // The archive is read asynchronously, so the root directory appears only after a wait.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rootDirectory != nullptr; }));
    EXPECT_EQ(browser->filePaths, std::vector<std::string>{archive});
    EXPECT_EQ(TaskManager::shared()->totalTaskCount(), 0);
}

TEST_F(AppDelegateTest, ReopenOpensAnEmptyBrowserOnlyWithoutVisibleWindows)
{
    // With no visible windows, reopening opens one browser; with one visible, the count stays at
    // one.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(browserWindows().size(), 1u);
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_EQ(browserWindows().size(), 1u);
}

TEST_F(AppDelegateTest, OpenFilesOpensExistingFilesTogetherAndIgnoresAListWithAFolder)
{
    const std::string a = writeFile("a.7z.001");
    const std::string b = writeFile("a.7z.002");
    const std::string folder = TestSupport::scratchDirectory() + "/folder";
    std::filesystem::create_directory(folder);

    // A list that holds a folder opens nothing, not even its files.
    delegate->applicationOpenFiles({a, folder});
    EXPECT_TRUE(browserWindows().empty());

    // Two volumes of one split archive open together in a single browser.
    delegate->applicationOpenFiles({a, b});
    ASSERT_EQ(browserWindows().size(), 1u);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TaskManager::shared()->totalTaskCount() == 0; }));
}

TEST_F(AppDelegateTest, APathThatDoesNotExistIsNamedInAnAlertAndTheOthersOpen)
{
    const std::string archive = makeZip("one.zip");
    const std::string missing = TestSupport::scratchDirectory() + "/nothere.zip";
    // The missing path comes first, yet the existing archive still opens in the browser.
    delegate->applicationOpenFiles({missing, archive});
    delegate->applicationDidFinishLaunching();
    QWidget* alert = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (alert = shownAlert()) != nullptr; }));
    EXPECT_EQ(messageText(alert), localizedString("ALERT_MESSAGE_ANAYLYZING_FAILED"));
    EXPECT_NE(informativeText(alert).find(missing), std::string::npos) << informativeText(alert);
    auto windows = browserWindows();
    ASSERT_EQ(windows.size(), 1u);
    auto browser = browserOf(windows[0]);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rootDirectory != nullptr; }));
    EXPECT_EQ(browser->filePaths, std::vector<std::string>{archive});
    // The first button dismisses the alert, which must then be gone.
    pressButton(alert, buttonTitles(alert).front());
    EXPECT_TRUE(TestSupport::waitUntil([] { return !shownAlert(); }));
}

TEST(ProgramCommandLine, HelpAndVersionPrintAndAMissingPathIsReported)
{
    struct Row {
        QStringList args;
        // Each row's output is matched as a substring of standard output, and each run must exit
        // with 0.
        QString out;
    } rows[] = {{{"--help"}, "Usage: kelvora [options] [archives...]"}, {{"-h"}, "kelvora actions list"}, {{"--version"}, "kelvora 1.0\n"}};
    for (const auto& row : rows) {
        QProcess p;
        p.start(KELVORA_BINARY, row.args);
        ASSERT_TRUE(p.waitForFinished(30000)) << row.args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(row.out)) << row.args.join(' ').toStdString();
    }

    const QString missing = QString::fromStdString(TestSupport::scratchDirectory()) + "/nothere.zip";
    QProcess p;
    p.start(KELVORA_BINARY, {missing});
    QByteArray err;
    // Standard error is collected until the first newline, which ends the one-line report.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        err += p.readAllStandardError();
        return err.contains("\n");
    })) << err.toStdString();
    EXPECT_EQ(QString::fromUtf8(err).toStdString(), ("kelvora: " + missing + " could not be read: it does not exist\n").toStdString());
    // Killed and waited for so no process outlives the test.
    p.kill();
    p.waitForFinished();
}

TEST_F(AppDelegateTest, OpeningAnArchiveReusesAnEmptyBrowserElseCascadesANewOne)
{
    // The first, empty browser is reused for one.zip, so the count stays at one.
    delegate->openArchives({});
    auto first = browserWindows().front();
    delegate->openArchives({makeZip("one.zip")});
    ASSERT_EQ(browserWindows().size(), 1u);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browserOf(first)->currentDirectory != nullptr; }));

    // Now that the browser shows an archive, two.zip gets a new window.
    delegate->openArchives({makeZip("two.zip")});
    auto windows = browserWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_NE(windows[0], first);
    // Down and to the right by the same step, whatever frame the window manager draws.
    EXPECT_EQ(windows[0]->frame().topLeft() - first->frame().topLeft(), QPoint(22, 22));
    // No analysis may outlive the test's process.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TaskManager::shared()->totalTaskCount() == 0; }));
}

TEST_F(AppDelegateTest, NewTabJoinsTheFrontBrowserAndClosingItRemovesOnlyItsController)
{
    // The first newTab opens a browser, since none exists yet; the second joins it as a tab.
    delegate->newTab();
    ASSERT_EQ(delegate->retainedWindows.size(), 1u);
    auto front = browserWindows().front();
    auto firstController = *delegate->retainedWindows.begin();

    delegate->newTab();
    ASSERT_EQ(delegate->retainedWindows.size(), 2u);
    EXPECT_EQ(front->tabbedWindows().size(), 2u);
    std::shared_ptr<ArchiveWindowController> tabController;
    for (const auto& controller : delegate->retainedWindows)
        if (controller != firstController)
            tabController = controller;
    ASSERT_TRUE(tabController);
    std::weak_ptr<ArchiveWindowController> weakTab = tabController;
    auto tabWindow = tabController->window();
    // Only the delegate's retainedWindows should now hold the tab's controller.
    tabController.reset();

    tabWindow->performClose();
    TestSupport::drainEvents();
    EXPECT_EQ(delegate->retainedWindows.size(), 1u);
    EXPECT_EQ(*delegate->retainedWindows.begin(), firstController);
    tabWindow.reset();
    // Once the window is released too, closing the tab must have freed its controller.
    EXPECT_TRUE(weakTab.expired());
}

TEST_F(AppDelegateTest, QuitWithoutTasksTerminatesAtOnce)
{
    // With no tasks, quitting needs no question.
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppKit::TerminateReply::terminateNow);
}

TEST_F(AppDelegateTest, QuitWithATaskAsksConfirmFirstCancelSecond)
{
    // silent is passed to TaskManager::add; press is the string key of the button answered.
    struct Case {
        bool silent;
        const char* press;
        AppKit::TerminateReply reply;
    };
    const std::string confirm = localizedString("ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING_CONFIRM");
    const std::string cancel = localizedString("COMMON_CANCEL");
    const Case cases[] = {
        {true, "COMMON_CANCEL", AppKit::TerminateReply::terminateCancel},
        {false, "COMMON_CANCEL", AppKit::TerminateReply::terminateCancel},
        {true, "ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING_CONFIRM", AppKit::TerminateReply::terminateNow},
    };
    for (const auto& c : cases) {
        auto task = std::make_shared<FakeTask>();
        TaskManager::shared()->add(task, c.silent);
        std::vector<std::string> titles;
        auto style = AppKit::AlertStyle::warning;
        // Zero-delay so it runs once the alert's event loop turns, while
        // applicationShouldTerminate is still waiting for the answer.
        QTimer::singleShot(0, [&] {
            auto* box = shownAlert();
            ASSERT_TRUE(box);
            titles = buttonTitles(box);
            style = alertStyle(box);
            pressButton(box, localizedString(c.press));
        });
        EXPECT_EQ(delegate->applicationShouldTerminate(), c.reply) << c.press;
        // Confirm comes first and Cancel second, silent task or not, in a critical-style alert.
        EXPECT_EQ(titles, (std::vector<std::string>{confirm, cancel}));
        EXPECT_EQ(style, AppKit::AlertStyle::critical);
        // Neither answer cancels the task; quitting leaves it to the termination itself.
        EXPECT_FALSE(task->cancelled);
        TaskManager::shared()->remove(task);
    }
}

// An application-modal alert sits centred on the window the user works in,
// not where the window manager puts a window of no position.
TEST_F(AppDelegateTest, TheQuitQuestionIsCentredOnTheActiveWindow)
{
    delegate->openArchives({});
    auto window = browserWindows().front();
    // A known frame away from the screen centre makes a wrongly placed alert show.
    window->setFrame(QRect(40, 30, 700, 480));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->isKeyWindow(); }));
    auto task = std::make_shared<FakeTask>();
    TaskManager::shared()->add(task, true);
    QRect question;
    QTimer::singleShot(0, [&] {
        auto* box = shownAlert();
        ASSERT_TRUE(box);
        question = box->window()->frameGeometry();
        pressButton(box, localizedString("COMMON_CANCEL"));
    });
    delegate->applicationShouldTerminate();
    // The alert's centre may differ from the window's by at most 4 pixels, counted as Manhattan
    // length.
    EXPECT_LE((question.center() - window->widget()->frameGeometry().center()).manhattanLength(), 4)
        << question.x() << "," << question.y();
    TaskManager::shared()->remove(task);
}

TEST_F(AppDelegateTest, MenuBarSendsTheDelegateActions)
{
    auto menu = delegate->makeMainMenu();
    // Each action has to be present in the menu the delegate builds.
    for (const char* action : {"newDocument:", "newTab:", "openDocument:", "showPreferences:", "performClose:", "terminate:"})
        EXPECT_TRUE(menu->itemWithAction(action)) << action;
    // Clicking New runs the delegate action, which opens one browser.
    menu->itemWithAction("newDocument:")->performClick();
    EXPECT_EQ(browserWindows().size(), 1u);
}

} // namespace
