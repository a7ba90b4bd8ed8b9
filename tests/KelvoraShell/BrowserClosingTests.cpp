// Closing a browser window while its tasks run, as the user asks for it:
// the window manager's close (a close event on the window), Ctrl+W, and the
// tab bar that hides and shows a window again.

#include "ShellFixture.h"

#include "Kelvora/FileViewController.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Platform/AppKit/Application.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QMainWindow>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

class BrowserClosingTest : public MenuBarShellTest {
protected:
    static FileViewControllerPtr browserOf(const AppKit::WindowPtr& window)
    {
        return std::dynamic_pointer_cast<FileViewController>(window->contentViewController());
    }
    // A task of the window's browser that ends, as the engine's do, when it
    // is cancelled.
    static std::shared_ptr<FakeTask> startTask(const AppKit::WindowPtr& window)
    {
        auto task = std::make_shared<FakeTask>();
        std::weak_ptr<FileViewController> weakBrowser = browserOf(window);
        std::weak_ptr<FakeTask> weakTask = task;
        task->onCancel = [weakBrowser, weakTask] {
            auto browser = weakBrowser.lock();
            auto self = weakTask.lock();
            // On the main queue, as an engine's completion arrives.
            if (browser && self)
                QTimer::singleShot(0, [browser, self] { browser->removeTask(self); });
        };
        browserOf(window)->addTask(task);
        return task;
    }
    static bool hasCloseButton(const AppKit::WindowPtr& window)
    {
        return window->widget()->windowFlags() & Qt::WindowCloseButtonHint;
    }
    static bool pressCtrlW(const AppKit::WindowPtr& window)
    {
        if (!TestSupport::waitUntil([&] { return QApplication::activeWindow() == window->widget(); }))
            return false;
        QWidget* focus = window->widget()->focusWidget();
        QTest::keyClick(focus ? focus : window->widget(), Qt::Key_W, Qt::ControlModifier);
        return true;
    }
    static void clickTab(const AppKit::WindowPtr& shown, int index)
    {
        QTabBar* bar = nullptr;
        for (auto* candidate : shown->widget()->findChildren<QTabBar*>())
            if (candidate->isVisible())
                bar = candidate;
        ASSERT_TRUE(bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};

TEST_F(BrowserClosingTest, ARefusedCloseSaysWhyAndItsStopButtonEndsTheTaskAndClosesTheWindow)
{
    delegate->openArchives({});
    delegate->openArchives({});
    auto window = browserWindows().front();
    auto task = startTask(window);

    EXPECT_TRUE(hasCloseButton(window)) << "the close button stays, to be answered";
    EXPECT_FALSE(window->widget()->close());
    auto* sheet = TestSupport::waitUntil([&] { return window->attachedSheet() != nullptr; })
        ? window->attachedSheet()->widget()->findChild<QWidget*>(QStringLiteral("alert"))
        : nullptr;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(messageText(sheet), localizedString("ALERT_MESSAGE_CLOSE_WITH_TASK_RUNNING"));
    EXPECT_EQ(informativeText(sheet), localizedString("ALERT_MESSAGE_CLOSE_WITH_TASK_RUNNING_DETAIL"));
    EXPECT_EQ(buttonTitles(sheet), (std::vector<std::string>{localizedString("COMMON_OK"),
                                                             localizedString("ALERT_MESSAGE_CLOSE_STOP_TASKS")}));
    pressButton(sheet, localizedString("COMMON_OK"));
    TestSupport::drainEvents();
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(task->cancelled) << "the task runs on";
    EXPECT_EQ(browserOf(window)->tasks.size(), 1u);

    ASSERT_TRUE(pressCtrlW(window));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->attachedSheet() != nullptr; }));
    pressButton(window->attachedSheet()->widget(), localizedString("ALERT_MESSAGE_CLOSE_STOP_TASKS"));
    EXPECT_TRUE(task->cancelled);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(TaskManager::shared()->totalTaskCount(), 0);
    EXPECT_EQ(delegate->retainedWindows.size(), 1u);
    EXPECT_EQ(browserWindows().size(), 1u);
}

// The last window's close is a quit: its question comes up, and Cancel
// keeps the window and its task.
TEST_F(BrowserClosingTest, ClosingTheLastBrowserWhileItsTaskRunsAsksTheQuitQuestion)
{
    std::shared_ptr<FakeTask> task;
    const char* answers[] = {"COMMON_CANCEL", "ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING_CONFIRM"};
    size_t asked = 0;
    size_t closes = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* question = shownAlert()) {
            if (asked < std::size(answers) && messageText(question) == localizedString("ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING"))
                pressButton(question, localizedString(answers[asked++]));
            return;
        }
        const auto windows = browserWindows();
        if (windows.size() != 1)
            return;
        // The offscreen platform gives the keys back to no window once the
        // question has gone; a user's click would.
        if (QApplication::activeWindow() != windows.front()->widget()) {
            windows.front()->makeKeyAndOrderFront();
            return;
        }
        if (!task)
            task = startTask(windows.front());
        if (closes == asked) {
            ++closes;
            if (closes == 1)
                windows.front()->widget()->close();
            else
                QTest::keyClick(windows.front()->widget(), Qt::Key_W, Qt::ControlModifier);
        }
    });
    user.start(20);
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });

    EXPECT_EQ(AppKit::Application::shared().run(), 0);
    EXPECT_EQ(asked, std::size(answers));
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->cancelled) << "quitting neither cancels nor waits";
    TaskManager::shared()->remove(task);
}

// Tab by tab the close button follows the browser's tasks: a tab hidden and
// shown again while its task ran closes once the task has ended.
TEST_F(BrowserClosingTest, ATabShownAgainClosesOnceItsTaskHasEnded)
{
    delegate->openArchives({});
    auto first = browserWindows().front();
    delegate->newTab();
    auto second = AppKit::Window::keyWindow();
    ASSERT_NE(second, first);
    ASSERT_EQ(first->tabbedWindows().size(), 2u);
    clickTab(second, 0);
    ASSERT_TRUE(first->isSelectedTab());
    auto task = startTask(first);
    clickTab(first, 1);
    ASSERT_TRUE(second->isSelectedTab());
    clickTab(second, 0);
    ASSERT_TRUE(first->isSelectedTab());
    EXPECT_TRUE(hasCloseButton(first));

    browserOf(first)->removeTask(task);
    EXPECT_TRUE(hasCloseButton(first));
    EXPECT_TRUE(first->widget()->close());
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isSelectedTab());
    EXPECT_TRUE(hasCloseButton(second));
}

} // namespace
