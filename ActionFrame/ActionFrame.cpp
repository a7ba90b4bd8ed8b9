#include "ActionFrame/ActionFrame.h"

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Extension/ExtensionContext.h"
#include "Platform/Extension/ExtensionItem.h"
#include "Platform/Foundation/FileCoordinator.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Vantel/URLFolders.h"

ActionFrame::ActionFrame(std::string attachmentType)
    : attachmentType_(std::move(attachmentType)), uuid_(Foundation::uuidString())
{
}

// shared_from_this requires the frame to be owned by a std::shared_ptr already; it yields the base
// type, so it is cast back to ActionFrame before being weakened.
std::weak_ptr<ActionFrame> ActionFrame::weakFrame()
{
    return std::static_pointer_cast<ActionFrame>(shared_from_this());
}

std::shared_ptr<Tiberly::ProgressViewController> ActionFrame::progressVC()
{
    // Built on first use. The cancel closure holds the frame only weakly: the frame owns the
    // controller and the controller owns the closure, so a strong capture would keep both alive
    // for good.
    if (!progressVC_) {
        auto weak = weakFrame();
        progressVC_ = std::make_shared<Tiberly::ProgressViewController>([weak] {
            auto self = weak.lock();
            if (self && self->currentTask_)
                self->currentTask_->cancel();
        });
    }
    return progressVC_;
}

void ActionFrame::gatherAttachments()
{
    Dispatch::assertMainThread("ActionFrame::gatherAttachments");
    auto context = extensionContext();
    if (!context)
        return;
    // A request with any item of another kind is taken as one without items.
    std::vector<Extension::ExtensionItemPtr> items;
    // The pointer form of std::any_cast returns null for an element of another type, and a null
    // item pointer is treated the same way.
    for (const auto& input : context->inputItems()) {
        const auto* item = std::any_cast<Extension::ExtensionItemPtr>(&input);
        if (!item || !*item) {
            items.clear();
            break;
        }
        items.push_back(*item);
    }
    currentLoadedAttachments_.clear();
    for (const auto& item : items)
        currentLoadedAttachments_.insert(currentLoadedAttachments_.end(), item->attachments().begin(),
                                         item->attachments().end());
    // Set before the first load so that a dismissRequest arriving during loading only marks
    // dismissed_ and leaves the ending to loadNextAttachment.
    loading_ = true;
    loadNextAttachment(context);
}

void ActionFrame::loadNextAttachment(const Extension::ExtensionContextPtr& context)
{
    Dispatch::assertMainThread("ActionFrame::loadNextAttachment");
    // Every attachment has been tried once the index reaches the count, e.g. index 3 of 3
    // attachments; a dismissal stops the walk at the next attachment boundary.
    if (dismissed_ || currentLoadingIndex_ >= static_cast<int64_t>(currentLoadedAttachments_.size())) {
        loading_ = false;
        if (dismissed_)
            finishRequest(context);
        else
            startStep(context);
        return;
    }
    const auto& provider = currentLoadedAttachments_[static_cast<size_t>(currentLoadingIndex_)];
    auto weak = weakFrame();
    provider->loadInPlaceFileRepresentation(
        attachmentType_,
        [weak, uuid = uuid_, context](std::optional<Foundation::URL> url, bool, Foundation::ErrorPtr) {
            // expired(), not lock(): this thread must never hold the last reference.
            if (weak.expired())
                return;
            // No in-place URL: this attachment is skipped without a copy.
            if (!url) {
                advance(weak, context);
                return;
            }
            Foundation::FileCoordinator coordinator;
            auto failure = coordinator.coordinateReadingItemAtURL(
                *url, Foundation::FileCoordinator::readingWithoutChanges,
                [&](const Foundation::URL& coordinated) {
                    copyAttachmentToTemporaryFolder(weak, uuid, coordinated, context);
                });
            // A coordination failure means the accessor never ran, so it is the one place that
            // moves on; otherwise the copy step advances. Either way each attachment advances
            // exactly once.
            if (failure)
                advance(weak, context);
        });
}

void ActionFrame::copyAttachmentToTemporaryFolder(const std::weak_ptr<ActionFrame>& weak, const std::string& uuid,
                                                  const Foundation::URL& url,
                                                  const Extension::ExtensionContextPtr& context)
{
    // The copy lands at <temp>/<uuid>/<last path component>.
    auto base = Vantel::temp(std::nullopt);
    if (base.isSuccess()) {
        const auto dir = base.value().appendingPathComponent(uuid, true);
        if (!Foundation::FileManager::createDirectory(dir.path(), true)) {
            const auto destination = dir.appendingPathComponent(url.lastPathComponent());
            if (!Foundation::FileManager::copyItem(url.path(), destination.path())) {
                // Posted before advance posts its own step, so on the serial main queue the lists
                // already hold this copy when the next load or the start step runs. The original
                // URL is kept beside its copy.
                Dispatch::mainQueue()->async([weak, destination, url] {
                    if (auto self = weak.lock()) {
                        self->urlsToLoad_.push_back(destination);
                        self->originalURLs_.push_back(url);
                    }
                });
            }
        }
    }
    // Runs whether or not the copy worked, so a failed copy only leaves that attachment out.
    advance(weak, context);
}

void ActionFrame::advance(const std::weak_ptr<ActionFrame>& weak, const Extension::ExtensionContextPtr& context)
{
    // The index is bumped on the main thread, where every other reader of it runs.
    Dispatch::mainQueue()->async([weak, context] {
        if (auto self = weak.lock()) {
            ++self->currentLoadingIndex_;
            self->loadNextAttachment(context);
        }
    });
}

void ActionFrame::runTask(const ZODArchiverTaskPtr& task)
{
    Dispatch::assertMainThread("ActionFrame::runTask");
    // Progress is attached before resume so the controller tracks the task from its first report.
    progressVC()->setProgress(task->progress());
    currentTask_ = task;
    taskRunning_ = true;
    task->resume();
}

bool ActionFrame::taskDidEnd(const Extension::ExtensionContextPtr& context)
{
    Dispatch::assertMainThread("ActionFrame::taskDidEnd");
    taskRunning_ = false;
    // Not dismissed: the caller goes on to handle the task's result.
    if (!dismissed_)
        return true;
    finishRequest(context);
    return false;
}

void ActionFrame::dismissRequest()
{
    Dispatch::assertMainThread("ActionFrame::dismissRequest");
    auto context = extensionContext();
    // Nothing to do when the context is gone, the run has already ended, or the host no longer has
    // the request open.
    if (!context || finished_ || context->state() != Extension::ExtensionContext::State::open)
        return;
    dismissed_ = true;
    // loadNextAttachment will see dismissed_ once the current attachment is done and end the run
    // there.
    if (loading_)
        return;
    if (taskRunning_ && currentTask_) {
        // The task's completion calls taskDidEnd, which finds dismissed_ set and ends the run.
        currentTask_->cancel();
        return;
    }
    finishRequest(context);
}

void ActionFrame::cleanUpTemporaryFiles()
{
    Dispatch::assertMainThread("ActionFrame::cleanUpTemporaryFiles");
    for (const auto& copy : urlsToLoad_)
        Foundation::FileManager::removeItem(copy.path());
}

void ActionFrame::finishRequest(const Extension::ExtensionContextPtr& context)
{
    Dispatch::assertMainThread("ActionFrame::finishRequest");
    if (finished_)
        return;
    // Set first, so a second caller returns early even if completing the request calls back in.
    finished_ = true;
    // The copies are removed before the host is told the request is complete.
    cleanUpTemporaryFiles();
    context->completeRequestReturningItems({}, nullptr);
}
