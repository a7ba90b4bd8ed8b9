/*
 * Exercises the shared TaskManager, the task window the delegate owns and the TaskCell rows that
 * show each task's progress. Tasks are added with a flag: those added with true count in
 * totalTaskCount but are not listed, so they neither show the window nor make a row. The manager
 * is shared, so each test removes its FakeTasks again before it ends. Rows are observed through
 * the delegate's TaskViewController.
 */
#include "ShellFixture.h"

#include "Kelvora/Strings.h"
#include "Kelvora/TaskCell.h"
#include "Kelvora/TaskManager.h"
#include "Kelvora/TaskViewController.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

namespace {

class TaskListTest : public ShellTest {};

TEST_F(TaskListTest, VisibleTasksShowTheTaskWindowAndTheLastRemovalClosesIt)
{
    auto manager = TaskManager::shared();
    auto first = std::make_shared<FakeTask>();
    auto second = std::make_shared<FakeTask>();
    auto silent = std::make_shared<FakeTask>();

    manager->add(silent, true);
    EXPECT_FALSE(delegate->taskWindowController()->window()->isVisible());

    manager->add(first, false);
    auto window = delegate->taskWindowController()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), localizedString("TASK_VIEW_WINDOW_TITLE"));
    EXPECT_EQ(window->frameAutosaveName(), "TaskWindow");
    // Neither the close nor the zoom button is enabled; the window goes away only when the last
    // listed task is removed.
    EXPECT_FALSE(window->isStandardButtonEnabled(AppKit::WindowButton::close));
    EXPECT_FALSE(window->isStandardButtonEnabled(AppKit::WindowButton::zoom));

    manager->add(second, false);
    // numberOfTasks counts the two listed tasks and totalTaskCount also counts the silent one,
    // giving 2 and 3; taskAt indexes listed tasks only and gives null past the end or below zero.
    EXPECT_EQ(manager->numberOfTasks(), 2);
    EXPECT_EQ(manager->totalTaskCount(), 3);
    EXPECT_EQ(manager->taskAt(1), second);
    EXPECT_FALSE(manager->taskAt(2));
    EXPECT_FALSE(manager->taskAt(-1));

    manager->remove(first);
    EXPECT_TRUE(window->isVisible());
    manager->remove(second);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(manager->totalTaskCount(), 1);

    // Removing a task that was never added changes nothing, and the total stays at 1 until the
    // silent task goes.
    manager->remove(std::make_shared<FakeTask>());
    manager->remove(silent);
    EXPECT_EQ(manager->totalTaskCount(), 0);
}

TEST_F(TaskListTest, ATaskAddedTwiceIsRemovedOneOccurrenceAtATime)
{
    auto manager = TaskManager::shared();
    auto task = std::make_shared<FakeTask>();
    // The same task can be added twice; each remove takes out one entry, so the count goes from 2
    // to 1 to 0.
    manager->add(task, true);
    manager->add(task, true);
    manager->remove(task);
    EXPECT_EQ(manager->totalTaskCount(), 1);
    manager->remove(task);
    EXPECT_EQ(manager->totalTaskCount(), 0);
}

TEST_F(TaskListTest, HintShowsOnlyForAnEmptyList)
{
    auto controller = delegate->taskViewController();
    // view() loads the controller's view, so the hint widgets exist before they are read.
    controller->view();
    EXPECT_FALSE(controller->noTaskView()->isHidden());
    EXPECT_EQ(controller->noTaskLabel()->text().toStdString(), localizedString("TASK_VIEW_NO_TASKS_HINT"));
    // A quiet line in the window's own type, not a headline.
    EXPECT_EQ(controller->noTaskLabel()->font().pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_FALSE(controller->noTaskLabel()->font().bold());

    auto task = std::make_shared<FakeTask>();
    TaskManager::shared()->add(task, false);
    // One listed task gives one row and hides the hint; removing it shows the hint again.
    EXPECT_EQ(controller->numberOfRows(), 1);
    EXPECT_TRUE(controller->noTaskView()->isHidden());
    TaskManager::shared()->remove(task);
    EXPECT_EQ(controller->numberOfRows(), 0);
    EXPECT_FALSE(controller->noTaskView()->isHidden());
}

TEST_F(TaskListTest, CellShowsTheProgressAndDropsNotificationsOfAProgressItLeft)
{
    auto cell = TaskCell::make({0, 0, 250, 60});
    auto first = Foundation::Progress::make(100);
    // A total of -1 gives a progress that the bar shows with maximum 0, Qt's busy state.
    auto second = Foundation::Progress::make(-1);
    first->setLocalizedAdditionalDescription("12 of 100 bytes");
    first->setCompletedUnitCount(50);
    cell->configure(first);
    // 50 of 100 units shows as 500, so the bar's value is the completed fraction scaled by 1000.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cell->progressIndicater()->value() == 500; }));
    EXPECT_EQ(cell->infoLabel()->text().toStdString(), "12 of 100 bytes");

    second->setLocalizedAdditionalDescription("reading");
    cell->configure(second);
    // Advancing the first progress after the cell has moved on must not reach the cell; after
    // draining, the label still says "reading".
    first->setCompletedUnitCount(90);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cell->progressIndicater()->maximum() == 0; }));
    TestSupport::drainEvents();
    EXPECT_EQ(cell->infoLabel()->text().toStdString(), "reading");
    EXPECT_EQ(cell->progressIndicater()->maximum(), 0);
}

TEST_F(TaskListTest, StopCancelsThroughTheProgressAndTheRowStaysUntilRemoved)
{
    auto task = std::make_shared<FakeTask>();
    TaskManager::shared()->add(task, false);
    auto controller = delegate->taskViewController();
    // rowView(0) is the row of the only listed task; the cast gives null if the table used another
    // row type.
    auto row = controller->tableView()->rowView(0);
    auto cell = std::dynamic_pointer_cast<TaskCell>(row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->currentProgress(), task->progress());
    // The stop button cancels the progress, whose handler cancels the task; the row stays, because
    // only remove takes a task out of the list.
    cell->stopButton()->click();
    EXPECT_TRUE(task->progress()->isCancelled());
    EXPECT_TRUE(task->cancelled);
    EXPECT_EQ(controller->numberOfRows(), 1);
    TaskManager::shared()->remove(task);
}

TEST_F(TaskListTest, TaskWindowOpensWhollyOnScreenWhateverFrameWasKept)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        std::optional<QRect> kept; // the frame stored by an earlier run
        bool stays;                // whether the window opens with it
    };
    // The frames are built from the primary screen's available area, so the cases hold on any
    // screen size: one fits, one runs 150 pixels past the bottom, one is 400 pixels taller than
    // the area.
    const Case cases[] = {
        {"first run", std::nullopt, false},
        {"kept on screen", QRect(area.left() + 40, area.top() + 30, 260, 240), true},
        {"kept past the bottom edge", QRect(area.left() + 40, area.bottom() - 100, 250, 250), false},
        {"kept taller than the screen", QRect(area.left(), area.top(), 250, area.height() + 400), false},
    };
    // The key comes from the window's autosave name TaskWindow; the value is x, y, width and
    // height separated by spaces.
    const std::string key = "NSWindow Frame TaskWindow";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kept) {
            Foundation::UserDefaults::standard()->setValue(QStringLiteral("%1 %2 %3 %4")
                                                               .arg(c.kept->x())
                                                               .arg(c.kept->y())
                                                               .arg(c.kept->width())
                                                               .arg(c.kept->height()),
                                                           key);
        } else {
            Foundation::UserDefaults::standard()->removeObjectForKey(key);
        }
        // A new delegate in each case builds its task window afresh, so the window reads the
        // stored frame when it is made.
        auto owner = std::make_shared<AppDelegate>();
        auto window = owner->taskWindowController()->window();
        window->makeKeyAndOrderFront();
        TestSupport::drainEvents();
        // frameGeometry includes the window decoration, so the whole window, title bar too, must
        // lie inside the area.
        const QRect frame = window->widget()->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
        if (c.stays) {
            EXPECT_EQ(window->frame(), *c.kept);
        } else {
            // Centred up to the window frame's own width.
            EXPECT_LE((frame.center() - area.center()).manhattanLength(), 8);
        }
        window->close();
        // Closing the window and releasing the delegate before the next case keeps one case's
        // window from affecting the next.
        owner.reset();
        TestSupport::drainEvents();
    }
    Foundation::UserDefaults::standard()->removeObjectForKey(key);
}

TEST_F(TaskListTest, StopButtonsAreNamedInTheTaskWindowAndTheBrowsersPopover)
{
    auto task = std::make_shared<FakeTask>();
    TaskManager::shared()->add(task, false);

    // The browser's task popover lists its own tasks with the same cells.
    auto popoverList = std::make_shared<TaskViewController>();
    // With the shared manager as its data source and its view loaded, this controller lists the
    // same task as the task window.
    popoverList->dataSource = TaskManager::shared();
    popoverList->view();
    for (const auto& list : {delegate->taskViewController(), popoverList}) {
        // reloadData makes each table build its row for the task added above before the cell is
        // read.
        list->tableView()->reloadData();
        auto cell = std::dynamic_pointer_cast<TaskCell>(list->tableView()->rowView(0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->stopButton()->toolTip().toStdString(), localizedString("TASK_STOP"));
        EXPECT_EQ(cell->stopButton()->accessibleName().toStdString(), localizedString("TASK_STOP"));
    }
    // Also pins the English text, so the test fails if the lookup yields anything else, even when
    // both sides match.
    EXPECT_EQ(localizedString("TASK_STOP"), "Stop");
    TaskManager::shared()->remove(task);
}

TEST_F(TaskListTest, ReleasedCellStopsObserving)
{
    auto progress = Foundation::Progress::make(10);
    std::weak_ptr<TaskCell> weakCell;
    {
        auto cell = TaskCell::make({0, 0, 250, 60});
        cell->configure(progress);
        weakCell = cell;
    }
    // Draining lets any deferred release finish; the expired weak pointer then shows that nothing
    // else kept the cell alive.
    TestSupport::drainEvents();
    EXPECT_TRUE(weakCell.expired());
    // Changing the progress after the cell is gone must not call into it; the test passes if
    // nothing breaks.
    progress->setCompletedUnitCount(5);
    TestSupport::drainEvents();
}

} // namespace
