// The browser's own tasks (its list, the registry's silent list, the close
// button, the popover) and the main-thread halves of the engine's questions.

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Kelvora/FileViewController.h"
#include "Kelvora/RefusedClose.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Controls.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/Window.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Tiberly/SheetPresentation.h"

#include <algorithm>
#include <utility>

// Walks window, toolbar and the tasks item, and answers null when any link is missing or the
// item's view is not a Button; presentTaskPopover ignores a null anchor, so the list then stays
// hidden.
AppKit::ViewPtr FileViewController::tasksButton() const
{
    auto window = this->window();
    auto toolbar = window ? window->toolbar() : nullptr;
    auto item = toolbar ? toolbar->itemWithIdentifier(BrowserToolbar::tasks) : nullptr;
    if (!item || !std::dynamic_pointer_cast<AppKit::Button>(item->view()))
        return nullptr;
    return item->view();
}

// The task is kept in the browser's list and registered with the shared TaskManager. The window
// loses its close button while any task runs. The popover opens without the keyboard only while
// the toolbar is visible and no popover is up.
void FileViewController::addTask(const ZODArchiverTaskPtr& task)
{
    Dispatch::assertMainThread("FileViewController::addTask");
    tasks.push_back(task);
    TaskManager::shared()->add(task, true);
    auto window = this->window();
    if (window)
        window->setStyleMask(window->styleMask() & ~AppKit::StyleMask::closable);
    if (window && window->toolbar() && window->toolbar()->isVisible() && !isTaskPopoverShown())
        if (auto button = tasksButton())
            presentTaskPopover(button, false);
    taskViewController()->tableView()->reloadData();
    validateToolbar();
}

// Only the last task to end restores the close button and dismisses a shown popover. It also
// closes the window later when a refused close asked for it.
void FileViewController::removeTask(const ZODArchiverTaskPtr& task)
{
    Dispatch::assertMainThread("FileViewController::removeTask");
    // A task never registered (a preview's) leaves the window alone: giving
    // it back a close button it has re-makes it, and the keyboard focus goes.
    if (std::erase(tasks, task) == 0)
        return;
    TaskManager::shared()->remove(task);
    if (tasks.empty()) {
        if (auto window = this->window())
            window->setStyleMask(window->styleMask() | AppKit::StyleMask::closable);
        if (isTaskPopoverShown())
            dismissViewController(taskViewController());
        // std::exchange reads and clears the flag in one step, so the window is asked to close
        // once.
        if (std::exchange(closeWhenTasksEnd_, false))
            closeWindowLater(weakSelf());
    }
    taskViewController()->tableView()->reloadData();
    validateToolbar();
}

void FileViewController::answerRefusedClose()
{
    Dispatch::assertMainThread("FileViewController::answerRefusedClose");
    // With no tasks there is nothing to stop, so the question is never asked.
    if (tasks.empty())
        return;
    ::answerRefusedClose(*this, [weak = weakSelf()] {
        auto self = weak.lock();
        if (!self || self->tasks.empty())
            return;
        self->closeWhenTasksEnd_ = true;
        // Each cancelled task ends through its completion, which unregisters it.
        for (const auto& task : std::vector(self->tasks))
            task->cancel();
    });
}

// Reads the field directly, so the check never creates the controller; a controller never made
// counts as not shown.
bool FileViewController::isTaskPopoverShown() const
{
    return taskViewController_ && taskViewController_->presentingViewController();
}

void FileViewController::showTaskPopover(AppKit::Responder* sender)
{
    // The Tasks button shows and hides the list.
    if (isTaskPopoverShown()) {
        dismissViewController(taskViewController());
        return;
    }
    // A view sender anchors itself and a toolbar item anchors its view; any other sender leaves
    // the anchor null, and nothing is shown.
    AppKit::ViewPtr anchor;
    if (auto* view = dynamic_cast<AppKit::View*>(sender))
        anchor = view->shared_from_this();
    else if (auto* item = dynamic_cast<AppKit::ToolbarItem*>(sender))
        anchor = item->view();
    presentTaskPopover(anchor, true);
}

void FileViewController::presentTaskPopover(const AppKit::ViewPtr& anchor, bool takesKeyboard)
{
    // The guard keeps repeated task starts from stacking popovers.
    if (!anchor || isTaskPopoverShown())
        return;
    present(taskViewController(), {}, anchor, AppKit::RectEdge::maxY, AppKit::PopoverBehavior::transient,
            takesKeyboard);
}

void FileViewController::showAnalysisPasswordPrompt(bool afterWrongPassphrase,
                                                    std::function<void(std::optional<std::string>)> storePasswordAnswer)
{
    // Analysis asks with the same prompt as extraction.
    showPasswordPrompt(afterWrongPassphrase, std::move(storePasswordAnswer));
}

void FileViewController::showPasswordPrompt(bool afterWrongPassphrase,
                                            std::function<void(std::optional<std::string>)> storePasswordAnswer)
{
    // The same prompt again with the same words would look like a glitch.
    Tiberly::showTextInput(*this,
                           localizedString(afterWrongPassphrase ? "ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"
                                                                : "ALERT_MESSAGE_ENTER_PASSPHRASE_HINT"),
                           localizedString("ARCHIVE_PASSPHRASE_ITEM"), localizedString("COMMON_OK"),
                           localizedString("COMMON_CANCEL"), true, std::move(storePasswordAnswer));
}

void FileViewController::cancelUnlessAnswered(const std::optional<std::string>& answer,
                                              const std::weak_ptr<ZODArchiverTask>& task)
{
    Dispatch::assertMainThread("FileViewController::cancelUnlessAnswered");
    // Any answer, even an empty one, lets the task go on; only a closed prompt cancels, and only a
    // task that still exists.
    if (answer)
        return;
    if (auto running = task.lock())
        running->cancel();
}

ArchiverConflictResolving conflictResponseHandler(AppKit::ModalResponse response)
{
    // The button's position from the first button picks the answer, in the order showConflictAlert
    // adds them; AlertFirstButtonReturn + 2 gives replace. Cancel at position 4 and any other
    // response give cancel.
    switch (response - AppKit::AlertFirstButtonReturn) {
    case 0:
        return ArchiverConflictResolving::skip;
    case 1:
        return ArchiverConflictResolving::skipAll;
    case 2:
        return ArchiverConflictResolving::replace;
    case 3:
        return ArchiverConflictResolving::replaceAll;
    default:
        return ArchiverConflictResolving::cancel;
    }
}

void FileViewController::showConflictAlert(const std::string& fileName,
                                           const std::shared_ptr<ArchiverConflictResolving>& cell,
                                           const std::shared_ptr<Dispatch::Semaphore>& semaphore)
{
    // Returns as soon as the sheet is up. The sheet's handler stores the answer in the shared cell
    // before it signals, so whoever waits on the semaphore reads a cell that is already set.
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = Foundation::format(localizedString("UNARCHIVING_ALERT_FILE_CONFLICT_EXITS"), {fileName});
    // The keys' order must match the positions in conflictResponseHandler.
    for (const char* key : {"UNARCHIVING_ALERT_FILE_CONFLICT_METHOD_SKIP", "UNARCHIVING_ALERT_FILE_CONFLICT_METHOD_SKIP_ALL",
                            "UNARCHIVING_ALERT_FILE_CONFLICT_METHOD_REPLACE",
                            "UNARCHIVING_ALERT_FILE_CONFLICT_METHOD_REPLACE_ALL", "COMMON_CANCEL"})
        alert->addButton(localizedString(key));
    Tiberly::showModalSheet(*this, alert, [cell, semaphore](AppKit::ModalResponse response) {
        *cell = conflictResponseHandler(response);
        semaphore->signal();
    });
}
