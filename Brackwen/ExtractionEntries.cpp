// The entry loop: each header read, matched to the selection by its stored
// name, checked, and sent to its placement.

#include "Brackwen/Extraction.h"

#include "Brackwen/EngineErrors.h"
#include "Brackwen/EngineFormats.h"
#include "Brackwen/EntryNames.h"
#include "Brackwen/SevenZipHandOver.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace Brackwen {

Extraction::Outcome Extraction::readAll(VolumeReader& reader, Foundation::ErrorPtr& fatal)
{
    struct archive* a = reader.handle();
    struct archive_entry* entry = nullptr;
    size_t index = 0;
    headersRead_.reset();
    storedNames_ = std::make_unique<StoredNames>(request_.paths, [this] { return task_.isCancelled(); });
    for (;; ++index) {
        if (task_.isCancelled())
            return Outcome::stop;
        int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) {
            headersRead_ = index;
            return Outcome::stop;
        }
        if (r == ARCHIVE_RETRY) {
            --index;
            continue;
        }
        if (r == ARCHIVE_FATAL) {
            const std::string message = archiveMessage(a);
            if (index == 0 && isSevenZip(a) && (isEncryptedHeaderMessage(message) || isUnknownCoderMessage(message)))
                return delegateToSevenZip();
            if (isRarEncryptionMessage(message))
                fatal = engineError(ZODArchiverErrorEncryptedRARUnsupported, request_.paths.front(), message);
            else
                fatal = errorFromArchiveRead(a, request_.paths.back());
            return Outcome::stop;
        }
        // Nothing is written from a set that lacks a volume: libarchive
        // would read the missing data as zeros.
        if (const Rar5Headers* rar5 = index == 0 ? rar5Headers(a) : nullptr; rar5 && rar5->missingVolume) {
            fatal = rar5->missingVolume;
            return Outcome::stop;
        }
        // 7zz can decrypt, and it decodes on every core; libarchive reads
        // the rest, and all of it when 7zz is not there.
        if (index == 0 && isSevenZip(a)) {
            const SevenZipHandOver handOver = planSevenZipHandOver(request_.paths, reader.totalSize());
            if (handOver.throughTheProgram)
                return delegateToSevenZip(handOver.listing ? &*handOver.listing : nullptr);
        }
        // Every header is named, also one passed over, so that names
        // told apart by position stay in step.
        const char* given = reader.isRaw() ? nullptr : archive_entry_pathname(entry);
        const std::string stored = given ? storedNames_->of(a, given) : reader.isRaw() ? reader.rawEntryName() : std::string();
        if (index < resumeIndex_)
            continue;
        resumeIndex_ = index;
        entryIndex_ = index;
        // A header the reader could not read whole is named for what the
        // reader says (a method it lacks), else as damage; what it did read
        // is still written, as bsdtar does.
        if (r == ARCHIVE_FAILED) {
            const std::string name = given ? decodeEntryName(stored, request_.predefinedEncoding) : request_.paths.front();
            auto error = errorFromArchiveRead(a, name);
            record(error->code() == ZODArchiverErrorUnknown ? engineError(ZODArchiverErrorDamaged, name, archiveMessage(a))
                                                            : std::move(error));
        }
        Outcome outcome = Outcome::next;
        if (!given && !reader.isRaw())
            record(engineError(ZODArchiverErrorDamaged, request_.paths.front(),
                               "Entry " + std::to_string(index + 1) + " has no name it can be written under."));
        else
            outcome = extractEntry(reader, entry, stored, fatal);
        if (outcome != Outcome::next)
            return outcome;
        resumeIndex_ = index + 1;
    }
}

std::string Extraction::nameOnDisk(std::string_view raw)
{
    // A tree's names were decoded as its listing was answered: so are these.
    if (request_.predefinedEncoding != 0 || !request_.everything)
        return decodeEntryName(raw, request_.predefinedEncoding);
    if (Foundation::isValidUTF8(raw))
        return std::string(raw);
    if (!likelyEncoding_)
        likelyEncoding_ = likelyEncodingOfArchive(task_, request_.paths).value_or(0);
    if (*likelyEncoding_ != 0)
        if (auto text = Foundation::decodeString(raw, *likelyEncoding_))
            return *text;
    return std::string(raw);
}

std::string Extraction::shownName(std::string_view raw)
{
    std::string name = nameOnDisk(raw);
    // Stored bytes kept on disk are shown escaped.
    if (request_.predefinedEncoding == 0 && request_.everything && !Foundation::isValidUTF8(name))
        return decodeEntryName(raw, 0);
    return name;
}

bool Extraction::namesOnDisk(const std::vector<std::string_view>& parts, std::vector<std::string>& names)
{
    names.clear();
    if (parts.size() <= prefix_.size() || !std::equal(prefix_.begin(), prefix_.end(), parts.begin()))
        return false;
    for (size_t i = prefix_.size(); i < parts.size(); ++i) {
        std::string name = nameOnDisk(parts[i]);
        if (name == "." || name == ".." || name.find('/') != std::string::npos || name.empty())
            return false;
        names.push_back(std::move(name));
    }
    return true;
}

const Rar5Headers* Extraction::rar5Headers(struct archive* a)
{
    if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_RAR_V5)
        return nullptr;
    if (!rar5_)
        rar5_ = readRar5Headers(request_.paths);
    return &*rar5_;
}

Extraction::Outcome Extraction::extractEntry(VolumeReader& reader, struct archive_entry* entry,
                                             const std::string& storedPath, Foundation::ErrorPtr& fatal)
{
    struct archive* a = reader.handle();
    const char* rawPath = storedPath.c_str();
    splitEntryPath(rawPath, parts_);
    mode_t type = archive_entry_filetype(entry);
    // Mode bits of no kind at all come from a damaged header: the data is
    // kept in a plain file, as bsdtar does, rather than lost.
    if (type != AE_IFDIR && type != AE_IFLNK && type != AE_IFIFO && type != AE_IFCHR && type != AE_IFBLK &&
        type != AE_IFSOCK)
        type = AE_IFREG;
    if (parts_.empty() && request_.everything) {
        if (type == AE_IFDIR && !storedPath.empty())
            return Outcome::next; // the destination itself
        record(engineError(ZODArchiverErrorDamaged, storedPath.empty() ? request_.paths.front() : storedPath,
                           "Entry " + std::to_string(entryIndex_ + 1) + " has no name it can be written under."));
        return Outcome::next;
    }
    if (parts_.size() <= prefix_.size())
        return Outcome::next;
    for (size_t i = 0; i < prefix_.size(); ++i)
        if (parts_[i] != prefix_[i])
            return Outcome::next;
    if (!request_.everything && !selected_.count(std::string(parts_[prefix_.size()])))
        return Outcome::next;

    const std::string shown = shownName(rawPath);
    const std::string key = joined(parts_);
    if (!request_.everything && !listed_.count(type == AE_IFDIR ? key + '/' : key)) {
        record(engineError(ZODArchiverErrorDamaged, shown,
                           "The archive reads differently than it was listed: this entry was not in the listing."));
        return Outcome::next;
    }
    if (isUnsafeEntryPath(rawPath)) {
        record(engineError(ZODArchiverErrorUnsafeEntry, shown, "The entry's path leaves the destination folder."));
        return Outcome::next;
    }
    if (!namesOnDisk(parts_, target_)) {
        record(engineError(ZODArchiverErrorUnsafeEntry, shown));
        return Outcome::next;
    }
    if (isBelowSkipped())
        return Outcome::next;
    const char* givenLink = archive_entry_hardlink(entry);
    const std::string storedLink = givenLink ? storedNames_->linkOf(a, givenLink) : std::string();
    const char* hardlink = givenLink ? storedLink.c_str() : nullptr;
    // What comes next may need the files in flight on disk: the path
    // itself, a folder on its way, or a link's target.
    if (!queued_.empty() && (hardlink || reusesQueuedPath()) && takeWritten(true, fatal) == Outcome::stop)
        return Outcome::stop;

    if (type == AE_IFDIR) {
        Outcome outcome = Outcome::next;
        if (folderOf(target_.size(), outcome) < 0)
            return outcome;
        noteWritten(target_.front(), true);
        FolderFix fix{target_, keptMode(archive_entry_perm(entry)), {}};
        fix.times[0] = timeOf(archive_entry_atime_is_set(entry), archive_entry_atime(entry), archive_entry_atime_nsec(entry));
        fix.times[1] = timeOf(archive_entry_mtime_is_set(entry), archive_entry_mtime(entry), archive_entry_mtime_nsec(entry));
        folders_.push_back(std::move(fix));
        return Outcome::next;
    }
    const bool isNode = !hardlink && (type == AE_IFIFO || type == AE_IFCHR || type == AE_IFBLK);
    if (type == AE_IFSOCK && !hardlink) {
        record(engineError(ZODArchiverErrorCannotWrite, shown, "A socket cannot be extracted; it was not written."));
        return Outcome::next;
    }
    const Rar5Headers* rar5 = rar5Headers(a);
    if (isRar(a) && (archive_entry_is_data_encrypted(entry) || (rar5 && rar5->encryptedNames.count(rawPath)))) {
        record(engineError(ZODArchiverErrorEncryptedRARUnsupported, shown));
        return Outcome::next;
    }
    // A link whose target could not be read (packed with a method libarchive
    // lacks, say) fails for that reason, before anything is in its way.
    if (type == AE_IFLNK && !hardlink && !archive_entry_symlink(entry)) {
        auto error = errorFromArchiveRead(a, shown);
        record(error->code() == ZODArchiverErrorUnknown ? engineError(ZODArchiverErrorDamaged, shown, archiveMessage(a))
                                                        : std::move(error));
        return Outcome::next;
    }

    // Distinct stored names never share one file on disk.
    const std::string diskPath = joined({target_.begin(), target_.end()});
    bool firstOwner = false;
    if (!owners_.claim(diskPath, key, firstOwner)) {
        record(engineError(ZODArchiverErrorCannotWrite, shown, "Another entry was already written to this path."));
        return Outcome::next;
    }

    Outcome folderOutcome = Outcome::next;
    int folderFd = folderOf(target_.size() - 1, folderOutcome);
    if (folderFd < 0)
        return folderOutcome;
    if (target_.size() > 1)
        noteWritten(target_.front(), true);
    const std::string& name = target_.back();
    const std::string folderPath =
        target_.size() == 1 ? std::string() : diskPath.substr(0, diskPath.size() - name.size() - 1);
    // In a folder this extraction made, only an earlier entry of the
    // same path (or a folder entry) can be in the way: no need to look.
    const bool nothingInTheWay = firstOwner && placement_.made(folderPath) && !placement_.made(diskPath);
    switch (nothingInTheWay ? Conflict::write : resolveConflict(folderFd, name)) {
    case Conflict::skip:
        return Outcome::next;
    case Conflict::cancel:
        task_.cancel();
        return Outcome::stop;
    case Conflict::refuse:
        return failed(archiveInTheWay(target_.size()));
    case Conflict::write:
        break;
    }

    std::string temporary;
    const bool linkData = hardlink && carriesData(entry);
    if (hardlink && !linkData) {
        Outcome outcome = Outcome::next;
        if (!placeHardLink(hardlink, shown, folderFd, temporary, outcome))
            return outcome;
    } else if (type == AE_IFLNK) {
        Outcome outcome = Outcome::next;
        if (!placeSymbolicLink(archive_entry_symlink(entry), folderFd, temporary, outcome))
            return outcome;
    } else if (isNode) {
        Outcome outcome = Outcome::next;
        if (!placeNode(entry, shown, folderFd, temporary, outcome))
            return outcome;
    } else if (!linkData && canQueue(entry)) {
        return queueFile(reader, entry, folderFd, diskPath, folderPath, fatal);
    } else {
        Outcome outcome = Outcome::next;
        if (!writeFile(reader, entry, folderFd, name, temporary, outcome, fatal))
            return outcome;
    }
    // An empty temporary: the file is under its name already.
    if (!temporary.empty() && hardlink && isSameFile(folderFd, temporary, name)) {
        // rename(2) onto a name of the same inode succeeds and does nothing.
        ::unlinkat(folderFd, temporary.c_str(), 0);
    } else if (!temporary.empty() && ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        int err = errno;
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return failed(errorFromWriteErrno(err, placement_.describe(target_, target_.size())));
    }
    owners_.markWritten(diskPath);
    if (hardlink)
        joinLinkSet(hardlink, linkData);
    noteFileWritten(diskPath);
    if (target_.size() == 1)
        noteWritten(name, false);
    return Outcome::next;
}

} // namespace Brackwen
