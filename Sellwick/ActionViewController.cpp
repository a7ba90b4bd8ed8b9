/*
 * Runs an extract action over its archives one at a time: the shared copies are grouped into
 * volume sets, each set is analysed, and its top-level entries are extracted into a folder the
 * user picks for the first set and reused for the rest. Control passes through callbacks,
 * analyzeArchive, analysisFinished, chooseDestination or startExtraction, extractionFinished, then
 * continueWithNextArchive, which pops the next set from pendingArchives_ or finishes the request.
 * The engine's questions arrive on its work thread and are answered on the main thread through
 * shared cells and a semaphore. destination_, separateFolders_ and ownFolder_ carry state between
 * archives.
 */
#include "Sellwick/ActionViewController.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Panels.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/Foundation/StringEncoding.h"
#include "Tiberly/EncodingSelectionController.h"
#include "Tiberly/Panels.h"
#include "Tiberly/SheetPresentation.h"
#include "Vantel/ArchiveSets.h"
#include "Vantel/FileUtils.h"
#include "Vantel/SharedSettings.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Sellwick {

using Foundation::localizedString;

ActionViewController::ActionViewController() : ActionFrame("public.data") {}

// Needs the controller to be owned by a shared_ptr, as shared_from_this does; callbacks holding
// this weak pointer do nothing once the controller is gone.
std::weak_ptr<ActionViewController> ActionViewController::weakSelf()
{
    return std::static_pointer_cast<ActionViewController>(shared_from_this());
}

void ActionViewController::loadView()
{
    auto root = AppKit::View::make();
    // The root keeps the progress view's fixed size, and the progress controller is a child
    // filling it.
    root->setFixedSize(Tiberly::ProgressViewController::Constants::fixedSize);
    addChildViewController(progressVC());
    root->addSubview(progressVC()->view(), AppKit::Placement::fill());
    setView(root);
}

void ActionViewController::viewDidAppear()
{
    ActionFrame::viewDidAppear();
    // The view may appear more than once; the attachments are gathered only on the first.
    if (!firstAppearance_)
        return;
    firstAppearance_ = false;
    gatherAttachments();
}

void ActionViewController::startAnalysis(const Extension::ExtensionContextPtr& context)
{
    Dispatch::assertMainThread("Sellwick::startAnalysis");
    // Grouped by the names where the user chose them: a volume given alone
    // brings the rest of its set from that folder, read where it lies.
    std::map<std::string, std::string> copies;
    std::vector<std::string> originals;
    // The two lists are paired by index up to the shorter one, mapping each original path to its
    // copy.
    for (size_t i = 0; i < urlsToLoad().size() && i < originalURLs().size(); ++i) {
        originals.push_back(originalURLs()[i].path());
        copies.emplace(originals.back(), urlsToLoad()[i].path());
    }
    pendingArchives_.clear();
    for (const auto& set : Vantel::archiveSets(originals)) {
        std::vector<std::string> volumes;
        // A volume with no copy, one brought from the original folder, is read at its original
        // path; e.g. with one volume of a two-volume set copied, the other is read where it lies.
        for (const auto& path : Vantel::completedVolumeSet(set)) {
            const auto copy = copies.find(path);
            volumes.push_back(copy == copies.end() ? path : copy->second);
        }
        pendingArchives_.push_back(std::move(volumes));
    }
    // Decided once for the run, before any archive is popped, so the last archive of several still
    // gets its own folder.
    separateFolders_ = pendingArchives_.size() > 1;
    // With nothing copied the engine still gets its (empty) list and answers.
    if (pendingArchives_.empty())
        pendingArchives_.emplace_back();
    continueWithNextArchive(context);
}

void ActionViewController::continueWithNextArchive(const Extension::ExtensionContextPtr& context)
{
    // A failure alert closed with the window of a dismissed run.
    if (requestFinished())
        return;
    if (pendingArchives_.empty()) {
        finishRequest(context);
        return;
    }
    // Moved out before pop_front, which would otherwise destroy the paths.
    auto paths = std::move(pendingArchives_.front());
    pendingArchives_.pop_front();
    analyzeArchive(paths, context);
}

void ActionViewController::analyzeArchive(const std::vector<std::string>& paths,
                                          const Extension::ExtensionContextPtr& context)
{
    // Only the first volume is checked for zip, for the encoding sheet's hint.
    analysingZip_ = !paths.empty() && Vantel::FileUtils::isZipArchive(paths.front());
    // The cells outlive this call: the question callbacks fill them on the work thread and the
    // completion hands them to analysisFinished, so extraction reuses the same passphrase and
    // encoding without asking again.
    auto passphrase = std::make_shared<std::optional<std::string>>();
    auto encoding = std::make_shared<std::optional<uint64_t>>();
    auto weak = weakSelf();
    // The passphrase callback flags a wrong answer whenever the cell already holds one: the first
    // call passes false, later calls true; a cancelled prompt empties the cell, so the next prompt
    // is a plain one again.
    auto task = Vantel::analyze(
        paths,
        [weak, passphrase] {
            // Asked again after an answer: that answer was wrong.
            *passphrase = weak.expired() ? std::nullopt : askPassword(weak, passphrase->has_value());
            return *passphrase;
        },
        [weak, encoding](const std::vector<std::string>& names) { return resolveEncoding(weak, names, encoding); },
        [weak, paths, passphrase, encoding, context](Vantel::AnalysisResult result, ZODArchiverTaskPtr) {
            Dispatch::assertMainThread("Sellwick analysis completion");
            // A controller already gone drops the result.
            if (auto self = weak.lock())
                self->analysisFinished(result, paths, passphrase, encoding, context);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    runTask(task);
}

uint64_t ActionViewController::resolveEncoding(const std::weak_ptr<ActionViewController>& weak,
                                               const std::vector<std::string>& names, const EncodingCell& cell)
{
    // A fallback other than UTF-8 is taken without asking and stored in the cell, so extraction
    // decodes names the same way.
    const uint64_t fallback = Vantel::SharedSettings().fallbackEncodingDefaultUTF8();
    if (fallback != Foundation::Encoding::UTF8) {
        *cell = fallback;
        return fallback;
    }
    // Must run off the main thread: the wait below blocks until the main-queue block, and then the
    // sheet, signals.
    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    Dispatch::mainQueue()->async([weak, names, cell, semaphore] {
        auto self = weak.lock();
        if (!self) {
            semaphore->signal();
            return;
        }
        self->showEncodingSelection(names, cell, semaphore);
    });
    semaphore->wait();
    // With the sheet cancelled or the controller gone the cell stays empty and UTF-8 is used.
    return cell->value_or(Foundation::Encoding::UTF8);
}

void ActionViewController::showEncodingSelection(std::vector<std::string> names, const EncodingCell& cell,
                                                 const std::shared_ptr<Dispatch::Semaphore>& semaphore)
{
    auto selection = std::make_shared<Tiberly::EncodingSelectionController>("EncodingSelection");
    selection->setSampleNames(std::move(names));
    selection->setSampleFromZip(analysingZip_);
    // Held here so the selection controller lives while its sheet is up; released in the
    // completion.
    retainedWindowController_ = selection;
    auto weak = weakSelf();
    Tiberly::showModalSheet(*this, selection->window(),
                            [weak, selection, cell, semaphore](AppKit::ModalResponse response) {
                                if (auto self = weak.lock())
                                    self->retainedWindowController_.reset();
                                // Only OK with a chosen encoding fills the cell; the semaphore is
                                // signalled in every case of the completion, releasing the work
                                // thread.
                                if (response == AppKit::ModalResponseOK)
                                    if (auto chosen = selection->selectedEncoding())
                                        *cell = *chosen;
                                semaphore->signal();
                            });
}

std::optional<std::string> ActionViewController::askPassword(const std::weak_ptr<ActionViewController>& weak,
                                                            bool afterWrongPassphrase)
{
    auto cell = std::make_shared<std::optional<std::string>>();
    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    // The sync block only puts the prompt up; the answer comes later in the callback, so the wait
    // is on the semaphore, not on the block.
    Dispatch::mainQueue()->sync([weak, afterWrongPassphrase, cell, semaphore] {
        auto self = weak.lock();
        if (!self) {
            semaphore->signal();
            return;
        }
        Tiberly::showTextInput(*self,
                               localizedString(afterWrongPassphrase ? "ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"
                                                                    : "ALERT_MESSAGE_ENTER_PASSPHRASE_HINT"),
                               localizedString("ARCHIVE_PASSPHRASE_ITEM"), localizedString("COMMON_OK"),
                               localizedString("COMMON_CANCEL"), true,
                               [cell, semaphore](std::optional<std::string> text) {
                                   *cell = std::move(text);
                                   semaphore->signal();
                               });
    });
    semaphore->wait();
    // An empty result means cancelled or controller gone.
    return *cell;
}

void ActionViewController::analysisFinished(const Vantel::AnalysisResult& result,
                                            const std::vector<std::string>& paths, const PassphraseCell& passphrase,
                                            const EncodingCell& encoding, const Extension::ExtensionContextPtr& context)
{
    // When taskDidEnd reports false the result is ignored.
    if (!taskDidEnd(context))
        return;
    if (result.isFailure()) {
        // A cancellation ends the whole run silently; any other failure shows an alert, after
        // which the next archive is still tried.
        if (result.error().code() == ZODArchiverError::Code::cancelled)
            finishRequest(context);
        else
            showFailure(result.error().localizedDescription(), context);
        return;
    }
    const auto& root = result.value();
    std::vector<std::string> names;
    // The top-level folders come first, then files: the entries the extraction takes.
    for (const auto& directory : root->directories())
        names.push_back(directory->name());
    for (const auto& file : root->files())
        names.push_back(file->name());
    const uint64_t chosenEncoding = encoding->value_or(Foundation::Encoding::UTF8);
    // Only the first archive asks for a folder; later ones reuse destination_.
    if (destination_)
        startExtraction({*destination_}, paths, root, names, *passphrase, chosenEncoding, context);
    else
        chooseDestination(paths, root, names, *passphrase, chosenEncoding, context);
}

void ActionViewController::chooseDestination(const std::vector<std::string>& paths,
                                             const ZODArchiveDirectoryPtr& directory,
                                             const std::vector<std::string>& names,
                                             const std::optional<std::string>& passphrase, uint64_t encoding,
                                             const Extension::ExtensionContextPtr& context)
{
    Dispatch::assertMainThread("Sellwick::chooseDestination");
    auto panel = AppKit::OpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    panel->setAllowsMultipleSelection(false);
    panel->setTitle(localizedString("EXTRACT_PANEL_TITLE"));
    std::vector<std::string> originals;
    for (const auto& original : originalURLs())
        originals.push_back(original.path());
    // The panel opens in the originals' folder when getFolderPath yields one.
    if (auto folder = Vantel::FileUtils::getFolderPath(originals))
        panel->setDirectoryURL(*folder);
    auto weak = weakSelf();
    Tiberly::openItems(
        panel, this,
        [weak, context] {
            if (auto self = weak.lock())
                self->finishRequest(context);
        },
        [weak, paths, directory, names, passphrase, encoding, context](std::vector<std::string> urls) {
            if (auto self = weak.lock())
                self->startExtraction(urls, paths, directory, names, passphrase, encoding, context);
        });
}

void ActionViewController::startExtraction(const std::vector<std::string>& urls, const std::vector<std::string>& paths,
                                           const ZODArchiveDirectoryPtr& directory,
                                           const std::vector<std::string>& names,
                                           const std::optional<std::string>& passphrase, uint64_t encoding,
                                           const Extension::ExtensionContextPtr& context)
{
    // The panel allows one folder, so the first URL is the choice; it is kept for the archives
    // that follow.
    destination_ = urls.front();
    std::string destination = *destination_;
    ZODArchiveDirectoryPtr extracted = directory;
    std::vector<std::string> items = names;
    // Cleared so a failure of this archive never removes the previous archive's folder.
    ownFolder_.reset();
    if (separateFolders_) {
        // An archive that keeps all it holds in one folder brings its own:
        // that folder is made here and gets what is inside it.
        std::string name = Vantel::archiveSetName(paths);
        // E.g. an archive holding only Photos with a.jpg and b.jpg in it makes a Photos folder in
        // the destination and extracts a.jpg and b.jpg into that.
        if (directory->files().empty() && directory->directories().size() == 1) {
            extracted = directory->directories().front();
            name = extracted->name();
            items.clear();
            for (const auto& child : extracted->directories())
                items.push_back(child->name());
            for (const auto& child : extracted->files())
                items.push_back(child->name());
        }
        // A folder that cannot be made shows an alert and, once it is closed, moves on to the next
        // archive.
        auto folder = makeOwnFolder(destination, name);
        if (!folder) {
            showFailure(Foundation::format(localizedString("ALERT_MESSAGE_CANNOT_CREATE_FOLDER"), {destination}), context);
            return;
        }
        destination = *folder;
        ownFolder_ = destination;
        // An empty folder is all there was to extract.
        if (items.empty()) {
            continueWithNextArchive(context);
            return;
        }
    }
    auto weak = weakSelf();
    // A strong reference, unlike the analysis completion's weak one, keeps the controller alive
    // until the extraction reports back.
    auto self = std::static_pointer_cast<ActionViewController>(shared_from_this());
    auto task = Vantel::decompress(
        paths, destination, extracted, items, extracted->size(), extracted->itemCount(), passphrase, encoding,
        nullptr,
        // The engine asks again only when the passphrase it had was wrong.
        [weak, offered = std::make_shared<bool>(passphrase.has_value())] {
            // offered starts true when analysis already used a passphrase, so the first prompt
            // here already says it was wrong.
            auto answer = weak.expired() ? std::nullopt : askPassword(weak, *offered);
            *offered = answer.has_value();
            return answer;
        },
        [weak](const std::string& fileName) {
            // With the controller gone the conflict cancels the extraction.
            return weak.expired() ? ArchiverConflictResolving::cancel : askConflictResolution(weak, fileName);
        },
        [self, context](Vantel::OperationResult result, ZODArchiverTaskPtr) {
            Dispatch::assertMainThread("Sellwick extraction completion");
            self->extractionFinished(result, context);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    runTask(task);
}

ArchiverConflictResolving ActionViewController::askConflictResolution(const std::weak_ptr<ActionViewController>& weak,
                                                                      const std::string& fileName)
{
    // Starts at cancel, the answer when the controller is gone.
    auto cell = std::make_shared<ArchiverConflictResolving>(ArchiverConflictResolving::cancel);
    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    Dispatch::mainQueue()->sync([weak, fileName, cell, semaphore] {
        auto self = weak.lock();
        if (!self) {
            semaphore->signal();
            return;
        }
        self->showConflictAlert(fileName, cell, semaphore);
    });
    semaphore->wait();
    return *cell;
}

void ActionViewController::showConflictAlert(const std::string& fileName,
                                             const std::shared_ptr<ArchiverConflictResolving>& cell,
                                             const std::shared_ptr<Dispatch::Semaphore>& semaphore)
{
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = Foundation::format(localizedString("UNARCHIVING_ALERT_FILE_CONFLICT_EXITS"), {fileName});
    for (const char* key : {"UNARCHIVING_ALERT_FILE_CONFLICT_METHOD_SKIP", "UNARCHIVING_ALERT_FILE_CONFLICT_METHOD_SKIP_ALL",
                            "UNARCHIVING_ALERT_FILE_CONFLICT_METHOD_REPLACE",
                            "UNARCHIVING_ALERT_FILE_CONFLICT_METHOD_REPLACE_ALL", "COMMON_CANCEL"})
        alert->addButton(localizedString(key));
    Tiberly::showModalSheet(*this, alert, [cell, semaphore](AppKit::ModalResponse response) {
        // Responses count from AlertFirstButtonReturn in the order the buttons were added above: 0
        // skip, 1 skip all, 2 replace, 3 replace all; anything else, including the cancel button
        // at 4, cancels. Reordering the keys needs the cases reordered too.
        switch (response - AppKit::AlertFirstButtonReturn) {
        case 0:
            *cell = ArchiverConflictResolving::skip;
            break;
        case 1:
            *cell = ArchiverConflictResolving::skipAll;
            break;
        case 2:
            *cell = ArchiverConflictResolving::replace;
            break;
        case 3:
            *cell = ArchiverConflictResolving::replaceAll;
            break;
        default:
            *cell = ArchiverConflictResolving::cancel;
        }
        semaphore->signal();
    });
}

std::optional<std::string> ActionViewController::makeOwnFolder(const std::string& parent, const std::string& name)
{
    // An empty archive name becomes Archive.
    const std::string base = parent + "/" + (name.empty() ? std::string("Archive") : name);
    // A folder already there belongs to the user: the next free name is taken.
    for (int n = 1; n < 10000; ++n) {
        // E.g. with /x/Photos taken, /x/Photos 2 is tried next, and so on up to Photos 9999; after
        // that none is made.
        const std::string candidate = n == 1 ? base : base + " " + std::to_string(n);
        // The 0777 mode is narrowed by the process umask.
        if (::mkdir(candidate.c_str(), 0777) == 0)
            return candidate;
        // Any error other than the name existing ends the search at once.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void ActionViewController::extractionFinished(const Vantel::OperationResult& result,
                                              const Extension::ExtensionContextPtr& context)
{
    if (!taskDidEnd(context))
        return;
    // A folder made for an archive that left nothing in it goes again.
    if (ownFolder_ && !result.isSuccess())
        ::rmdir(ownFolder_->c_str());
    // Success moves to the next archive; a cancellation ends the run; other failures alert, then
    // continue.
    if (result.isSuccess())
        continueWithNextArchive(context);
    else if (result.error().code() == ZODArchiverError::Code::cancelled)
        finishRequest(context);
    else
        showFailure(result.error().localizedDescription(), context);
}

void ActionViewController::showFailure(const std::string& description, const Extension::ExtensionContextPtr& context)
{
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = localizedString("ALERT_MESSAGE_ANAYLYZING_FAILED");
    alert->informativeText = description;
    alert->addButton(localizedString("COMMON_OK"));
    // Held strongly so the alert's completion still runs after the action's other references go;
    // continueWithNextArchive then returns at once if the request has already finished.
    auto self = std::static_pointer_cast<ActionViewController>(shared_from_this());
    Tiberly::showModalSheet(*this, alert,
                            [self, context](AppKit::ModalResponse) { self->continueWithNextArchive(context); });
}

} // namespace Sellwick
