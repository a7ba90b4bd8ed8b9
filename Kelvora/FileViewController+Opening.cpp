// Getting an archive into the browser: the open panel, the refusal while a
// task runs, the multi-volume gate, the analysis with its questions, and
// the completion that installs the archive or reports the failure.

#include "Kelvora/AppDelegate.h"
#include "Kelvora/DocumentTypes.h"
#include "Kelvora/FileViewController.h"
#include "Kelvora/MultiVolumeArchiveReorderViewController.h"
#include "Kelvora/SearchResultViewController.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Kelvora/ToolbarItemValidation.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Panels.h"
#include "Platform/AppKit/RecentDocuments.h"
#include "Platform/AppKit/Window.h"
#include "Tiberly/EncodingSelectionController.h"
#include "Tiberly/Panels.h"
#include "Tiberly/SheetPresentation.h"
#include "Vantel/ArchiveSets.h"
#include "Vantel/FileUtils.h"
#include "Vantel/SharedSettings.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>

namespace {

// "*.zip" as "*.[zZ][iI][pP]": names on disk come in any case.
std::string anyCasePattern(const std::string& extension)
{
    // Builds the glob one character at a time, and characters without case (digits, dots, dashes)
    // are kept as they are. For example, "7z" becomes "*.7[zZ]" and "tar.gz" becomes
    // "*.[tT][aA][rR].[gG][zZ]".
    std::string pattern = "*.";
    for (const char c : extension) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        pattern += lower == upper ? std::string(1, c) : std::string{'[', lower, upper, ']'};
    }
    return pattern;
}

// The archives the application opens first, as its document types declare
// them (with the numbered volumes of a set), then every file.
std::vector<AppKit::FileFilter> openPanelFilters()
{
    // Patterns keep first-seen order and are deduplicated, because extensions that differ only in
    // case give the same pattern: "zip" and "ZIP" both become "*.[zZ][iI][pP]".
    std::vector<std::string> patterns;
    for (const auto& extension : documentTypeExtensions())
        if (const auto pattern = anyCasePattern(extension);
            std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
            patterns.push_back(pattern);
    // The three-digit glob lets split-set volumes such as "name.001" or "name.017" through the
    // archive filter alongside the declared types.
    patterns.push_back("*.[0-9][0-9][0-9]");
    // Two filters come back: the archive filter with its pattern list, and an all-files filter
    // whose empty list imposes no pattern.
    return {{localizedString("OPEN_PANEL_FILTER_ARCHIVES"), patterns},
            {localizedString("OPEN_PANEL_FILTER_ALL_FILES"), {}}};
}

} // namespace

void FileViewController::openDocument()
{
    // Folders are excluded and several files may be picked, so all volumes of a set can be chosen
    // at once. The chosen paths go to loadArchive and are added to the recent documents.
    auto panel = AppKit::OpenPanel::openPanel();
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(true);
    panel->setFileFilters(openPanelFilters());
    // The callback holds only a weak reference, so if the browser is gone when the panel closes,
    // nothing is loaded.
    auto weak = weakSelf();
    Tiberly::openItems(panel, this, nullptr, [weak](std::vector<std::string> paths) {
        if (auto self = weak.lock())
            self->loadArchive(std::move(paths), true);
    });
}

void FileViewController::showAlert(const char* messageKey, std::optional<std::string> informativeText)
{
    // The completion ignores the response because the alert has a single OK button. Informative
    // text is set only when one is given, so nullopt leaves it unset.
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = localizedString(messageKey);
    if (informativeText)
        alert->informativeText = *informativeText;
    alert->addButton(localizedString("COMMON_OK"));
    Tiberly::showModalSheet(*this, alert, [](AppKit::ModalResponse) {});
}

void FileViewController::loadArchive(std::vector<std::string> paths, bool addToRecents)
{
    // Any running task blocks opening. The paths are dropped, not queued, so the user has to open
    // again after the task ends.
    Dispatch::assertMainThread("FileViewController::loadArchive");
    if (paths.empty())
        return;
    if (!tasks.empty()) {
        showAlert("ALERT_MESSAGE_TASK_RUNNING_TITLE", localizedString("ALERT_MESSAGE_TASK_RUNNING_DETAIL"));
        return;
    }
    // A file manager hands over only the volume clicked: its siblings join it.
    paths = Vantel::completedVolumeSet(paths);
    // Sorting happens after the siblings are added, so the whole set is ordered without regard to
    // case. For example, {"b.002", "A.001"} becomes {"A.001", "b.002"}. Stability keeps names that
    // differ only in case in their incoming order.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    // A single path skips all multi-volume handling and its settings.
    if (paths.size() == 1) {
        analyzeArchive(paths, addToRecents);
        return;
    }
    // Three routes: "do not ask for reorder" analyses the sorted order directly, a dismissed
    // notice goes straight to the reorder sheet, and otherwise the notice comes first.
    Vantel::SharedSettings settings;
    if (settings.doNotAskForReorder()) {
        analyzeArchive(paths, addToRecents);
        return;
    }
    if (settings.doNotDisplayedMultiVolumeAlert()) {
        presentReorderSheet(paths, addToRecents);
        return;
    }
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::informational;
    alert->messageText = localizedString("ARCHIVE_OPEN_MULTI_VOLUME_ARCHIVE_ALERT_TITLE");
    alert->informativeText = localizedString("ARCHIVE_OPEN_MULTI_VOLUME_ARCHIVE_ALERT_MESSAGE");
    alert->addButton(localizedString("COMMON_OK"));
    // This second button answers with AlertFirstButtonReturn + 1, which is the value checked
    // below.
    alert->addButton(localizedString("COMMON_DO_NOT_SHOW_THIS_AGAIN"));
    auto weak = weakSelf();
    // The sorted paths are captured by value, so they outlive this call until the sheet ends.
    Tiberly::showModalSheet(*this, alert, [weak, paths, addToRecents](AppKit::ModalResponse response) {
        auto self = weak.lock();
        if (!self)
            return;
        // Both buttons lead on to the reorder sheet. Only the second one also stores the
        // preference that skips this notice next time.
        if (response == AppKit::AlertFirstButtonReturn + 1)
            Vantel::SharedSettings().setDoNotDisplayedMultiVolumeAlert(true);
        // The notice's sheet is still ending; the reorder sheet follows it.
        Dispatch::mainQueue()->async([weak, paths, addToRecents] {
            if (auto self = weak.lock())
                self->presentReorderSheet(paths, addToRecents);
        });
    });
}

void FileViewController::presentReorderSheet(const std::vector<std::string>& paths, bool addToRecents)
{
    auto weak = weakSelf();
    // The sheet gets the sorted paths. Its callback receives nullopt when the user backs out, and
    // then nothing is analysed. Otherwise the user's order is analysed.
    auto sheet = std::make_shared<MultiVolumeArchiveReorderViewController>(
        paths, [weak, addToRecents](std::optional<std::vector<std::string>> ordered) {
            if (!ordered)
                return;
            if (auto self = weak.lock())
                self->analyzeArchive(*ordered, addToRecents);
        });
    presentAsSheet(sheet);
}

void FileViewController::analyzeArchive(const std::vector<std::string>& paths, bool addToRecents)
{
    Dispatch::assertMainThread("FileViewController::analyzeArchive");
    // These cells are shared between the handlers on the work thread and the completion on the
    // main thread. The completion reads the password and encoding cells to keep the answers. The
    // task cell is filled once analyze() returns, so a prompt can reach its task.
    auto passwordCell = std::make_shared<std::optional<std::string>>();
    auto encodingCell = std::make_shared<std::optional<uint64_t>>();
    auto taskCell = std::make_shared<std::weak_ptr<ZODArchiverTask>>();
    auto weak = weakSelf();

    // Each question waits on the work thread for its own answer cell.
    auto passwordHandler = [weak, passwordCell, taskCell]() -> std::optional<std::string> {
        // A fresh answer and semaphore for each question, so a late reply to one prompt cannot
        // feed another.
        auto answer = std::make_shared<std::optional<std::string>>();
        auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
        // Asked again after an answer: that answer was wrong.
        const bool afterWrongPassphrase = passwordCell->has_value();
        // The prompt is shown in a synchronous main-queue hop, and the work thread then blocks on
        // the semaphore until the prompt's callback signals. If the browser is gone, the signal
        // comes at once and the answer stays nullopt.
        Dispatch::mainQueue()->sync([weak, afterWrongPassphrase, answer, semaphore, taskCell] {
            auto self = weak.lock();
            if (!self) {
                semaphore->signal();
                return;
            }
            self->showAnalysisPasswordPrompt(afterWrongPassphrase,
                                             [answer, semaphore, taskCell](std::optional<std::string> text) {
                                                 // The prompt's result and the task go to
                                                 // cancelUnlessAnswered before the answer is stored
                                                 // and the waiting thread is released.
                                                 cancelUnlessAnswered(text, *taskCell);
                                                 *answer = std::move(text);
                                                 semaphore->signal();
                                             });
        });
        semaphore->wait();
        *passwordCell = *answer;
        return *answer;
    };
    auto encodingHandler = [weak, encodingCell, paths](const std::vector<std::string>& rawNames) -> uint64_t {
        // expired(), not lock(): the work thread must never hold the last
        // reference to the browser.
        if (weak.expired())
            return Foundation::Encoding::UTF8;
        // Any fallback other than UTF-8 answers at once with no sheet, and it is recorded so the
        // completion keeps it as the archive's encoding.
        const uint64_t fallback = Vantel::SharedSettings().fallbackEncodingDefaultUTF8();
        if (fallback != Foundation::Encoding::UTF8) {
            *encodingCell = fallback;
            return fallback;
        }
        // Zips without the UTF-8 flag mostly hold DOS code pages.
        const bool fromZip = !paths.empty() && Vantel::FileUtils::isZipArchive(paths.front());
        auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
        // The hop is asynchronous, but the wait below still blocks the work thread until the
        // sheet's completion signals, or until the main queue finds the browser gone.
        Dispatch::mainQueue()->async([weak, rawNames, fromZip, encodingCell, semaphore] {
            auto self = weak.lock();
            if (!self) {
                semaphore->signal();
                return;
            }
            self->showEncodingSheet(rawNames, fromZip, encodingCell, semaphore);
        });
        semaphore->wait();
        // A sheet dismissed without a chosen encoding leaves the cell empty, so UTF-8 is used.
        return encodingCell->value_or(Foundation::Encoding::UTF8);
    };
    // Analysis runs on the global queue and its completion is delivered on the main queue. When
    // the browser is gone by then, the task is removed from the shared manager directly, because
    // removeTask cannot run.
    auto task = Vantel::analyze(
        paths, passwordHandler, encodingHandler,
        [weak, paths, passwordCell, encodingCell, addToRecents](Vantel::AnalysisResult result,
                                                                ZODArchiverTaskPtr finished) {
            if (auto self = weak.lock())
                self->analysisCompleted(std::move(result), finished, paths, passwordCell, encodingCell, addToRecents);
            else
                TaskManager::shared()->remove(finished); // else it would count for the quit question forever
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    *taskCell = task;
    addTask(task);
    task->resume();
}

void FileViewController::showEncodingSheet(const std::vector<std::string>& rawNames, bool fromZip,
                                           const std::shared_ptr<std::optional<uint64_t>>& encodingCell,
                                           const std::shared_ptr<Dispatch::Semaphore>& semaphore)
{
    // Holding the sheet in retainedWindowController keeps it alive while it is shown, because its
    // completion captures only a weak reference.
    auto sheet = std::make_shared<Tiberly::EncodingSelectionController>("EncodingSelection");
    sheet->setSampleNames(rawNames);
    sheet->setSampleFromZip(fromZip);
    retainedWindowController = sheet;
    std::weak_ptr<Tiberly::EncodingSelectionController> weakSheet = sheet;
    Tiberly::showModalSheet(*this, sheet->window(), [weakSheet, encodingCell, semaphore](AppKit::ModalResponse response) {
        // encodingSelectionResponse: only OK answers.
        if (response == AppKit::ModalResponseOK)
            if (auto controller = weakSheet.lock())
                if (auto chosen = controller->selectedEncoding())
                    *encodingCell = *chosen;
        // The signal is sent for every response, so cancelling the sheet still releases the
        // blocked work thread.
        semaphore->signal();
    });
}

void FileViewController::analysisCompleted(Vantel::AnalysisResult result, const ZODArchiverTaskPtr& task,
                                           const std::vector<std::string>& paths,
                                           const std::shared_ptr<std::optional<std::string>>& passwordCell,
                                           const std::shared_ptr<std::optional<uint64_t>>& encodingCell,
                                           bool addToRecents)
{
    Dispatch::assertMainThread("FileViewController::analysisCompleted");
    // Unregistered whether or not there is a window to show the result in.
    removeTask(task);
    auto window = this->window();
    if (!window)
        return;
    if (!result.isSuccess()) {
        const auto& error = result.error();
        // Cancellation ends quietly. An unknown error gets the generic report. An unexpected end
        // hints at a missing volume of a set. Any other error shows its own description.
        switch (error.code()) {
        case ZODArchiverError::Code::cancelled:
            return;
        case ZODArchiverError::Code::unknown:
            showAlert("ALERT_MESSAGE_ANALYZING_FAILED_SEND_TO_DEVELOPER", std::nullopt);
            return;
        case ZODArchiverError::Code::unexpectedEnd:
            showAlert("ALERT_MESSAGE_ANAYLYZING_FAILED", localizedString("ALERT_MESSAGE_POSSIBLE_MULTIVOLUME_DESCRIPTION"));
            return;
        default:
            showAlert("ALERT_MESSAGE_ANAYLYZING_FAILED", error.localizedDescription());
            return;
        }
    }
    const auto root = result.value();
    // The title comes from the first path: "/x/Set.part1.rar" gives "Set.part1.rar".
    const std::string name = QFileInfo(QString::fromStdString(paths.front())).fileName().toStdString();
    rootDirectory = root;
    // A list still on screen searches the archive being replaced: take it
    // down with its text, or it would cover the new listing for good.
    if (isShowingSearchResults()) {
        if (auto field = searchResultViewController->lastSearchField())
            field->setStringValue({});
        hideSearchResults();
    }
    // The search controller is rebuilt for the new root, so searches cover the newly opened
    // archive.
    searchResultViewController = std::make_shared<SearchResultViewController>(root);
    searchResultViewController->delegate = self();
    // The analysis answers are kept with the archive. When no encoding question was asked, UTF-8
    // is assumed.
    lastPassword = *passwordCell;
    lastFileEncoding = encodingCell->value_or(Foundation::Encoding::UTF8);
    filePaths = paths;
    fileName = name;
    showDirectory(root);
    validateVisibleToolbarItems(*window);
    resetNavigation();
    updatePathControl(root);
    pushHistory(root);
    // The first path stands for the whole set in the window's proxy icon and in the recent
    // documents.
    window->setRepresentedFilename(paths.front());
    window->setTitle(name);
    if (addToRecents)
        AppKit::RecentDocuments::noteNewRecentDocument(paths.front());
}

int FileViewController::numberOfTasks() const
{
    return static_cast<int>(tasks.size());
}

ZODArchiverTaskPtr FileViewController::taskAt(int index) const
{
    // Out-of-range indexes such as -1 or numberOfTasks() return nullptr instead of reading past
    // the list.
    if (index < 0 || index >= numberOfTasks())
        return nullptr;
    return tasks[static_cast<size_t>(index)];
}

Tiberly::DragOperation FileViewController::dragOperationForFiles(Tiberly::KVUDragDropView&,
                                                                 const std::vector<std::string>&)
{
    // Every drag is accepted as a copy, whatever the files are.
    return Tiberly::DragOperation::copy;
}

void FileViewController::makeArchiveWith(const std::vector<std::string>& paths)
{
    // Without an app delegate the drop is dropped. Otherwise its window comes forward before it
    // receives the paths.
    auto delegate = AppDelegate::shared();
    if (!delegate)
        return;
    if (auto window = delegate->ddWindowController()->window())
        window->makeKeyAndOrderFront();
    delegate->makeArchive(paths);
}

void FileViewController::didReceiveDroppedFiles(Tiberly::KVUDragDropView&, const std::vector<std::string>& paths)
{
    Dispatch::assertMainThread("FileViewController::didReceiveDroppedFiles");
    // Only existing non-folder paths count. One folder plus one file gives 1 of 2, so the drop
    // goes to archive creation.
    const auto plainFiles = std::count_if(paths.begin(), paths.end(), [](const std::string& path) {
        const QFileInfo info(QString::fromStdString(path));
        return info.exists() && !info.isDir();
    });
    if (static_cast<size_t>(plainFiles) != paths.size()) {
        makeArchiveWith(paths);
        return;
    }
    // A single plain file is opened directly. Several plain files raise the question, because they
    // may be volumes to open or files to pack.
    if (paths.size() == 1) {
        loadArchive(paths, true);
        return;
    }
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::warning;
    alert->messageText = localizedString("DISAMBIGUATE_ALERT_TITLE");
    alert->addButton(localizedString("DISAMBIGUATE_ALERT_OPTION_OPEN_ARCHIVE"));
    alert->addButton(localizedString("DISAMBIGUATE_ALERT_OPTION_MAKE_ARCHIVE"));
    alert->addButton(localizedString("COMMON_CANCEL"));
    auto weak = weakSelf();
    Tiberly::showModalSheet(*this, alert, [weak, paths](AppKit::ModalResponse response) {
        // The first button opens the files, the second builds an archive from them, and the third
        // (Cancel) does nothing.
        if (response == AppKit::AlertFirstButtonReturn) {
            // The question's sheet is still ending; a sheet of the opening
            // road (notice, running-task alert) follows it.
            Dispatch::mainQueue()->async([weak, paths] {
                if (auto self = weak.lock())
                    self->loadArchive(paths, true);
            });
        } else if (response == AppKit::AlertFirstButtonReturn + 1) {
            makeArchiveWith(paths);
        }
    });
}
