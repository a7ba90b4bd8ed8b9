// Extracting entries of the open archive: the unarchive command, the volume
// check, the one extract operation every extraction runs through, its two
// blocking questions and the failure report.

#include "Kelvora/FileViewController.h"
#include "Kelvora/Strings.h"
#include "Platform/AppKit/Panels.h"
#include "Tiberly/Panels.h"
#include "Vantel/FileUtils.h"

#include <QFileInfo>

#include <algorithm>

void FileViewController::unarchiveCurrentSelection()
{
    // Needs both the archive's volume paths and a listed folder; without either, nothing happens.
    if (!filePaths || !currentDirectory)
        return;
    const auto selected = tableView->selectedRowIndexes();
    std::vector<int> rows(selected.begin(), selected.end());
    const int clicked = tableView->clickedRow();
    // A right-click outside the selection adds the clicked row. For example, selection {2,3}
    // clicked at 5 gives rows {2,3,5}; clicked at 3 gives {2,3}.
    if (clicked >= 0 && !selected.contains(clicked))
        rows.push_back(clicked);
    // With no rows at all, every entry of the current folder is extracted.
    const auto entries = rows.empty() ? items : entriesAtRows(rows);

    auto panel = AppKit::OpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    panel->setAllowsMultipleSelection(false);
    panel->setTitle(localizedString("EXTRACT_PANEL_TITLE"));
    // The panel opens in the folder that holds the archive's volumes.
    panel->setDirectoryURL(Vantel::FileUtils::getFolderPath(*filePaths));
    auto weak = weakSelf();
    // The folder is captured now, so navigating while the panel is open does not change which
    // entries are extracted.
    Tiberly::openItems(panel, this, nullptr, [weak, entries, directory = currentDirectory](std::vector<std::string> paths) {
        auto self = weak.lock();
        if (!self)
            return;
        // The panel allows a single directory, so the first path is the destination.
        self->extractItems(entries, paths.front(), directory, [weak](Vantel::OperationResult result) {
            if (auto self = weak.lock())
                self->extractionFailedAlert(result);
        });
    });
}

void FileViewController::extractItems(const std::vector<ZODArchiveModelPtr>& entries, const std::string& destination,
                                      const ZODArchiveDirectoryPtr& archiveDirectory, ExtractionCompletion completion)
{
    Dispatch::assertMainThread("FileViewController::extractItems");
    // Every volume file must still exist on disk. If filePaths is empty or any one volume is
    // missing, the alert is shown and completion is never called.
    const bool volumesExist = filePaths && std::all_of(filePaths->begin(), filePaths->end(), [](const std::string& path) {
                                  return QFileInfo::exists(QString::fromStdString(path));
                              });
    if (!volumesExist) {
        showAlert("ALERT_MESSAGE_NO_FILE_TITLE", localizedString("ALERT_MESSAGE_NO_FILE_DETAIL"));
        return;
    }
    // Registers the task and uses the default password question. The adapter drops the task
    // argument and calls completion only if one was given.
    extract(*filePaths, destination, entries, archiveDirectory, true, nullptr,
            [completion = std::move(completion)](Vantel::OperationResult result, ZODArchiverTaskPtr) {
                if (completion)
                    completion(std::move(result));
            });
}

ZODArchiverTaskPtr FileViewController::extract(const std::vector<std::string>& archivePaths,
                                               const std::string& destination,
                                               const std::vector<ZODArchiveModelPtr>& entries,
                                               const ZODArchiveDirectoryPtr& archiveDirectory, bool registerTask,
                                               PasswordQuestion passwordQuestion, TaskCompletion completion)
{
    Dispatch::assertMainThread("FileViewController::extract");
    int64_t byteCount = 0;
    // itemCount starts at one per entry and adds each folder's own itemCount. For example, a file
    // plus a folder holding 4 items gives 2 + 4 = 6. byteCount is the sum of every entry's size.
    int64_t itemCount = static_cast<int64_t>(entries.size());
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) {
        byteCount += entry->size();
        if (auto directory = std::dynamic_pointer_cast<ZODArchiveDirectory>(entry))
            itemCount += directory->itemCount();
        names.push_back(entry->name());
    }
    auto weak = weakSelf();
    // The work thread only tests the weak reference (expired()), so it never
    // ends up holding the browser's last reference. The engine asks again
    // only when the passphrase it had, the remembered one first, was wrong.
    auto offered = std::make_shared<bool>(lastPassword.has_value());
    auto taskCell = std::make_shared<std::weak_ptr<ZODArchiverTask>>();
    // A caller's own question takes precedence over the default prompt.
    Vantel::PasswordHandler passwordHandler = passwordQuestion ? std::move(passwordQuestion)
                                                               : Vantel::PasswordHandler([weak, offered, taskCell] {
                                                                     if (weak.expired())
                                                                         return std::optional<std::string>();
                                                                     // The prompt is told whether a passphrase was
                                                                     // already tried. After it returns, offered is true
                                                                     // only if the user typed one, so a cancel resets it.
                                                                     auto answer = askPassword(weak, taskCell, *offered);
                                                                     *offered = answer.has_value();
                                                                     return answer;
                                                                 });
    Vantel::ConflictHandler conflictHandler = [weak](const std::string& name) {
        // Once the browser is gone, every conflict resolves to cancel.
        return weak.expired() ? ArchiverConflictResolving::cancel : askConflict(weak, name);
    };
    auto task = Vantel::decompress(
        archivePaths, destination, archiveDirectory, std::move(names), byteCount, itemCount, lastPassword,
        lastFileEncoding, nullptr, std::move(passwordHandler), std::move(conflictHandler),
        [weak, completion = std::move(completion)](Vantel::OperationResult result, ZODArchiverTaskPtr finished) {
            Dispatch::assertMainThread("FileViewController extraction completion");
            // The task is removed only if the browser still exists, but completion runs either
            // way.
            if (auto self = weak.lock())
                self->removeTask(finished);
            if (completion)
                completion(std::move(result), finished);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    *taskCell = task;
    // Registered tasks land in the browser's task list, which windowDidRefuseClose checks.
    if (registerTask)
        addTask(task);
    // Started only after taskCell is set and the task registered, so the handlers and the close
    // check already see it.
    task->resume();
    return task;
}

std::optional<std::string> FileViewController::askPasswordBlocking()
{
    // No task to cancel and no earlier wrong passphrase. Like askConflictBlocking, it blocks the
    // calling thread until the user answers.
    return askPassword(weakSelf(), nullptr, false);
}

ArchiverConflictResolving FileViewController::askConflictBlocking(const std::string& name)
{
    return askConflict(weakSelf(), name);
}

std::optional<std::string> FileViewController::askPassword(const std::weak_ptr<FileViewController>& weak,
                                                          const std::shared_ptr<std::weak_ptr<ZODArchiverTask>>& task,
                                                          bool afterWrongPassphrase)
{
    auto cell = std::make_shared<std::optional<std::string>>();
    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    // Shows the prompt on the main queue, then waits on the semaphore until the prompt's callback
    // has stored an answer. If the browser is gone, the semaphore is signalled at once and no
    // passphrase is returned.
    Dispatch::mainQueue()->sync([weak, task, afterWrongPassphrase, cell, semaphore] {
        auto self = weak.lock();
        if (!self) {
            semaphore->signal();
            return;
        }
        self->showPasswordPrompt(afterWrongPassphrase, [weak, task, cell, semaphore](std::optional<std::string> text) {
            if (task)
                cancelUnlessAnswered(text, *task);
            *cell = std::move(text);
            // lastPassword belongs to the main thread: it is set here, before
            // the work thread is released, never from the work thread.
            if (auto self = weak.lock())
                self->lastPassword = *cell;
            // Signalled only after the answer and lastPassword are stored, so the waiting thread
            // reads a finished cell.
            semaphore->signal();
        });
    });
    semaphore->wait();
    return *cell;
}

ArchiverConflictResolving FileViewController::askConflict(const std::weak_ptr<FileViewController>& weak,
                                                          const std::string& name)
{
    // Starts as cancel, which is the answer when the browser no longer exists.
    auto cell = std::make_shared<ArchiverConflictResolving>(ArchiverConflictResolving::cancel);
    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    Dispatch::mainQueue()->sync([weak, name, cell, semaphore] {
        auto self = weak.lock();
        if (!self) {
            semaphore->signal();
            return;
        }
        // The alert writes the choice into cell and signals the semaphore; the wait below depends
        // on it doing both.
        self->showConflictAlert(name, cell, semaphore);
    });
    semaphore->wait();
    return *cell;
}

void FileViewController::extractionFailedAlert(const Vantel::OperationResult& result)
{
    Dispatch::assertMainThread("FileViewController::extractionFailedAlert");
    // Successes and user cancellations stay silent; only real failures raise an alert.
    if (result.isSuccess() || result.error().code() == ZODArchiverError::Code::cancelled)
        return;
    showAlert("ALERT_MESSAGE_UNARCHIVING_FAILED", result.error().localizedDescription());
}
