/*
 * Runs a task's body once on the work queue and posts its completion once to the handler queue.
 * Whichever of these reaches finish() first sends it: the body returning, a cancel before
 * resume(), or the grace waiter. resumed_, cancelled_ and finished_ are set with exchange(), so
 * each step happens only once across threads. workMutex_ and workReturned_ let the grace waiter
 * see the body return, and questionMutex_ guards the hook that cancel() uses to end a pending
 * ask(). Counts are stored on every report and passed to the progress object at most every 50 ms.
 */
#include "Brackwen/ArchiverTaskImpl.h"

#include "Brackwen/ZODArchiverError.h"

namespace Brackwen {

namespace {
constexpr auto publishInterval = std::chrono::milliseconds(50);
// Long enough for a body to notice the cancel and remove what it was
// writing; short enough that a stop is seen to work at once.
constexpr auto abandonAfter = std::chrono::seconds(1);
}

ArchiverTaskImpl::ArchiverTaskImpl(Dispatch::QueuePtr workQueue, Dispatch::QueuePtr handlerQueue,
                                   Foundation::ProgressPtr progress, Work work, Completion completion,
                                   DescriptionFormatter formatter)
    : workQueue_(std::move(workQueue)), handlerQueue_(std::move(handlerQueue)), progress_(std::move(progress)),
      work_(std::move(work)), completion_(std::move(completion)), formatter_(std::move(formatter))
{
}

std::shared_ptr<ArchiverTaskImpl> ArchiverTaskImpl::make(Dispatch::QueuePtr workQueue, Dispatch::QueuePtr handlerQueue,
                                                         Work work, Completion completion,
                                                         Foundation::ProgressPtr progress, DescriptionFormatter formatter)
{
    if (!progress)
        progress = Foundation::Progress::make(-1);
    std::shared_ptr<ArchiverTaskImpl> task(new ArchiverTaskImpl(std::move(workQueue), std::move(handlerQueue),
                                                                std::move(progress), std::move(work),
                                                                std::move(completion), std::move(formatter)));
    // Last, once the task is whole: a progress cancelled already calls this
    // at once, which completes the task before it is resumed.
    std::weak_ptr<ArchiverTaskImpl> weak = task;
    // The weak capture keeps the progress, which the task owns, from owning the task in turn.
    task->progress_->setCancellationHandler([weak] {
        if (auto strong = weak.lock())
            strong->cancel();
    });
    return task;
}

void ArchiverTaskImpl::resume()
{
    // Only the first resume() goes on; cancel() also sets resumed_, so a resume() after an early
    // cancel does nothing.
    if (resumed_.exchange(true))
        return;
    auto self = std::static_pointer_cast<ArchiverTaskImpl>(shared_from_this());
    workQueue_->async([self] {
        // finished_ is already set when a cancel before the start has sent the completion.
        if (self->finished_.load())
            return; // cancelled before it started
        // Owned here: a task completed without its body must not free it
        // while it runs.
        Work work = std::move(self->work_);
        Foundation::ErrorPtr error;
        if (!self->isCancelled() && work)
            error = work(*self);
        // Released before finish(), so whatever the body captured is gone by the time the
        // completion is posted.
        work = nullptr;
        {
            std::lock_guard lock(self->workMutex_);
            // Set under the mutex, so the grace waiter cannot check workDone_ and then miss this
            // notify before it starts waiting.
            self->workDone_ = true;
        }
        self->workReturned_.notify_all();
        self->finish(std::move(error));
    });
}

void ArchiverTaskImpl::finishWithinGrace()
{
    auto self = std::static_pointer_cast<ArchiverTaskImpl>(shared_from_this());
    Dispatch::globalQueue()->async([self] {
        std::unique_lock lock(self->workMutex_);
        // True when the body returned within abandonAfter; then the body's own finish() completes
        // the task. Otherwise finish(nullptr) runs here, and because cancelled_ is set it reports
        // the cancellation error; the body's later finish() returns at once.
        if (self->workReturned_.wait_for(lock, abandonAfter, [&] { return self->workDone_; }))
            return;
        lock.unlock();
        self->finish(nullptr);
    });
}

void ArchiverTaskImpl::cancel()
{
    if (cancelled_.exchange(true))
        return;
    {
        // cancelled_ is set before this lock is taken, and ask() checks it under the same lock. So
        // a question either sees the cancel and never registers, or its hook is registered and
        // called here.
        std::lock_guard lock(questionMutex_);
        if (cancelPendingQuestion_)
            cancelPendingQuestion_();
    }
    progress_->cancel();
    // Not started yet: no work will run, so the completion goes out now.
    if (!resumed_.exchange(true)) {
        work_ = nullptr;
        finish(nullptr);
    } else if (leavesHeldWork_) {
        finishWithinGrace();
    }
}

void ArchiverTaskImpl::finish(Foundation::ErrorPtr error)
{
    if (finished_.exchange(true))
        return;
    // The cancellation error replaces whatever the body returned, success included.
    if (isCancelled())
        error = ZODArchiverMakeError(ZODArchiverErrorCancelled);
    else if (!error) {
        // Success forces a full progress; an unknown total (-1) is shown as 1 of 1.
        int64_t total = totalUnits_.load() < 0 ? 1 : totalUnits_.load();
        reportProgress(total, total, true);
    }
    // Moved out so the completion can be sent only once and its captures are held by the posted
    // block alone.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    auto self = shared_from_this();
    // self keeps the task alive until the completion has run and is passed to it.
    handlerQueue_->async([completion = std::move(completion), error = std::move(error), self]() mutable {
        if (completion)
            completion(std::move(error), std::move(self));
    });
}

void ArchiverTaskImpl::reportProgress(int64_t completed, int64_t total, bool force)
{
    completedUnits_.store(completed, std::memory_order_relaxed);
    totalUnits_.store(total, std::memory_order_relaxed);
    auto now = std::chrono::steady_clock::now();
    // lastPublish_ starts at the clock's epoch, so the first report publishes; later ones within
    // 50 ms only store their counts.
    if (!force && now - lastPublish_ < publishInterval)
        return;
    lastPublish_ = now;
    publishProgress();
}

void ArchiverTaskImpl::publishProgress()
{
    int64_t completed = completedUnits_.load(std::memory_order_relaxed);
    int64_t total = totalUnits_.load(std::memory_order_relaxed);
    progress_->setUnitCounts(completed, total);
    if (formatter_)
        progress_->setLocalizedAdditionalDescription(formatter_(completed, total));
}

} // namespace Brackwen
