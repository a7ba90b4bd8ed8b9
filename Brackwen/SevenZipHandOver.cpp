#include "Brackwen/SevenZipHandOver.h"

#include "Brackwen/EngineErrors.h"
#include "Brackwen/EntryNames.h"
#include "Brackwen/SevenZipBackend.h"
#include "Brackwen/SevenZipCoders.h"
#include "Brackwen/VolumeReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <limits>

namespace Brackwen {

namespace {

// Below this much unpacked data libarchive's one decoding thread finishes
// before 7zz's extra work (listing, staging, its own folder creation) pays
// for its threads.
constexpr int64_t decodedBytesWorthTheProgram = int64_t(64) << 20;

struct HeaderScan {
    bool read = false; // every header, to the end
    bool encrypted = false;
    int64_t unpacked = 0;
};

// Reads every header of the 7z: whether any entry is encrypted, the unpacked
// size, and with `listing` the entries as 7zz would list them. Links (whose
// targets 7zz writes out), names with a backslash or that leave the
// destination, and names libarchive could not convert leave `listing` unset:
// 7zz alone decides how it matches those.
HeaderScan scanHeaders(const std::vector<std::string>& paths, std::optional<SevenZipListing>* listing)
{
    HeaderScan scan;
    VolumeReader reader(paths);
    if (reader.checkVolumes() || reader.open())
        return scan;
    SevenZipListing listed;
    listed.type = "7z";
    bool plain = listing != nullptr;
    struct archive_entry* entry = nullptr;
    int r;
    while ((r = archive_read_next_header(reader.handle(), &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        const bool encrypted = archive_entry_is_data_encrypted(entry);
        const int64_t size = archive_entry_size_is_set(entry) ? std::max<int64_t>(archive_entry_size(entry), 0) : 0;
        scan.encrypted = scan.encrypted || encrypted;
        // Claimed sizes can add up past what a count holds: the sum stops there.
        if (__builtin_add_overflow(scan.unpacked, size, &scan.unpacked))
            scan.unpacked = std::numeric_limits<int64_t>::max();
        if (!plain)
            continue;
        const char* name = archive_entry_pathname(entry);
        const mode_t type = archive_entry_filetype(entry);
        std::string path = name ? name : "";
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (r != ARCHIVE_OK || path.empty() || path.find('\\') != std::string::npos || isUnsafeEntryPath(path)
            || archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR)) {
            plain = false;
            continue;
        }
        SevenZipEntry e;
        e.path = std::move(path);
        e.size = size;
        e.isDirectory = type == AE_IFDIR;
        e.isEncrypted = encrypted;
        e.mode = archive_entry_mode(entry);
        e.modificationTime = archive_entry_mtime(entry);
        listed.entries.push_back(std::move(e));
    }
    scan.read = r == ARCHIVE_EOF;
    if (plain && scan.read)
        *listing = std::move(listed);
    return scan;
}

} // namespace

SevenZipHandOver planSevenZipHandOver(const std::vector<std::string>& paths, int64_t packedSize)
{
    SevenZipHandOver plan;
    const HeaderScan scan = scanHeaders(paths, nullptr);
    // A quarter saved is where LZMA stops copying chunks as they are and
    // starts decoding them.
    plan.throughTheProgram = scan.encrypted || sevenZipNeedsForeignCoders(paths)
        || (scan.unpacked >= decodedBytesWorthTheProgram && packedSize < scan.unpacked / 4 * 3
            && !sevenZipProgram().empty());
    // Read again for the entries only now: libarchive's own extraction
    // never needs them, and a second pass costs less than 7zz listing.
    if (plan.throughTheProgram && scan.read)
        scanHeaders(paths, &plan.listing);
    return plan;
}

Foundation::ErrorPtr extractThroughSevenZip(ArchiverTaskImpl& task, const ExtractionRequest& request,
                                            std::optional<std::string> passphrase, int64_t progressTotal,
                                            const std::function<void(const std::string&, bool)>& written,
                                            const SevenZipListing* listing)
{
    SevenZipExtraction extraction;
    extraction.volumePaths = request.paths;
    extraction.destination = request.destination;
    extraction.passphrase = std::move(passphrase);
    if (!request.everything && !request.directory->isRoot())
        extraction.archiveFolder = request.directory->normalizedPath();
    extraction.itemNames = request.items;
    if (request.conflictHandler) {
        auto handler = request.conflictHandler;
        extraction.conflictHandler = [&task, handler](const std::string& path) {
            auto slash = path.rfind('/');
            std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            auto answer = task.ask<uint64_t>([handler, name] { return handler(name); },
                                             static_cast<uint64_t>(ArchiverConflictResolving::cancel));
            if (answer > 4)
                answer = 4;
            if (answer == static_cast<uint64_t>(ArchiverConflictResolving::cancel))
                task.cancel();
            return static_cast<ArchiverConflictResolving>(answer);
        };
    }
    SevenZipControl control;
    if (request.extracted)
        control.listed = [&written](const SevenZipListing& listing) {
            // What 7zz will write; the caller sees only what exists.
            std::vector<std::string_view> parts;
            for (const auto& e : listing.entries) {
                if (isUnsafeEntryPath(e.path))
                    continue;
                splitEntryPath(e.path, parts);
                if (!parts.empty())
                    written(std::string(parts.front()), parts.size() > 1 || e.isDirectory);
            }
        };
    control.isCancelled = [&task] { return task.isCancelled(); };
    control.progress = [&task, progressTotal](double fraction) {
        task.reportProgress(static_cast<int64_t>(fraction * static_cast<double>(progressTotal)), progressTotal);
    };
    bool asked = false;
    for (;;) {
        auto result = sevenZipExtract(extraction, control, listing);
        if (result.isSuccess())
            return nullptr;
        auto error = result.error();
        const bool passphraseProblem = error->code() == ZODArchiverErrorPassphraseRequired ||
                                       error->code() == ZODArchiverErrorWrongPassphrase;
        if (!passphraseProblem || !request.passwordHandler || task.isCancelled())
            return error;
        auto answer = task.ask<std::optional<std::string>>(request.passwordHandler, std::nullopt);
        if (!answer)
            return engineError(asked || extraction.passphrase ? ZODArchiverErrorWrongPassphrase
                                                              : ZODArchiverErrorPassphraseRequired,
                               request.paths.front());
        asked = true;
        extraction.passphrase = std::move(answer);
    }
}

} // namespace Brackwen
