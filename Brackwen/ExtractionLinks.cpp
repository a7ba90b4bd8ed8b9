// Hard and symbolic links, each made under a temporary name beside its
// target and renamed into place by the entry loop.

#include "Brackwen/Extraction.h"

#include "Brackwen/EngineErrors.h"
#include "Brackwen/EntryNames.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Brackwen {

bool Extraction::placeHardLink(const char* hardlink, const std::string& shown, int& folderFd,
                               std::string& temporary, Outcome& outcome)
{
    if (isUnsafeEntryPath(hardlink)) {
        record(engineError(ZODArchiverErrorUnsafeEntry, shown, "The hard link's target leaves the destination folder."));
        return false;
    }
    splitEntryPath(hardlink, linkParts_);
    std::vector<std::string> sourceParts;
    if (!namesOnDisk(linkParts_, sourceParts) ||
        !owners_.isWritten(joined({sourceParts.begin(), sourceParts.end()}), joined(linkParts_))) {
        record(engineError(ZODArchiverErrorUnsafeEntry, shown, "The hard link's target was not extracted."));
        return false;
    }
    Foundation::ErrorPtr error;
    int sourceFd = ::openat(placement_.folder(sourceParts, sourceParts.size() - 1, false, &error), ".",
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folderFd = placement_.folder(target_, target_.size() - 1, true, &error);
    if (sourceFd < 0 || folderFd < 0) {
        if (sourceFd >= 0)
            ::close(sourceFd);
        outcome = failed(error ? error : errorFromWriteErrno(errno, shown));
        return false;
    }
    const bool linked = DiskPlacement::makeTemporary(target_.back(), temporary, [&](const char* t) {
        return ::linkat(sourceFd, sourceParts.back().c_str(), folderFd, t, 0) == 0;
    });
    int err = errno;
    ::close(sourceFd);
    if (!linked)
        outcome = failed(errorFromWriteErrno(err, placement_.describe(target_, target_.size())));
    return linked;
}

bool Extraction::placeSymbolicLink(const char* linkTarget, int folderFd, std::string& temporary, Outcome& outcome)
{
    if (linkTarget && DiskPlacement::makeTemporary(target_.back(), temporary, [&](const char* t) {
            return ::symlinkat(linkTarget, folderFd, t) == 0;
        }))
        return true;
    outcome = failed(errorFromWriteErrno(linkTarget ? errno : EINVAL, placement_.describe(target_, target_.size())));
    return false;
}

bool Extraction::isSameFile(int folderFd, const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::fstatat(folderFd, a.c_str(), &sa, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(folderFd, b.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace Brackwen
