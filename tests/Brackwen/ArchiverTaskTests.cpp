/*
 * Tests how an archiver task runs its work on the global queue and reports completion on the main
 * queue, driven by resume, cancel, the task's progress and questions the work asks. Each test
 * builds tasks through makeTask, whose work and completion closures share one Counts record with
 * the test body. The tests then wait on those counters from the test thread. They check that the
 * work runs at most once and the completion comes exactly once, whatever order resume, cancel and
 * progress cancellation arrive in, and which error code it carries.
 */
#include "Brackwen/ArchiverTaskImpl.h"
#include "Brackwen/ZODArchiverError.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Brackwen::ArchiverTaskImpl;

namespace {

// Atomic because the work bumps works on a global-queue thread while completions is bumped on the
// main thread. lastCode stays -1 until a completion arrives, and becomes 0 for success or the
// error's code.
struct Counts {
    std::atomic<int> works{0};
    std::atomic<int> completions{0};
    std::atomic<int64_t> lastCode{-1};
};

// The closures hold the shared Counts, so they can still write to it if the task outlives the
// test's own variables.
std::shared_ptr<ArchiverTaskImpl> makeTask(std::shared_ptr<Counts> counts, ArchiverTaskImpl::Work work = nullptr,
                                           Foundation::ProgressPtr progress = nullptr)
{
    return ArchiverTaskImpl::make(
        Dispatch::globalQueue(), Dispatch::mainQueue(),
        [counts, work](ArchiverTaskImpl& t) -> Foundation::ErrorPtr {
            counts->works++;
            // A null work stands for one that succeeds at once; every call still counts in works.
            return work ? work(t) : nullptr;
        },
        [counts](Foundation::ErrorPtr error, ZODArchiverTaskPtr) {
            // A failed expectation here means the completion was sent somewhere other than the
            // completion queue given to make.
            EXPECT_TRUE(Dispatch::isMainThread());
            counts->lastCode = error ? error->code() : 0;
            counts->completions++;
        },
        std::move(progress));
}

} // namespace

TEST(ArchiverTask, RunsOnlyAfterResumeAndOnlyOnce)
{
    auto counts = std::make_shared<Counts>();
    auto task = makeTask(counts);
    // Gives a premature run the chance to happen before works is checked as 0.
    TestSupport::drainEvents();
    EXPECT_EQ(counts->works, 0);
    task->resume();
    // The second resume must not start a second run.
    task->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->completions == 1; }));
    // Drained after the first completion, so a late duplicate would still raise completions to 2
    // before the checks.
    TestSupport::drainEvents();
    EXPECT_EQ(counts->works, 1);
    EXPECT_EQ(counts->completions, 1);
    EXPECT_EQ(counts->lastCode, 0);
}

TEST(ArchiverTask, CancelBeforeResumeCompletesOnceWithCancelled)
{
    auto counts = std::make_shared<Counts>();
    auto task = makeTask(counts);
    // Cancel, resume, cancel: the resume after a cancel must not start the work, and the repeated
    // cancel must not complete again.
    task->cancel();
    task->resume();
    task->cancel();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->completions == 1; }));
    TestSupport::drainEvents();
    EXPECT_EQ(counts->works, 0);
    EXPECT_EQ(counts->completions, 1);
    EXPECT_EQ(counts->lastCode, ZODArchiverErrorCancelled);
}

TEST(ArchiverTask, AlreadyCancelledProgressCompletesOnceWithCancelled)
{
    // A progress cancelled before the task exists must complete the task with Cancelled, resumed
    // or not.
    for (bool resumed : {false, true}) {
        auto counts = std::make_shared<Counts>();
        auto progress = Foundation::Progress::make(-1);
        progress->cancel();
        auto task = makeTask(counts, nullptr, progress);
        if (resumed)
            task->resume();
        // In the unresumed round no resume has been called, so the completion must come from the
        // task noticing the cancelled progress by itself.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->completions == 1; })) << resumed;
        task->cancel();
        task->resume();
        TestSupport::drainEvents();
        EXPECT_EQ(counts->works, 0);
        EXPECT_EQ(counts->completions, 1);
        EXPECT_EQ(counts->lastCode, ZODArchiverErrorCancelled);
    }
}

// A second thread cancels the progresses while tasks are made and resumed with them, so each task
// can meet its cancel before, during or after setup. 200 tasks give the race many chances to land
// at each of these points.
TEST(ArchiverTask, ProgressCancelledFromAnotherThreadWhileTasksAreMade)
{
    constexpr int taskCount = 200;
    auto counts = std::make_shared<Counts>();
    std::vector<Foundation::ProgressPtr> progresses;
    for (int i = 0; i < taskCount; ++i)
        progresses.push_back(Foundation::Progress::make(-1));
    std::thread canceller([&progresses] {
        for (auto& p : progresses)
            p->cancel();
    });
    std::vector<std::shared_ptr<ArchiverTaskImpl>> tasks;
    for (auto& p : progresses) {
        tasks.push_back(makeTask(counts, nullptr, p));
        tasks.back()->resume();
    }
    canceller.join();
    // Counts is shared by all 200 tasks, so only the total can be checked, and it must reach
    // exactly taskCount.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->completions == taskCount; }));
    TestSupport::drainEvents();
    EXPECT_EQ(counts->completions, taskCount);
}

TEST(ArchiverTask, CancellingTheProgressAnswersAPendingQuestion)
{
    auto counts = std::make_shared<Counts>();
    auto release = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> answer{-1};
    // The test expects ask to return its second argument, 4, once the progress is cancelled while
    // the asker still spins. release is shared so the spinning asker can be freed after the test's
    // checks.
    auto task = makeTask(counts, [&, release](ArchiverTaskImpl& t) -> Foundation::ErrorPtr {
        // A question whose asker never answers (a user who walked away).
        answer = t.ask<int>([release] {
            while (!release->load())
                std::this_thread::yield();
            return 1;
        }, 4);
        return nullptr;
    });
    task->resume();
    // Lets the work reach the question before the progress is cancelled.
    TestSupport::drainEvents(std::chrono::milliseconds(100));
    task->progress()->cancel();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->completions == 1; }));
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(counts->lastCode, ZODArchiverErrorCancelled);
    EXPECT_TRUE(task->progress()->isCancelled());
    // Frees the asker's thread, which otherwise keeps spinning after the test ends.
    release->store(true);
}

TEST(ArchiverTask, ProgressIsPublishedThrottledAndCompleteAtTheEnd)
{
    auto counts = std::make_shared<Counts>();
    std::atomic<int> notifications{0};
    // The last report is 99999 of 100000, a fraction of 0.99999, yet the test expects exactly 1.0
    // afterwards, so the task publishes completion itself at the end.
    auto task = makeTask(counts, [](ArchiverTaskImpl& t) -> Foundation::ErrorPtr {
        for (int i = 0; i < 100000; ++i)
            t.reportProgress(i, 100000);
        return nullptr;
    });
    // The returned observation is kept in a variable for the whole test.
    auto observation = task->progress()->observe([&](const Foundation::Progress&, Foundation::Progress::Key) { notifications++; });
    task->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->completions == 1; }));
    // Under 1000 notifications for 100000 reports means the reports are throttled.
    EXPECT_LT(notifications, 1000);
    EXPECT_DOUBLE_EQ(task->progress()->fractionCompleted(), 1.0);
}

TEST(ArchiverTask, CancelCompletesAtOnceWhileTheWorkIsHeldAndTheWorkCleansUpWhenItReturns)
{
    // A work held inside a call that never looks at the task (a format
    // reader going round in a library) until the test lets it go.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto cleanedUp = std::make_shared<std::atomic<bool>>(false);
    auto counts = std::make_shared<Counts>();
    auto task = makeTask(counts, [release, cleanedUp](ArchiverTaskImpl& t) -> Foundation::ErrorPtr {
        // The loop never looks at the task, so only release can end it.
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        *cleanedUp = t.isCancelled();
        return nullptr;
    });
    // Lets cancel complete the task without waiting for a work that is still held.
    task->leaveHeldWorkOnCancel();
    task->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->works == 1; }));
    task->cancel();
    // The two-second bound makes the completion come while the work is still held.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return counts->completions == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(counts->lastCode, ZODArchiverErrorCancelled);
    // Still false, so the completion came before the work returned.
    EXPECT_FALSE(*cleanedUp);

    *release = true;
    // Once let go, the work finds its task cancelled.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return cleanedUp->load(); }))
        << "the work returns to a cancelled task and cleans up";
    TestSupport::drainEvents();
    // The work's return after the cancel must not bring a second completion.
    EXPECT_EQ(counts->completions, 1);
}

TEST(ArchiverTask, ACancelledWorkCompletesAfterItReturnedUnlessItMayBeLeft)
{
    // Removing what it wrote takes the work longer than a reader is given.
    for (bool mayBeLeft : {false, true}) {
        SCOPED_TRACE(mayBeLeft);
        auto returned = std::make_shared<std::atomic<bool>>(false);
        auto counts = std::make_shared<Counts>();
        auto task = makeTask(counts, [returned](ArchiverTaskImpl& t) -> Foundation::ErrorPtr {
            while (!t.isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The slow return after the cancel stands for cleanup. Without leaveHeldWorkOnCancel,
            // the completion waits for it and finds returned already true. With it, the completion
            // comes first and returned is still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            *returned = true;
            return nullptr;
        });
        if (mayBeLeft)
            task->leaveHeldWorkOnCancel();
        task->resume();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->works == 1; }));
        task->cancel();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return counts->completions == 1; }));
        EXPECT_EQ(returned->load(), !mayBeLeft);
        EXPECT_EQ(counts->lastCode, ZODArchiverErrorCancelled);
        // Waits for the work to end before the next round starts, so the two rounds do not
        // overlap.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return returned->load(); }));
    }
}
