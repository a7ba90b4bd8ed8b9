// Extraction of named children of one folder of the tree. Each entry is
// matched by its raw path, written by DiskPlacement, and committed only when
// its data read ended cleanly. A 7z with encrypted content goes to the 7-Zip
// backend as a whole.

#include "Brackwen/Extraction.h"

#include "Brackwen/EngineErrors.h"
#include "Brackwen/EngineFormats.h"
#include "Brackwen/EntryNames.h"
#include "Brackwen/OwnedFolders.h"

#include <archive.h>
#include <archive_entry.h>

namespace Brackwen {

namespace {

// Attempts allowed at the same resumeIndex_ before that entry is given up.
constexpr int maxRetriesPerEntry = 64;

} // namespace

// Fills the destination from one or more reader passes. Each pass reopens the archive with the
// passphrase confirmed so far and reads from resumeIndex_, and pending writes are flushed after
// every pass. A pass ending in reopen starts another pass. A fatal error outranks the first
// recorded one. On any failure or cancellation, folders created here that stayed empty are removed
// again.
Foundation::ErrorPtr Extraction::run()
{
    // Nothing asked for: success, without touching the destination.
    if (request_.items.empty() && !request_.everything)
        return nullptr;
    if (!request_.everything)
        if (auto error = resolveSelection())
            return error;
    if (auto error = placement_.open(request_.destination))
        return error;
    // Its threads start with the first small file.
    if (const unsigned threads = writerThreads())
        writer_ = std::make_unique<ParallelFileWriter>(threads);
    VolumeReader reader(request_.paths);
    reader.stopWhen([this] { return task_.isCancelled(); });
    if (auto error = reader.checkVolumes())
        return error;
    reader.leaveZipCrcsToCaller();
    for (const auto& path : request_.paths) {
        struct stat st {};
        // Device and inode of each volume that can be stat'ed; volumes that cannot are left out.
        if (::stat(path.c_str(), &st) == 0)
            volumes_.push_back({st.st_dev, st.st_ino});
    }
    // An empty predefined password is treated as none.
    if (request_.predefinedPassword && !request_.predefinedPassword->empty())
        confirmed_ = *request_.predefinedPassword;
    // Without a tree to count the bytes, progress is how far the archive has been read.
    progressTotal_ = request_.everything ? reader.totalSize() : request_.approximateByteCount;
    task_.setDescriptionFormatter([](int64_t done, int64_t total) {
        return formatByteCount(done) + " of " + formatByteCount(total);
    });
    Foundation::ErrorPtr fatal;
    size_t retries = 0;
    for (;;) {
        std::vector<std::string> known;
        if (confirmed_)
            known.push_back(*confirmed_);
        if (auto error = reader.open(known, passphraseCallback, this))
            return error;
        size_t failedAt = resumeIndex_;
        Outcome outcome = readAll(reader, fatal);
        // Flushing the writes can itself stop the run, e.g. when the disk is full.
        if (takeWritten(true, fatal) == Outcome::stop)
            outcome = Outcome::stop;
        if (outcome == Outcome::reopen) {
            // Counts failures that did not move past the same entry: index 5 before and after
            // gives retries+1, while a move to 7 resets the count to 0. At 64 the entry's
            // passphrase error is recorded and the entry skipped.
            retries = resumeIndex_ == failedAt ? retries + 1 : 0;
            if (retries < maxRetriesPerEntry)
                continue;
            record(engineError(passphraseTried() ? ZODArchiverErrorWrongPassphrase : ZODArchiverErrorPassphraseRequired,
                               request_.paths.front()));
            ++resumeIndex_;
            continue;
        }
        break;
    }
    fixFolders();
    noteUnmadeDevices();
    if (!fatal && !delegated_)
        checkEveryListedEntryRead(reader);
    Foundation::ErrorPtr result = fatal ? fatal : firstError_;
    if (result || task_.isCancelled())
        placement_.removeEmptyCreatedFolders();
    if (task_.isCancelled())
        return nullptr;
    // The delegated backend's result, which may be no error, is returned unchanged.
    if (delegated_)
        return *delegated_;
    return result;
}

// prefix_ receives the raw names from the top of the tree down to the chosen folder, the root
// excluded: folder c in b in a gives [a, b, c].
Foundation::ErrorPtr Extraction::resolveSelection()
{
    for (auto* d = request_.directory.get(); d && !d->isRoot(); d = d->parent().get())
        prefix_.insert(prefix_.begin(), d->rawName());
    // An item names an entry by its stored bytes or, failing that, by
    // the name shown; a name shown twice picks its entries in turn.
    std::vector<const ZODArchiveModel*> children;
    for (const auto& d : request_.directory->directories())
        children.push_back(d.get());
    for (const auto& f : request_.directory->files())
        children.push_back(f.get());
    for (const auto& name : request_.items) {
        const ZODArchiveModel* found = nullptr;
        // The first pass skips children already chosen, and within each pass a raw-name match
        // beats a shown-name match. With two children both shown as "x", items ["x", "x"] pick
        // each once, and a third "x" finds no fresh child and falls back to the first one again.
        for (bool fresh : {true, false}) {
            for (auto* child : children)
                if (!found && child->rawName() == name && (!fresh || !selected_.count(child->rawName())))
                    found = child;
            for (auto* child : children)
                if (!found && child->name() == name && (!fresh || !selected_.count(child->rawName())))
                    found = child;
        }
        if (!found)
            return engineError(ZODArchiverErrorItemNotFound, name);
        selected_.insert(found->rawName());
    }
    // Every path the listing showed below the chosen items, walked without
    // recursion: archive paths may nest arbitrarily deep.
    const std::string above = joined({prefix_.begin(), prefix_.end()});
    std::vector<std::pair<const ZODArchiveModel*, std::string>> pending;
    for (auto* child : children)
        if (selected_.count(child->rawName()))
            pending.emplace_back(child, above.empty() ? child->rawName() : above + '/' + child->rawName());
    // Files go in as full paths and folders with a trailing slash: above "a" with chosen folder
    // "d" holding "f" gives "a/d/" and "a/d/f".
    while (!pending.empty()) {
        auto [item, path] = std::move(pending.back());
        pending.pop_back();
        if (!item->isDirectory()) {
            listed_.insert(std::move(path));
            continue;
        }
        const auto& directory = static_cast<const ZODArchiveDirectory&>(*item);
        for (const auto& d : directory.directories())
            pending.emplace_back(d.get(), path + '/' + d->rawName());
        for (const auto& f : directory.files())
            pending.emplace_back(f.get(), path + '/' + f->rawName());
        listed_.insert(std::move(path) + '/');
    }
    return nullptr;
}

// Empty parts add no text; a separator is added only once the key already has text.
std::string Extraction::joined(const std::vector<std::string_view>& parts)
{
    std::string key;
    for (auto part : parts) {
        if (!key.empty())
            key += '/';
        key.append(part);
    }
    return key;
}

// Only the first error is kept; later ones are dropped.
void Extraction::record(Foundation::ErrorPtr error)
{
    if (!firstError_)
        firstError_ = std::move(error);
}

// Called by libarchive for a passphrase; returning null gives up asking. A decline, a missing
// handler, a cancellation or an empty answer sets declined_, and later calls in the run return
// null at once. The returned pointer lives in answer_ until the next answer replaces it.
const char* Extraction::passphraseCallback(struct archive*, void* self)
{
    auto* x = static_cast<Extraction*>(self);
    if (x->declined_ || !x->request_.passwordHandler || x->task_.isCancelled()) {
        x->declined_ = true;
        return nullptr;
    }
    auto answer = x->task_.ask<std::optional<std::string>>(x->request_.passwordHandler, std::nullopt);
    if (!answer || answer->empty()) {
        x->declined_ = true;
        return nullptr;
    }
    x->asked_ = true;
    x->everAsked_ = true;
    x->answer_ = std::move(*answer);
    return x->answer_.c_str();
}

// A full disk stops the run; any other failure is recorded and the run goes on to the next entry.
Extraction::Outcome Extraction::failed(Foundation::ErrorPtr error)
{
    if (error->code() == ZODArchiverErrorDiskFull) {
        // The disk will not take more: nothing after this would land either.
        record(std::move(error));
        return Outcome::stop;
    }
    record(std::move(error));
    return Outcome::next;
}

// Sorts a data read failure into stop, next or reopen. An encrypted entry with a passphrase
// message records Required or Wrong. An encrypted non-Zip entry records the read error. An
// encrypted Zip entry, unless the user declined, forgets the current passphrase if it was the
// confirmed one and asks for a reopen with a fresh prompt. A declined Zip entry is recorded and
// skipped. An unencrypted entry records the read error, or makes it fatal on ARCHIVE_FATAL.
Extraction::Outcome Extraction::dataFailed(struct archive* a, struct archive_entry* entry, int r, Foundation::ErrorPtr& fatal)
{
    const std::string message = archiveMessage(a);
    const std::string shown = placement_.describe(target_, target_.size());
    if (archive_entry_is_data_encrypted(entry)) {
        if (message.find("Passphrase required") != std::string::npos ||
            message.find("Incorrect passphrase") != std::string::npos) {
            record(engineError(passphraseTried() ? ZODArchiverErrorWrongPassphrase : ZODArchiverErrorPassphraseRequired,
                               shown, message));
            return r == ARCHIVE_FATAL ? Outcome::stop : Outcome::next;
        }
        // A wrong passphrase that passed the one-byte check: the data
        // comes out as garbage (bad CRC) or does not inflate. Forget it
        // and ask again on a fresh handle.
        if (!isZip(a)) {
            record(errorFromArchiveRead(a, shown));
            return r == ARCHIVE_FATAL ? Outcome::stop : Outcome::next;
        }
        if (!declined_) {
            asked_ = false;
            if (confirmed_ && currentPassphrase() == *confirmed_)
                confirmed_.reset();
            return Outcome::reopen;
        }
        record(engineError(passphraseTried() ? ZODArchiverErrorWrongPassphrase : ZODArchiverErrorPassphraseRequired,
                           shown, message));
        // The handle cannot go on after a fatal error, so the entry is skipped and the archive
        // reopened past it.
        if (r == ARCHIVE_FATAL) {
            ++resumeIndex_;
            return Outcome::reopen;
        }
        return Outcome::next;
    }
    auto error = errorFromArchiveRead(a, request_.paths.back());
    // A warning that maps to no known error is reported as damage to that entry.
    if (r == ARCHIVE_WARN && error->code() == ZODArchiverErrorUnknown)
        error = engineError(ZODArchiverErrorDamaged, shown, message);
    if (r == ARCHIVE_FATAL) {
        fatal = error;
        return Outcome::stop;
    }
    record(error);
    return Outcome::next;
}

Foundation::ErrorPtr runExtraction(ArchiverTaskImpl& task, const ExtractionRequest& request)
{
    // What a killed run of either backend left in the destination.
    removeAbandonedFolders(request.destination);
    return Extraction(task, request).run();
}

} // namespace Brackwen

ZODArchiverTaskPtr ZODArchiver::decompressArchiveInPaths(
    std::vector<std::string> paths, std::string destination, ZODArchiveDirectoryPtr archiveDirectory,
    std::vector<std::string> itemsToExtract, int64_t approximateByteCount, int64_t /*approximateItemCount*/,
    std::optional<std::string> predefinedPassword, uint64_t predefinedEncoding, Foundation::ProgressPtr progress,
    PasswordHandler passwordHandler, ConflictHandler conflictHandler, Completion completionHandler,
    Dispatch::QueuePtr workQueue, Dispatch::QueuePtr handlerQueue)
{
    using namespace Brackwen;
    auto request = std::make_shared<ExtractionRequest>();
    request->paths = std::move(paths);
    request->destination = std::move(destination);
    request->directory = std::move(archiveDirectory);
    request->items = std::move(itemsToExtract);
    request->approximateByteCount = approximateByteCount;
    request->predefinedPassword = std::move(predefinedPassword);
    request->predefinedEncoding = predefinedEncoding;
    request->passwordHandler = std::move(passwordHandler);
    request->conflictHandler = std::move(conflictHandler);
    // approximateItemCount is not used. A missing folder is rejected before the destination is
    // touched.
    auto work = [request](ArchiverTaskImpl& t) -> Foundation::ErrorPtr {
        if (!request->directory)
            return engineError(ZODArchiverErrorInvalidArgument, {}, "No archive folder was given.");
        return runExtraction(t, *request);
    };
    auto completion = [completionHandler = std::move(completionHandler)](Foundation::ErrorPtr error, ZODArchiverTaskPtr t) {
        if (completionHandler)
            completionHandler(!error, error, std::move(t));
    };
    auto task = ArchiverTaskImpl::make(std::move(workQueue), std::move(handlerQueue), std::move(work),
                                       std::move(completion), std::move(progress));
    task->leaveHeldWorkOnCancel();
    return task;
}

// extracted is owned by shared_ptrs in both closures, while the request holds only a raw pointer
// to it; the work's copy keeps it alive for as long as the work runs.
ZODArchiverTaskPtr ZODArchiver::decompressEntireArchiveInPaths(std::vector<std::string> paths, std::string destination,
                                                               uint64_t predefinedEncoding,
                                                               Foundation::ProgressPtr progress,
                                                               ConflictHandler conflictHandler,
                                                               EntireCompletion completionHandler,
                                                               Dispatch::QueuePtr workQueue,
                                                               Dispatch::QueuePtr handlerQueue)
{
    using namespace Brackwen;
    auto request = std::make_shared<ExtractionRequest>();
    auto extracted = std::make_shared<ExtractedItems>();
    request->paths = std::move(paths);
    request->destination = std::move(destination);
    request->predefinedEncoding = predefinedEncoding;
    request->conflictHandler = std::move(conflictHandler);
    request->everything = true;
    request->extracted = extracted.get();
    auto work = [request, extracted](ArchiverTaskImpl& t) { return runExtraction(t, *request); };
    auto completion = [extracted, completionHandler = std::move(completionHandler)](Foundation::ErrorPtr error,
                                                                                   ZODArchiverTaskPtr t) {
        if (!completionHandler)
            return;
        // A cancellation may come while the work still fills the list.
        std::vector<std::string> items;
        // A cancelled run reports an empty list. Otherwise folders come first, then files, each in
        // the order they were recorded.
        if (!error || error->code() != ZODArchiverErrorCancelled) {
            items = std::move(extracted->folders);
            items.insert(items.end(), std::make_move_iterator(extracted->files.begin()),
                         std::make_move_iterator(extracted->files.end()));
        }
        completionHandler(std::move(items), error, std::move(t));
    };
    auto task = ArchiverTaskImpl::make(std::move(workQueue), std::move(handlerQueue), std::move(work),
                                       std::move(completion), std::move(progress));
    task->leaveHeldWorkOnCancel();
    return task;
}
