/*
 * Drives one archiving request from the settings form to its end. ok() checks the settings and
 * locks the form, and startArchiving compresses the loaded copies into a new temporary folder.
 * archivingFinished opens a save panel, and saveArchive moves the archive to the chosen place; an
 * optional reveal and an optional delete confirmation follow. Each step is reached from the
 * previous one's callback on the main thread, and every route ends in finishRequest on the job's
 * context. The engine callback holds a weak pointer; panel and sheet callbacks hold strong ones.
 */
#include "Tollbeck/ActionViewController.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Panels.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/Foundation/Uuid.h"
#include "Tiberly/Panels.h"
#include "Tiberly/RevealArchive.h"
#include "Tiberly/SheetPresentation.h"
#include "Vantel/FileUtils.h"
#include "Vantel/URLFolders.h"

#include <QHBoxLayout>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace Tollbeck {

using Foundation::localizedString;

namespace {

constexpr int minimumButtonWidth = 80;

} // namespace

ActionViewController::ActionViewController() : ActionFrame("public.item") {}

// Made on first use and kept, so loadView and ok() always work on the same settings controller.
std::shared_ptr<Tiberly::ArchiveSettingViewController> ActionViewController::settingsVC()
{
    if (!settingsVC_)
        settingsVC_ = std::make_shared<Tiberly::ArchiveSettingViewController>();
    return settingsVC_;
}

std::shared_ptr<AppKit::Button> ActionViewController::okButton()
{
    if (!okButton_) {
        // Weak capture: the button is held by this controller, so a strong capture would form a
        // reference cycle and the controller would never be freed.
        std::weak_ptr<ActionViewController> weak = std::static_pointer_cast<ActionViewController>(shared_from_this());
        okButton_ = AppKit::Button::buttonWithTitle(localizedString("COMMON_OK"), [weak] {
            if (auto self = weak.lock())
                self->ok();
        });
    }
    return okButton_;
}

std::shared_ptr<AppKit::Button> ActionViewController::cancelButton()
{
    if (!cancelButton_) {
        std::weak_ptr<ActionViewController> weak = std::static_pointer_cast<ActionViewController>(shared_from_this());
        cancelButton_ = AppKit::Button::buttonWithTitle(localizedString("COMMON_CANCEL"), [weak] {
            if (auto self = weak.lock())
                self->cancel();
        });
    }
    return cancelButton_;
}

void ActionViewController::loadView()
{
    auto root = AppKit::View::make();
    root->setMinimumSize(contentSize);
    addChildViewController(settingsVC());
    root->addSubview(settingsVC()->view(), AppKit::Placement::top());
    // The progress area and the buttons share the bottom; one shows at a time.
    root->addSubview(progressVC()->view(), AppKit::Placement::bottom());
    auto buttons = AppKit::View::make();
    auto* row = new QHBoxLayout(buttons->widget());
    using Constants = Tiberly::ProgressViewController::Constants;
    // The right and bottom margins come from the progress view's constants, so the buttons sit
    // where the progress area appears in their place.
    row->setContentsMargins(0, 0, Constants::horizontalMargin, Constants::verticalMargin);
    row->setSpacing(buttonSpacing);
    row->addStretch();
    // The stretch pushes both buttons right, with Cancel first and OK last.
    for (const auto& button : {cancelButton(), okButton()}) {
        button->widget()->setMinimumWidth(minimumButtonWidth);
        row->addWidget(button->widget());
    }
    // Return presses OK and Escape presses Cancel.
    okButton()->setKeyEquivalent("\r");
    cancelButton()->setKeyEquivalent("\x1b");
    root->addSubview(buttons, AppKit::Placement::bottom());
    // Hidden until ok() swaps it in for the buttons.
    progressVC()->view()->setHidden(true);
    setView(root);
}

void ActionViewController::ok()
{
    Dispatch::assertMainThread("Tollbeck::ok");
    // Said before anything is copied: the settings would quietly drop the
    // encryption the user asked for. The form stays open to be corrected.
    if (auto problem = Tiberly::archiveSettingsProblem()) {
        auto alert = AppKit::Alert::make();
        alert->alertStyle = AppKit::AlertStyle::critical;
        alert->messageText = localizedString("ALERT_MESSAGE_ARCHIVING_FAILED");
        alert->informativeText = *problem;
        alert->addButton(localizedString("COMMON_OK"));
        Tiberly::showModalSheet(*this, alert, [](AppKit::ModalResponse) {});
        return;
    }
    // Hiding the buttons keeps OK from starting a second job, and the form is locked while this
    // one runs.
    cancelButton()->setHidden(true);
    okButton()->setHidden(true);
    progressVC()->view()->setHidden(false);
    settingsVC()->setEditable(false);
    gatherAttachments();
}

void ActionViewController::cancel()
{
    if (auto context = extensionContext())
        finishRequest(context);
}

// With exactly one item, the name is its file name, with the extension dropped unless the path is
// an existing folder: notes.txt gives notes, and a folder named my.app stays my.app. With zero or
// several items, or when the name comes out empty, the localized default name is used.
std::string ActionViewController::baseName(const std::vector<std::string>& itemPaths)
{
    std::string name;
    if (itemPaths.size() == 1) {
        bool isDirectory = false;
        const bool exists = Foundation::FileManager::fileExists(itemPaths.front(), &isDirectory);
        name = Foundation::lastPathComponent(itemPaths.front());
        if (!(exists && isDirectory))
            name = Foundation::deletingPathExtension(name);
    }
    return name.empty() ? localizedString("ARCHIVE_DEFAULT_FILE_NAME") : name;
}

void ActionViewController::startArchiving(const Extension::ExtensionContextPtr& context)
{
    Dispatch::assertMainThread("Tollbeck::startArchiving");
    // The items compressed are the loaded copies; the originals are kept apart, to pick the save
    // folder and for a later deletion.
    std::vector<std::string> items;
    for (const auto& copy : urlsToLoad())
        items.push_back(copy.path());
    std::vector<std::string> originals;
    for (const auto& original : originalURLs())
        originals.push_back(original.path());
    // Taken once, now: later changes to the settings leave this job alone.
    const auto preference = ZODArchiverPreference::current().copy();
    // The base name plus the extension that the copied preference's preset calls for.
    const std::string archiveName = baseName(items) + ZODArchiverPreference::presetFileExtension(preference.preset());
    auto folder = Vantel::FileUtils::savePanelFolder(originals);

    auto temp = Vantel::temp(std::nullopt);
    if (temp.isFailure()) {
        showFailure("ALERT_MESSAGE_ARCHIVING_FAILED", temp.error()->localizedDescription(), context);
        return;
    }
    // Each job gets a new UUID-named folder, so two runs never write the same temporary archive
    // path.
    const auto jobFolder = temp.value().appendingPathComponent(Foundation::uuidString(), true);
    if (auto error = Foundation::FileManager::createDirectory(jobFolder.path(), true)) {
        showFailure("ALERT_MESSAGE_ARCHIVING_FAILED", error->localizedDescription(), context);
        return;
    }
    Job job{archiveName, std::move(folder), context, jobFolder.appendingPathComponent(archiveName).path(), preference,
            originals};
    std::weak_ptr<ActionViewController> weak = std::static_pointer_cast<ActionViewController>(shared_from_this());
    // Work runs on a global queue and the completion on the main queue, which is what
    // archivingFinished asserts. The Job is captured by value, so it outlives this call.
    auto task = Vantel::compress(
        items, job.archivePath, preference, nullptr,
        [weak, job](Vantel::OperationResult result, ZODArchiverTaskPtr) {
            if (auto self = weak.lock())
                self->archivingFinished(job, result);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    runTask(task);
}

void ActionViewController::archivingFinished(const Job& job, const Vantel::OperationResult& result)
{
    Dispatch::assertMainThread("Tollbeck::archivingFinished");
    if (!taskDidEnd(job.context))
        return;
    if (result.isFailure()) {
        // A cancelled engine job ends the request without an alert; any other failure is shown
        // first.
        if (result.error().code() == ZODArchiverError::Code::cancelled)
            finishRequest(job.context);
        else
            showFailure("ALERT_MESSAGE_ARCHIVING_FAILED", result.error().localizedDescription(), job.context);
        return;
    }
    showSavePanel(job);
}

void ActionViewController::showSavePanel(const Job& job)
{
    auto panel = AppKit::SavePanel::savePanel();
    // The panel opens on the archive's name and, when the originals gave one, their folder;
    // cancelling it ends the request.
    panel->setNameFieldStringValue(job.archiveName);
    if (job.folder)
        panel->setDirectoryURL(*job.folder);
    // A strong pointer: the panel's callbacks must still reach this controller after this call
    // returns.
    auto self = std::static_pointer_cast<ActionViewController>(shared_from_this());
    Tiberly::saveFile(
        panel, this, [self, job] { self->finishRequest(job.context); },
        [self, job](std::string destination) { self->saveArchive(job, destination); });
}

void ActionViewController::saveArchive(const Job& job, const std::string& destination)
{
    Dispatch::assertMainThread("Tollbeck::saveArchive");
    Foundation::ErrorPtr error;
    bool isDirectory = false;
    if (Foundation::FileManager::fileExists(destination, &isDirectory)) {
        // The archive goes next to what it replaces first, and a rename swaps
        // it in: a move that fails never costs the user the existing file.
        const std::string staged = Foundation::appendingPathComponent(
            Foundation::deletingLastPathComponent(destination), "." + Foundation::uuidString() + "-" + job.archiveName);
        error = Foundation::FileManager::moveItem(job.archivePath, staged);
        // A folder at the destination is removed first, since a rename cannot put a file over a
        // directory.
        if (!error && isDirectory)
            error = Foundation::FileManager::removeItem(destination);
        // On POSIX, rename replaces an existing file at the destination in one step.
        if (!error && std::rename(staged.c_str(), destination.c_str()) != 0)
            error = Foundation::posixError(errno, destination);
        // After any failed step, the staged file, if present, goes back to the job's archive path,
        // so no hidden dot-file is left beside the destination.
        if (error && Foundation::FileManager::fileExists(staged))
            Foundation::FileManager::moveItem(staged, job.archivePath);
    } else {
        error = Foundation::FileManager::moveItem(job.archivePath, destination);
    }
    if (error) {
        showFailure("ALERT_MESSAGE_FAILURE_TO_WRITE_FILES", error->localizedDescription(), job.context);
        return;
    }
    auto self = std::static_pointer_cast<ActionViewController>(shared_from_this());
    // The step after the save: the delete confirmation when the preference asks for it, otherwise
    // the end of the request.
    auto next = [self, job, destination] {
        if (job.preference.deleteOriginal())
            self->confirmDeletingOriginals(job, destination);
        else
            self->finishRequest(job.context);
    };
    // The reveal comes first, and `next` runs only once it is done, so the delete confirmation
    // never overlaps the reveal's alert.
    if (job.preference.revealInFinder())
        Tiberly::revealSavedArchive(*this, destination, next);
    else
        next();
}

void ActionViewController::confirmDeletingOriginals(const Job& job, const std::string& savedArchive)
{
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = localizedString("ALERT_MESSAGE_CONFIRM_DELETE_ORIGINAL_FILES");
    alert->addButton(localizedString("COMMON_OK"));
    alert->addButton(localizedString("COMMON_CANCEL"));
    auto self = std::static_pointer_cast<ActionViewController>(shared_from_this());
    Tiberly::showModalSheet(*this, alert, [self, job, savedArchive](AppKit::ModalResponse response) {
        // Only the first button, OK, deletes; both answers end the request.
        if (response == AppKit::AlertFirstButtonReturn) {
            for (const auto& original : job.originals) {
                // The archive may have been saved over or inside an original.
                if (!Vantel::FileUtils::removalWouldTake(original, savedArchive))
                    Foundation::FileManager::removeItem(original);
            }
        }
        self->finishRequest(job.context);
    });
}

// Every failure alert ends the request once it is dismissed, whatever was pressed.
void ActionViewController::showFailure(const char* messageKey, const std::string& description,
                                       const Extension::ExtensionContextPtr& context)
{
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = localizedString(messageKey);
    alert->informativeText = description;
    alert->addButton(localizedString("COMMON_OK"));
    auto self = std::static_pointer_cast<ActionViewController>(shared_from_this());
    Tiberly::showModalSheet(*this, alert, [self, context](AppKit::ModalResponse) { self->finishRequest(context); });
}

} // namespace Tollbeck
