// Hard and symbolic links, pipes and device nodes, each made under a
// temporary name beside its target and renamed into place by the entry
// loop, and the names of a hard link set moved onto the link that carries
// the set's data.

#include "Brackwen/Extraction.h"

#include "Brackwen/EngineErrors.h"
#include "Brackwen/EntryNames.h"

#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brackwen {

// Places a hard link entry under a temporary name in its target's folder, for the entry loop to
// rename into place, and hands that folder back through folderFd. An unsafe or unextracted link
// target is only recorded and returns false with outcome unchanged; folder or link failures set
// outcome.
bool Extraction::placeHardLink(const char* hardlink, const std::string& shown, int& folderFd,
                               std::string& temporary, Outcome& outcome)
{
    if (isUnsafeEntryPath(hardlink)) {
        record(engineError(ZODArchiverErrorUnsafeEntry, shown, "The hard link's target leaves the destination folder."));
        return false;
    }
    splitEntryPath(hardlink, linkParts_);
    std::vector<std::string> sourceParts;
    // The link may only point at a file this run wrote, checked by both its name on disk and its
    // name as the entry gave it.
    if (!namesOnDisk(linkParts_, sourceParts) ||
        !owners_.isWritten(joined({sourceParts.begin(), sourceParts.end()}), joined(linkParts_))) {
        record(engineError(ZODArchiverErrorUnsafeEntry, shown, "The hard link's target was not extracted."));
        return false;
    }
    Foundation::ErrorPtr error;
    // Takes its own descriptor of the source folder, closed below, so the source stays open across
    // the second placement_.folder call; the descriptors placement_ hands out are not closed here.
    int sourceFd = ::openat(placement_.folder(sourceParts, sourceParts.size() - 1, false, &error), ".",
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Unlike the source folder, the target's folders are created if missing; the last component is
    // the link's own name.
    folderFd = placement_.folder(target_, target_.size() - 1, true, &error);
    if (sourceFd < 0 || folderFd < 0) {
        if (sourceFd >= 0)
            ::close(sourceFd);
        // A placement error wins; otherwise errno from whichever open failed is reported.
        outcome = failed(error ? error : errorFromWriteErrno(errno, shown));
        return false;
    }
    const bool linked = DiskPlacement::makeTemporary(target_.back(), temporary, [&](const char* t) {
        return ::linkat(sourceFd, sourceParts.back().c_str(), folderFd, t, 0) == 0;
    });
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(sourceFd);
    if (!linked)
        outcome = failed(errorFromWriteErrno(err, placement_.describe(target_, target_.size())));
    return linked;
}

// Makes the symbolic link under a temporary name in the caller's folder; a null target fails as
// EINVAL without touching the disk.
bool Extraction::placeSymbolicLink(const char* linkTarget, int folderFd, std::string& temporary, Outcome& outcome)
{
    if (linkTarget && DiskPlacement::makeTemporary(target_.back(), temporary, [&](const char* t) {
            return ::symlinkat(linkTarget, folderFd, t) == 0;
        }))
        return true;
    outcome = failed(errorFromWriteErrno(linkTarget ? errno : EINVAL, placement_.describe(target_, target_.size())));
    return false;
}

// An entry carries data only if its size is known and above zero; a hard link entry without it is
// just another name.
bool Extraction::carriesData(struct archive_entry* entry)
{
    return archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0;
}

// Keeps, per disk path, a shared list of every name of one hard-linked file, its first element
// being the link source. When this entry brings its own data, every earlier name is moved onto
// target_'s file, so target_ must already be on disk under its final name. For example, a with
// data, b linking to a, then c linking to a with data: b gives the set [a, b]; c relinks a and b
// to c's file and leaves [a, b, c].
void Extraction::joinLinkSet(const char* hardlink, bool gotData)
{
    std::vector<std::string> source;
    splitEntryPath(hardlink, linkParts_);
    if (isUnsafeEntryPath(hardlink) || !namesOnDisk(linkParts_, source))
        return;
    const std::string sourcePath = joined({source.begin(), source.end()});
    // Data for a file this run did not write: the link stands alone.
    if (!owners_.isWritten(sourcePath, joined(linkParts_)))
        return;
    const std::string targetPath = joined({target_.begin(), target_.end()});
    // A link to itself joins nothing.
    if (targetPath == sourcePath)
        return;
    auto& set = linkSets_[sourcePath];
    if (!set)
        set = std::make_shared<std::vector<std::vector<std::string>>>(1, source);
    if (gotData)
        relinkSet(*set);
    auto& own = linkSets_[targetPath];
    // Keeps a name that is repeated from being added to its set twice.
    if (own != set) {
        own = set;
        set->push_back(target_);
    }
}

// Takes the source's device and inode as the set's identity, then replaces each name still holding
// that file with a new link to target_'s file, made under a temporary name and renamed over the
// old one. A failing name is recorded and the rest are still done.
void Extraction::relinkSet(const std::vector<std::vector<std::string>>& set)
{
    Foundation::ErrorPtr error;
    const auto& source = set.front();
    struct stat old {};
    int fd = placement_.folder(source, source.size() - 1, false, &error);
    // With the source gone, no name can be matched, so nothing is relinked.
    if (fd < 0 || ::fstatat(fd, source.back().c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const int dataFolder = ::openat(placement_.folder(target_, target_.size() - 1, false, &error), ".",
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dataFolder < 0) {
        record(error ? error : errorFromWriteErrno(errno, placement_.describe(target_, target_.size())));
        return;
    }
    for (const auto& name : set) {
        // Only names still of the set's file: a later entry may have replaced one.
        struct stat st {};
        fd = placement_.folder(name, name.size() - 1, false, &error);
        if (fd < 0 || name == target_ || ::fstatat(fd, name.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_dev != old.st_dev || st.st_ino != old.st_ino)
            continue;
        std::string temporary;
        if (!DiskPlacement::makeTemporary(name.back(), temporary, [&](const char* t) {
                return ::linkat(dataFolder, target_.back().c_str(), fd, t, 0) == 0;
            }) ||
            ::renameat(fd, temporary.c_str(), fd, name.back().c_str()) != 0) {
            const int err = errno;
            // Empty when makeTemporary made nothing, so there is nothing to remove.
            if (!temporary.empty())
                ::unlinkat(fd, temporary.c_str(), 0);
            record(errorFromWriteErrno(err, placement_.describe(name, name.size())));
        }
    }
    ::close(dataFolder);
}

// Makes a pipe or device node under a temporary name, first as 0600, then sets the entry's mode
// and times. A device node refused with EPERM is not an error: it is counted, its name kept among
// the first 20, and false returned with outcome unchanged.
bool Extraction::placeNode(struct archive_entry* entry, const std::string& shown, int folderFd,
                           std::string& temporary, Outcome& outcome)
{
    // libarchive's file types are the system's own.
    const mode_t type = archive_entry_filetype(entry);
    const dev_t device = type == AE_IFIFO ? 0 : archive_entry_rdev(entry);
    if (!DiskPlacement::makeTemporary(target_.back(), temporary, [&](const char* t) {
            return ::mknodat(folderFd, t, type | 0600, device) == 0;
        })) {
        const int err = errno;
        // Named up to a limit: a hostile archive may hold millions.
        constexpr size_t namedLimit = 20;
        if (err == EPERM && type != AE_IFIFO) {
            if (unmadeCount_++ < namedLimit)
                unmadeDevices_.push_back(shown);
        } else
            outcome = failed(errorFromWriteErrno(err, placement_.describe(target_, target_.size())));
        return false;
    }
    const struct timespec times[2] = {
        timeOf(archive_entry_atime_is_set(entry), archive_entry_atime(entry), archive_entry_atime_nsec(entry)),
        timeOf(archive_entry_mtime_is_set(entry), archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)),
    };
    // On failure the half-made node is removed so no temporary name is left behind.
    if (::fchmodat(folderFd, temporary.c_str(), fileMode(entry), 0) != 0 ||
        ::utimensat(folderFd, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        ::unlinkat(folderFd, temporary.c_str(), 0);
        outcome = failed(errorFromWriteErrno(err, placement_.describe(target_, target_.size())));
        return false;
    }
    return true;
}

// True only when both names in the folder exist and are the same file, without following symbolic
// links.
bool Extraction::isSameFile(int folderFd, const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::fstatat(folderFd, a.c_str(), &sa, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(folderFd, b.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace Brackwen
