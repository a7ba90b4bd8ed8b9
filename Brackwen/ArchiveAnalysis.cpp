// ZODArchiver::analyzeArchiveInPaths: reads every header of the joined
// volumes once and builds the tree. A 7z whose headers are encrypted, or
// packed with a coder libarchive does not know, is listed by the 7-Zip
// backend instead.

#include "Brackwen/ArchiveTimes.h"
#include "Brackwen/ArchiverTaskImpl.h"
#include "Brackwen/EngineErrors.h"
#include "Brackwen/EngineFormats.h"
#include "Brackwen/Rar5Headers.h"
#include "Brackwen/SevenZipBackend.h"
#include "Brackwen/StoredNames.h"
#include "Brackwen/VolumeReader.h"
#include "Brackwen/ZODArchiveTreeBuilder.h"
#include "Brackwen/ZODArchiver.h"
#include "Platform/Foundation/StringEncodingDetection.h"

#include <archive.h>
#include <archive_entry.h>

namespace Brackwen {

namespace {

// A time libarchive did not record is reported as absent instead of as the epoch.
std::optional<ZODDate> timeOf(bool isSet, time_t seconds, long nanoseconds)
{
    if (!isSet)
        return std::nullopt;
    return dateOfArchiveTime(seconds, nanoseconds);
}

// Text after the last slash: "dir/a.zip" gives "a.zip", and a path without a slash comes back
// whole.
std::string baseName(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds references to the task, the paths and the handler, so its owner must keep them alive
// through run(). The tree root is set only when a listing succeeds, and isZip is filled from the
// first entry so the encoding guess can see the archive type.
struct Analysis {
    ArchiverTaskImpl& task;
    const std::vector<std::string>& paths;
    const ZODArchiver::PasswordHandler& passwordHandler;
    ZODArchiveTreeBuilder builder;
    ZODArchiveDirectoryPtr root;
    bool reportsProgress = true;
    bool isZip = false;

    // Each pass lists the whole archive again. The first pass has no passphrase; after a
    // passphrase error the handler is asked and the listing repeats. Declining ends it with
    // PassphraseRequired if nothing was asked yet, or WrongPassphrase if an earlier answer failed.
    // A modification time of 0 counts as missing, and no access time is given.
    Foundation::ErrorPtr listWithSevenZip()
    {
        std::optional<std::string> passphrase;
        bool asked = false;
        for (;;) {
            // Lets the 7-Zip listing stop when the task is cancelled.
            SevenZipControl control{[this] { return task.isCancelled(); }, {}};
            auto listing = sevenZipList(paths, passphrase, control);
            if (listing.isSuccess()) {
                for (const auto& e : listing.value().entries)
                    builder.add(e.path, e.isDirectory, e.size,
                                e.modificationTime ? std::optional<ZODDate>(dateOfArchiveTime(e.modificationTime, 0))
                                                   : std::nullopt,
                                std::nullopt);
                root = builder.finish();
                return nullptr;
            }
            auto error = listing.error();
            const bool needsPassphrase = error->code() == ZODArchiverErrorPassphraseRequired ||
                                         error->code() == ZODArchiverErrorWrongPassphrase;
            // Errors other than passphrase ones, or no handler to ask, or a cancelled task, end
            // the listing with the backend's own error.
            if (!needsPassphrase || !passwordHandler || task.isCancelled())
                return error;
            passphrase = task.ask<std::optional<std::string>>(passwordHandler, std::nullopt);
            if (!passphrase)
                return engineError(asked ? ZODArchiverErrorWrongPassphrase : ZODArchiverErrorPassphraseRequired,
                                   paths.front());
            asked = true;
        }
    }

    // Reads each header once, in archive order, adding one tree entry per header. A cancellation
    // returns no error, so the caller must check the task itself. Progress is measured as the
    // bytes read across all volumes against their total size.
    Foundation::ErrorPtr run()
    {
        VolumeReader reader(paths);
        reader.stopWhen([this] { return task.isCancelled(); });
        if (auto error = reader.checkVolumes())
            return error;
        if (auto error = reader.open())
            return error;
        struct archive* a = reader.handle();
        struct archive_entry* entry = nullptr;
        const int64_t total = reader.totalSize();
        int64_t entries = 0;
        StoredNames storedNames(paths, [this] { return task.isCancelled(); });
        for (;;) {
            if (task.isCancelled())
                return nullptr;
            int r = archive_read_next_header(a, &entry);
            if (r == ARCHIVE_EOF)
                break;
            // libarchive asks for the same call to be made again.
            if (r == ARCHIVE_RETRY)
                continue;
            if (r == ARCHIVE_FATAL) {
                const std::string message = archiveMessage(a);
                // Only a 7z whose failure message names encrypted headers or an unknown coder is
                // handed to the 7-Zip backend; it is listed again from scratch there.
                if (isSevenZip(a) && (isEncryptedHeaderMessage(message) || isUnknownCoderMessage(message)))
                    return listWithSevenZip();
                if (isRarEncryptionMessage(message))
                    return engineError(ZODArchiverErrorEncryptedRARUnsupported, paths.front(), message);
                return errorFromArchiveRead(a, paths.back());
            }
            // True only for the first header, which is when the format is known.
            if (entries++ == 0) {
                const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
                isZip = format == ARCHIVE_FORMAT_ZIP;
                // RAR5 volumes are checked with the separate header reader so a missing volume is
                // reported as such.
                if (format == ARCHIVE_FORMAT_RAR_V5)
                    if (auto missing = readRar5Headers(paths).missingVolume)
                        return missing;
            }
            // A bare compressed stream carries one pseudo-entry, so the loop ends after it.
            if (reader.isRaw()) {
                // A single compressed file: its size is known only once it is inflated.
                int64_t size = 0;
                const void* block;
                size_t length;
                la_int64_t offset;
                int d;
                while ((d = archive_read_data_block(a, &block, &length, &offset)) == ARCHIVE_OK ||
                       d == ARCHIVE_WARN) {
                    // The end of the last block read is the size: a block of 100 bytes at offset
                    // 4096 gives 4196.
                    size = offset + static_cast<int64_t>(length);
                    if (task.isCancelled())
                        return nullptr;
                    if (reportsProgress)
                        task.reportProgress(reader.position(), total);
                }
                // Any result other than end of data is a read failure.
                if (d != ARCHIVE_EOF)
                    return errorFromArchiveRead(a, paths.back());
                builder.add(reader.rawEntryName(), false, size,
                            timeOf(archive_entry_mtime_is_set(entry), archive_entry_mtime(entry),
                                   archive_entry_mtime_nsec(entry)),
                            std::nullopt);
                break;
            }
            const char* given = archive_entry_pathname(entry);
            // Headers without a path name are left out of the tree.
            if (!given)
                continue;
            // Maps the raw name through StoredNames, which also knows the volume paths.
            const std::string path = storedNames.of(a, given);
            const bool isDirectory = archive_entry_filetype(entry) == AE_IFDIR;
            // Size 0 when the header gives none.
            builder.add(path, isDirectory, archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0,
                        timeOf(archive_entry_mtime_is_set(entry), archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)),
                        timeOf(archive_entry_atime_is_set(entry), archive_entry_atime(entry), archive_entry_atime_nsec(entry)));
            if (reportsProgress)
                task.reportProgress(reader.position(), total);
        }
        // Only an input that libarchive took as the empty format and that yielded no header is an
        // error; an archive of a known format with no entries gives an empty tree.
        if (entries == 0 && archive_format(a) == ARCHIVE_FORMAT_EMPTY)
            return engineError(ZODArchiverErrorUnsupportedFormat, paths.front(), "The file is empty.");
        root = builder.finish();
        return nullptr;
    }
};

} // namespace

// Runs a silent analysis (no progress, no passphrase prompts) only to see what encoding the tree
// builder would have asked about. The question records the guess and returns it, or 0 when there
// is none. The result stays nullopt if the builder never asks, or if the listing fails or is
// cancelled.
std::optional<Foundation::StringEncoding> likelyEncodingOfArchive(ArchiverTaskImpl& task,
                                                                  const std::vector<std::string>& paths)
{
    std::optional<Foundation::StringEncoding> likely;
    // Set after analysis is built, since the question must exist before the struct it reads; isZip
    // is known by the time any name is added.
    Analysis* listing = nullptr;
    // The same sample of names as the browser's question gets.
    auto question = [&likely, &listing](const std::vector<std::string>& rawPaths) -> Foundation::StringEncoding {
        likely = Foundation::likelyEncodingOfNames(rawPaths, listing->isZip);
        return likely.value_or(0);
    };
    const ZODArchiver::PasswordHandler noPassphrase;
    // reportsProgress is false here; isZip keeps its default.
    Analysis analysis{task, paths, noPassphrase, ZODArchiveTreeBuilder(std::string(), question), nullptr, false};
    listing = &analysis;
    if (analysis.run() || task.isCancelled())
        return std::nullopt;
    return likely;
}

} // namespace Brackwen

// root is shared by the work, which fills it only on success, and the completion, which passes
// null instead whenever there is an error. The tree's root is named after the first volume's file
// name.
ZODArchiverTaskPtr ZODArchiver::analyzeArchiveInPaths(std::vector<std::string> paths, PasswordHandler passwordHandler,
                                                      EncodingHandler encodingHandler,
                                                      AnalysisCompletion completionHandler,
                                                      Dispatch::QueuePtr workQueue, Dispatch::QueuePtr handlerQueue)
{
    using namespace Brackwen;
    auto root = std::make_shared<ZODArchiveDirectoryPtr>();
    auto work = [paths = std::move(paths), passwordHandler = std::move(passwordHandler),
                 encodingHandler = std::move(encodingHandler), root](ArchiverTaskImpl& t) -> Foundation::ErrorPtr {
        ZODArchiveTreeBuilder::EncodingQuestion question;
        if (encodingHandler)
            // The question may outlive the work (a cancel ends the wait), so it holds its own copy.
            question = [&t, encodingHandler](const std::vector<std::string>& rawPaths) {
                // The handler runs through the task's ask, which uses 0 as the fallback answer.
                return t.ask<Foundation::StringEncoding>([encodingHandler, rawPaths] { return encodingHandler(rawPaths); },
                                                         0);
            };
        Analysis analysis{t, paths, passwordHandler,
                          ZODArchiveTreeBuilder(paths.empty() ? std::string() : baseName(paths.front()), std::move(question)),
                          nullptr};
        auto error = analysis.run();
        if (!error)
            *root = std::move(analysis.root);
        return error;
    };
    auto completion = [completionHandler = std::move(completionHandler), root](Foundation::ErrorPtr error,
                                                                               ZODArchiverTaskPtr t) {
        if (completionHandler)
            completionHandler(error ? nullptr : *root, error, std::move(t));
    };
    auto task =
        ArchiverTaskImpl::make(std::move(workQueue), std::move(handlerQueue), std::move(work), std::move(completion));
    task->leaveHeldWorkOnCancel();
    return task;
}
