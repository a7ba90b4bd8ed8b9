/*
 * Drives the make-archive drop zone. Each accepted drop reaches createArchive, which checks the
 * settings, copies the current preference, picks a file name and compresses into a fresh UUID
 * folder under the temp directory. That compression runs as a task registered with TaskManager and
 * held in tasks_. compressionEnded, reached through the task's completion, unregisters the task,
 * makes the window closable again once none remain, then shows a failure or opens a save panel.
 * save moves the archive to the chosen place, then optionally reveals it and asks before deleting
 * the sources. tasks_ and closeWhenTasksEnd_ link answerRefusedClose to those completions: a stop
 * cancels every task, and the last cancellation to end closes the window.
 */
#include "Kelvora/KVUDragDropViewController.h"

#include "Kelvora/RefusedClose.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Panels.h"
#include "Platform/AppKit/Window.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/Uuid.h"
#include "Tiberly/ArchiveSettingViewController.h"
#include "Tiberly/Panels.h"
#include "Tiberly/RevealArchive.h"
#include "Tiberly/SheetPresentation.h"
#include "Vantel/Archiver.h"
#include "Vantel/FileUtils.h"
#include "Vantel/URLFolders.h"

#include <QLabel>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {
// Left and right inset of the hint label inside the container.
constexpr int hintMargin = 16;
constexpr int hintPointSize = 24;
} // namespace

// What one compression carries from its start to the save.
struct KVUDragDropViewController::Job {
    // Proposed in the save panel, and also the archive's name inside the job folder.
    std::string fileName;
    // Start directory of the save panel; when absent, the panel keeps its own default.
    std::optional<std::string> folder;
    // Where the compression writes, inside the job's own temp folder; save moves the archive away
    // from here.
    std::string archivePath;
    // The preference copy taken at the start; it later decides whether to reveal the archive and
    // whether to offer deleting the sources.
    ZODArchiverPreference preference;
    // The dropped sources, which are the candidates for deletion after saving.
    std::vector<std::string> paths;
};

std::shared_ptr<Tiberly::KVUDragDropView> KVUDragDropViewController::dragDropView()
{
    if (!dragDropView_)
        dragDropView_ = Tiberly::KVUDragDropView::make();
    return dragDropView_;
}

std::shared_ptr<AppKit::TextField> KVUDragDropViewController::dragDropHintTextField()
{
    if (!dragDropHintTextField_) {
        // Created on first use: bold, 24 point and centred, with the centring applied only when
        // the widget really is a QLabel.
        dragDropHintTextField_ = AppKit::TextField::wrappingLabelWithString(localizedString("ARCHIVE_DRAG_DROP_HINT"));
        QFont font = dragDropHintTextField_->widget()->font();
        font.setBold(true);
        font.setPointSize(hintPointSize);
        dragDropHintTextField_->widget()->setFont(font);
        if (auto* label = qobject_cast<QLabel*>(dragDropHintTextField_->widget()))
            label->setAlignment(Qt::AlignCenter);
    }
    return dragDropHintTextField_;
}

void KVUDragDropViewController::loadView()
{
    auto container = AppKit::View::make();
    // The hint first: the drop view lies above it and lets it show through.
    container->addSubview(dragDropHintTextField(), AppKit::Placement::fill(QMargins(hintMargin, 0, hintMargin, 0)));
    container->addSubview(dragDropView());
    setView(container);
}

void KVUDragDropViewController::viewDidLoad()
{
    AppKit::ViewController::viewDidLoad();
    // Needs the controller to be owned by a shared_ptr, since shared_from_this is used to hand the
    // view its delegate.
    dragDropView()->setDelegate(std::dynamic_pointer_cast<KVUDragDropViewController>(shared_from_this()));
}

// Every drag is offered a copy whatever the paths are; the view is only told the current settings
// problem, if there is one.
Tiberly::DragOperation KVUDragDropViewController::dragOperationForFiles(Tiberly::KVUDragDropView& view,
                                                                        const std::vector<std::string>&)
{
    // The drop is still taken, so that it can say why it makes nothing.
    view.setRefusalReason(Tiberly::archiveSettingsProblem());
    return Tiberly::DragOperation::copy;
}

void KVUDragDropViewController::didReceiveDroppedFiles(Tiberly::KVUDragDropView&,
                                                       const std::vector<std::string>& paths)
{
    // An empty drop is ignored, which keeps createArchive's precondition that paths is not empty.
    if (!paths.empty())
        createArchive(paths);
}

// With extension E: "/a/report.pdf" alone gives "report"+E; the folder "/a/Photos" alone keeps
// "Photos"+E; several paths with folder "/a" give "a"+E; several paths with no folder, or a folder
// of "/", give the localized default name.
std::string KVUDragDropViewController::archiveFileName(const std::vector<std::string>& paths,
                                                       const std::optional<std::string>& folder, int64_t preset)
{
    std::string baseName;
    if (paths.size() == 1) {
        baseName = Foundation::lastPathComponent(paths.front());
        bool isDirectory = false;
        // Only an existing directory keeps its extension; a missing path is treated like a file.
        if (!(Foundation::FileManager::fileExists(paths.front(), &isDirectory) && isDirectory))
            baseName = Foundation::deletingPathExtension(baseName);
    } else if (folder) {
        baseName = Foundation::lastPathComponent(*folder);
    }
    // The root folder's name is "/", which is no file name.
    if (baseName.empty() || baseName == "/")
        baseName = localizedString("ARCHIVE_DEFAULT_FILE_NAME");
    return baseName + ZODArchiverPreference::presetFileExtension(preset);
}

void KVUDragDropViewController::createArchive(const std::vector<std::string>& paths)
{
    Dispatch::assertMainThread("KVUDragDropViewController::createArchive");
    // The settings would quietly drop the encryption the user asked for.
    if (auto problem = Tiberly::archiveSettingsProblem()) {
        showFailure("ALERT_MESSAGE_ARCHIVING_FAILED", *problem);
        return;
    }
    // A copy: later changes to the settings leave this job alone.
    auto preference = ZODArchiverPreference::current().copy();
    // Used both to name a multi-item archive and as the save panel's start directory.
    auto folder = Vantel::FileUtils::savePanelFolder(paths);
    const std::string fileName = archiveFileName(paths, folder, preference.preset());

    auto temp = Vantel::temp(std::nullopt);
    if (temp.isFailure()) {
        showFailure("ALERT_MESSAGE_ARCHIVING_FAILED", temp.error()->localizedDescription());
        return;
    }
    // A fresh UUID folder per job, so two compressions that share a file name never write to the
    // same temp path.
    const auto jobFolder = temp.value().appendingPathComponent(Foundation::uuidString(), true);
    if (auto error = Foundation::FileManager::createDirectory(jobFolder.path(), true)) {
        showFailure("ALERT_MESSAGE_ARCHIVING_FAILED", error->localizedDescription());
        return;
    }
    Job job{fileName, std::move(folder), jobFolder.appendingPathComponent(fileName).path(), preference, paths};

    // Held weakly, so a running compression does not keep a closed controller alive; the
    // completion only unregisters the task when the controller is gone.
    std::weak_ptr<KVUDragDropViewController> weakSelf =
        std::static_pointer_cast<KVUDragDropViewController>(shared_from_this());
    auto task = Vantel::compress(
        paths, job.archivePath, preference, nullptr,
        [weakSelf, job](Vantel::OperationResult result, ZODArchiverTaskPtr task) {
            std::optional<ZODArchiverError> error;
            if (result.isFailure())
                error = result.error();
            if (auto self = weakSelf.lock()) {
                self->compressionEnded(job, error, task);
                return;
            }
            // Nobody is left to show the result; the registry must not keep a finished task.
            TaskManager::shared()->remove(task);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    // Registered, and listed in tasks_, before resume, so the completion's removal always finds
    // the task.
    TaskManager::shared()->add(task, false);
    tasks_.push_back(task);
    // A compression started after the stop keeps the window.
    closeWhenTasksEnd_ = false;
    task->resume();
    // The window stays closable only while no compression runs; compressionEnded restores it when
    // tasks_ empties.
    setWindowClosable(false);
}

void KVUDragDropViewController::answerRefusedClose()
{
    Dispatch::assertMainThread("KVUDragDropViewController::answerRefusedClose");
    // With nothing running there is nothing to stop, so no question is shown.
    if (tasks_.empty())
        return;
    std::weak_ptr<KVUDragDropViewController> weakSelf =
        std::static_pointer_cast<KVUDragDropViewController>(shared_from_this());
    ::answerRefusedClose(*this, [weakSelf] {
        auto self = weakSelf.lock();
        // Checked again, because the tasks may all have ended while the question was open.
        if (!self || self->tasks_.empty())
            return;
        self->closeWhenTasksEnd_ = true;
        // Each cancelled compression ends through its completion, which
        // removes its partial archive and unregisters it.
        for (const auto& task : std::vector(self->tasks_))
            task->cancel();
    });
}

void KVUDragDropViewController::compressionEnded(const Job& job, const std::optional<ZODArchiverError>& error,
                                                 const ZODArchiverTaskPtr& task)
{
    Dispatch::assertMainThread("KVUDragDropViewController::compressionEnded");
    // Unregistered whatever happens next: a task left in the registry would
    // keep the task window open and the quit question asking for ever.
    TaskManager::shared()->remove(task);
    // Removes the task from this controller's list as well as from the shared registry.
    std::erase(tasks_, task);
    const bool cancelled = error && error->code() == ZODArchiverError::Code::cancelled;
    // An archive to save or a failure to show keeps the window open.
    if (!cancelled)
        closeWhenTasksEnd_ = false;
    // Without a window there is nowhere to show results, but both lists are already up to date.
    if (!window())
        return;
    if (tasks_.empty()) {
        setWindowClosable(true);
        // exchange reads the flag and clears it, so the window closes only once. For example, with
        // two tasks stopped, the first cancellation leaves one task and nothing happens; the
        // second empties the list and closes the window. Any completion that is not a cancellation
        // has already cleared the flag, so its result stays shown.
        if (std::exchange(closeWhenTasksEnd_, false))
            closeWindowLater(weak_from_this());
    }

    if (error) {
        // A cancellation ends silently; any other error becomes an alert.
        if (!cancelled)
            showFailure("ALERT_MESSAGE_ARCHIVING_FAILED", error->localizedDescription());
        return;
    }
    auto panel = AppKit::SavePanel::savePanel();
    panel->setNameFieldStringValue(job.fileName);
    if (job.folder)
        panel->setDirectoryURL(*job.folder);
    auto self = std::static_pointer_cast<KVUDragDropViewController>(shared_from_this());
    // The controller is held strongly until the panel answers, and save runs only with the
    // destination the panel returns.
    Tiberly::saveFile(panel, this, nullptr, [self, job](std::string destination) { self->save(job, destination); });
}

void KVUDragDropViewController::save(const Job& job, const std::string& destination)
{
    Dispatch::assertMainThread("KVUDragDropViewController::save");
    Foundation::ErrorPtr error;
    if (Foundation::FileManager::fileExists(destination)) {
        // The archive goes next to the file it replaces first, so that a
        // failed move never costs the user the existing file; a rename then
        // swaps it in at once.
        const std::string staged = Foundation::appendingPathComponent(
            Foundation::deletingLastPathComponent(destination), "." + Foundation::uuidString() + "-" + job.fileName);
        error = Foundation::FileManager::moveItem(job.archivePath, staged);
        // rename replaces the existing file in one step. If it fails, the error comes from errno
        // and the staged archive is moved back to its job path, so the archive is not left behind
        // under a hidden name.
        if (!error && std::rename(staged.c_str(), destination.c_str()) != 0) {
            error = Foundation::posixError(errno, destination);
            Foundation::FileManager::moveItem(staged, job.archivePath);
        }
    } else {
        error = Foundation::FileManager::moveItem(job.archivePath, destination);
    }
    if (error) {
        showFailure("ALERT_MESSAGE_FAILURE_TO_WRITE_FILES", error->localizedDescription());
        return;
    }
    auto self = std::static_pointer_cast<KVUDragDropViewController>(shared_from_this());
    // Deletion is offered only after any reveal has finished, or at once when the archive is not
    // revealed.
    auto deleteOriginals = [self, job, destination] {
        if (job.preference.deleteOriginal())
            self->confirmDeletingOriginals(job, destination);
    };
    if (job.preference.revealInFinder())
        Tiberly::revealSavedArchive(*this, destination, deleteOriginals);
    else
        deleteOriginals();
}

void KVUDragDropViewController::confirmDeletingOriginals(const Job& job, const std::string& savedArchive)
{
    // Critical alert where OK is the first button, so only AlertFirstButtonReturn deletes
    // anything.
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = localizedString("ALERT_MESSAGE_CONFIRM_DELETE_ORIGINAL_FILES");
    alert->addButton(localizedString("COMMON_OK"));
    alert->addButton(localizedString("COMMON_CANCEL"));
    // The paths are copied out so the sheet's handler does not depend on job outliving it.
    const auto paths = job.paths;
    Tiberly::showModalSheet(*this, alert, [paths, savedArchive](AppKit::ModalResponse response) {
        if (response != AppKit::AlertFirstButtonReturn)
            return;
        // One source that cannot go does not keep the others; one that the
        // archive was saved over or into stays with it.
        for (const auto& path : paths)
            if (!Vantel::FileUtils::removalWouldTake(path, savedArchive))
                Foundation::FileManager::removeItem(path);
    });
}

// A critical sheet on this controller with a single OK button; the response is ignored.
void KVUDragDropViewController::showFailure(const char* messageKey, const std::string& description)
{
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = localizedString(messageKey);
    alert->informativeText = description;
    alert->addButton(localizedString("COMMON_OK"));
    Tiberly::showModalSheet(*this, alert, [](AppKit::ModalResponse) {});
}

// No-op while no window shows the view; otherwise only the closable bit is toggled and every other
// style bit is kept.
void KVUDragDropViewController::setWindowClosable(bool closable)
{
    auto shown = window();
    if (!shown)
        return;
    const unsigned mask = shown->styleMask();
    shown->setStyleMask(closable ? (mask | AppKit::StyleMask::closable) : (mask & ~AppKit::StyleMask::closable));
}
