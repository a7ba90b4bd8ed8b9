// The browser's task list popover, dismissed as a user dismisses it: a
// click elsewhere, Escape, the toolbar's Tasks button.

#include "ShellFixture.h"

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Kelvora/FileViewController.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Toolbar.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QMainWindow>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Built on the menu bar fixture, so Ctrl+Q and the other menu keys are handled as they are in the
// program.
class TaskPopoverTest : public MenuBarShellTest {};

TEST_F(TaskPopoverTest, TheListATaskOpensGoesAtAClickElsewhereOrEscapeAndTasksTogglesIt)
{
    delegate->openArchives({});
    auto window = browserWindows().front();
    auto browser = std::dynamic_pointer_cast<FileViewController>(window->contentViewController());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == window->widget(); }));
    auto* table = window->widget()->findChild<QTableView*>();
    auto* tasks = window->toolbar()->itemWithIdentifier(BrowserToolbar::tasks)->view()->widget();
    ASSERT_TRUE(table && tasks);
    // The listing has the focus before the task arrives, so the check below shows that the popover
    // leaves the window's keyboard alone.
    table->setFocus();
    auto task = std::make_shared<FakeTask>();
    // Adding a task opens the popover at once, so opened() is asserted without waiting.
    browser->addTask(task);
    const auto opened = [&] { return browser->isTaskPopoverShown(); };
    const auto closed = [&] { return !browser->isTaskPopoverShown(); };

    ASSERT_TRUE(opened());
    EXPECT_EQ(QApplication::activeWindow(), window->widget()) << "the list leaves the keyboard with the window";
    // A click at the centre of the listing's viewport is the click elsewhere that must dismiss the
    // list.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->viewport()->rect().center());
    EXPECT_TRUE(TestSupport::waitUntil(closed)) << "a click in the listing";

    QTest::mouseClick(tasks, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil(opened));
    QTest::mouseClick(tasks, Qt::LeftButton);
    EXPECT_TRUE(TestSupport::waitUntil(closed)) << "Tasks again";
    // Waiting 200 ms lets a reopen caused by the same click arrive before the check.
    TestSupport::drainEvents(std::chrono::milliseconds(200));
    EXPECT_FALSE(browser->isTaskPopoverShown()) << "the click that closed it does not open it again";

    // Shown by the next task, and gone at Escape in the window.
    auto second = std::make_shared<FakeTask>();
    browser->addTask(second);
    ASSERT_TRUE(opened());
    // The window is made key again, so Escape goes to its focus widget.
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == window->widget(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitUntil(closed));

    EXPECT_EQ(browser->tasks.size(), 2u) << "dismissing the list leaves the tasks running";
    EXPECT_FALSE(task->cancelled || second->cancelled);
    browser->removeTask(task);
    browser->removeTask(second);
    // Removing both tasks from the browser also leaves the shared manager with none.
    EXPECT_EQ(TaskManager::shared()->totalTaskCount(), 0);
}

// The list the Tasks button shows takes the keyboard, but not the menu
// bar's keys: Ctrl+Q still asks the quit question while a task runs.
TEST_F(TaskPopoverTest, QuitFromTheKeyboardAsksWhileTheTaskListHasTheKeys)
{
    delegate->openArchives({});
    auto window = browserWindows().front();
    auto browser = std::dynamic_pointer_cast<FileViewController>(window->contentViewController());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == window->widget(); }));
    auto task = std::make_shared<FakeTask>();
    browser->addTask(task);
    auto* tasks = window->toolbar()->itemWithIdentifier(BrowserToolbar::tasks)->view()->widget();
    // The list the task opened goes at the first click, the second shows it
    // as the user's.
    QTest::mouseClick(tasks, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !browser->isTaskPopoverShown(); }));
    QTest::mouseClick(tasks, Qt::LeftButton);
    // A non-null activePopupWidget means the list the user opened now holds the keyboard.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activePopupWidget() != nullptr; }));

    std::string asked;
    // The quit question runs a modal loop, so the answer comes from a zero-delay timer that fires
    // inside that loop; it records the message and presses Cancel.
    QTimer::singleShot(0, [&] {
        if (auto* question = shownAlert()) {
            asked = messageText(question);
            pressButton(question, localizedString("COMMON_CANCEL"));
        }
    });
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(asked, localizedString("ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING"));
    // Cancelling the quit leaves the task running.
    EXPECT_FALSE(task->cancelled);
    browser->removeTask(task);
}

} // namespace
