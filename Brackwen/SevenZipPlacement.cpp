/*
 * Moves the entries 7zz wrote into a staging folder into the destination, one top-level name per
 * place call. placeEntry first passes each staged entry through admit, which checks for
 * cancellation, refuses links whose target leaves the destination and clears set-id bits. It then
 * either renames the entry into place or, when both sides are folders, recurses into the children
 * so that each one meets what already exists. A folder that moves whole is first walked by
 * vetStagedFolder, which admits everything below it and deletes refused links. A taken place goes
 * to resolveConflict, whose replace-all or skip-all answer is kept for later conflicts, except
 * when that place is one of the archive's own volumes.
 */
#include "Brackwen/SevenZipPlacement.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Brackwen {

namespace {

Foundation::ErrorPtr writeError(int err, const std::string& path)
{
    // A full disk and an exceeded quota both become the disk-full code; any other errno is a plain
    // write failure. The system message is attached in both cases.
    int64_t code = (err == ENOSPC || err == EDQUOT) ? ZODArchiverErrorDiskFull : ZODArchiverErrorCannotWrite;
    return ZODArchiverMakeError(code, {{Foundation::NSFilePathErrorKey, path},
                                       {ZODArchiverUnderlyingMessageKey, std::string(std::strerror(err))}});
}

std::vector<std::string> childrenOf(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives no names, so a merge into it places nothing and a vet
    // finds nothing to check.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(std::move(n));
        }
        ::closedir(dir);
    }
    return names;
}

} // namespace

// Walks the target's parts starting from the folder that holds the link: each named part goes one
// level down and each .. goes one level up, and the link is refused as soon as the depth drops
// below the destination. Example: for relativePath a/b/l the depth starts at 2; ../../x goes to 1,
// 0, then 1 and is kept, while ../../../x reaches -1 and is refused. Empty and absolute targets
// are refused outright.
bool linkStaysInside(const std::string& relativePath, const std::string& target)
{
    if (target.empty() || target.front() == '/')
        return false;
    // Depth of the folder holding the link, below the destination.
    long depth = 0;
    for (char c : relativePath)
        depth += (c == '/');
    size_t start = 0;
    // The loop runs while start <= size so that the part after the last slash is counted too;
    // empty parts (from doubled or trailing slashes) and . change nothing.
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

SevenZipPlacement::SevenZipPlacement(std::string destination, SevenZipConflictHandler conflictHandler,
                                     std::function<bool()> isCancelled, const std::vector<std::string>& volumes)
    : destination_(std::move(destination))
    , conflictHandler_(std::move(conflictHandler))
    , isCancelled_(std::move(isCancelled))
{
    // Volumes are kept by device and inode, so a volume reached by another path still matches; a
    // volume that cannot be stat'd is left out of the list.
    for (const auto& volume : volumes) {
        struct stat st;
        if (::stat(volume.c_str(), &st) == 0)
            volumes_.push_back({st.st_dev, st.st_ino});
    }
}

Foundation::ErrorPtr SevenZipPlacement::place(const std::string& source, const std::string& name)
{
    return placeEntry(source, destination_ + "/" + name, name);
}

// A stored replace-all or skip-all answer is returned without asking again, and with no handler
// every taken place is replaced. A cancel answer sets *stop to a cancellation error and returns
// false, which placeEntry passes up.
bool SevenZipPlacement::resolveConflict(const std::string& relative, Foundation::ErrorPtr* stop)
{
    if (replaceAll_)
        return *replaceAll_;
    if (!conflictHandler_)
        return true;
    switch (conflictHandler_(relative)) {
    case ArchiverConflictResolving::replace:
        return true;
    case ArchiverConflictResolving::replaceAll:
        replaceAll_ = true;
        return true;
    case ArchiverConflictResolving::skip:
        return false;
    case ArchiverConflictResolving::skipAll:
        replaceAll_ = false;
        return false;
    case ArchiverConflictResolving::cancel:
        break;
    }
    *stop = ZODArchiverMakeError(ZODArchiverErrorCancelled);
    return false;
}

Foundation::ErrorPtr SevenZipPlacement::placeEntry(const std::string& source, const std::string& target,
                                                   const std::string& relative)
{
    struct stat st;
    bool admitted = false;
    if (auto error = admit(source, relative, st, admitted))
        return error;
    if (!admitted)
        return nullptr;

    struct stat existing;
    // lstat rather than stat: a link at the target is seen as a link, so a folder is never merged
    // through a link into some other place.
    const bool taken = ::lstat(target.c_str(), &existing) == 0;
    const bool merge = taken && S_ISDIR(st.st_mode) && S_ISDIR(existing.st_mode);

    // A folder with nothing to merge into is checked where it was staged and
    // later moved in one rename; one that merges into an existing folder is
    // placed entry by entry, so each entry meets what is already there.
    if (S_ISDIR(st.st_mode) && !merge) {
        if (auto error = vetStagedFolder(source, st, relative))
            return error;
    }

    // A taken place that is one of the archive's volumes is never replaced; the entry is only
    // recorded and stays staged.
    if (taken && !merge) {
        for (const auto& [device, inode] : volumes_) {
            if (existing.st_dev == device && existing.st_ino == inode) {
                refusedForTheArchive_.push_back(target);
                return nullptr;
            }
        }
        Foundation::ErrorPtr stop;
        // A skip leaves stop empty, so no error is returned and the entry stays in staging; only a
        // cancel returns an error here.
        if (!resolveConflict(relative, &stop))
            return stop;
        // A file replaces a file (or a link) in one rename, so a failed move
        // keeps the old one; only a folder in the way is removed first.
        if (S_ISDIR(st.st_mode) || S_ISDIR(existing.st_mode)) {
            std::error_code ec;
            std::filesystem::remove_all(target, ec); // a link is removed, not followed
            if (ec)
                return writeError(ec.value(), target);
        }
    }

    if (!merge) {
        // rename replaces an existing file or link at target in one step; when source and target
        // sit on different file systems it fails and errno reports why.
        if (::rename(source.c_str(), target.c_str()) != 0)
            return writeError(errno, target);
        return nullptr;
    }
    // Merge case: each child is placed below the existing folder under the same rules, so
    // conflicts are asked child by child. The first error stops the walk and leaves the later
    // children staged.
    for (const auto& child : childrenOf(source)) {
        if (auto error = placeEntry(source + "/" + child, target + "/" + child, relative + "/" + child))
            return error;
    }
    return nullptr;
}

Foundation::ErrorPtr SevenZipPlacement::admit(const std::string& source, const std::string& relative, struct stat& st,
                                              bool& admitted)
{
    admitted = false;
    // Cancellation is checked for every entry, including entries inside merges and vets, so a long
    // placement stops between entries.
    if (isCancelled_ && isCancelled_())
        return ZODArchiverMakeError(ZODArchiverErrorCancelled);
    if (::lstat(source.c_str(), &st) != 0)
        return ZODArchiverMakeError(ZODArchiverErrorItemNotFound, {{Foundation::NSFilePathErrorKey, relative}});
    if (S_ISLNK(st.st_mode)) {
        // The buffer is one byte longer than lstat's size, and the result is cut to what readlink
        // returned. If readlink fails the target is empty, which linkStaysInside refuses.
        std::string linkTarget(size_t(st.st_size) + 1, '\0');
        ssize_t n = ::readlink(source.c_str(), linkTarget.data(), linkTarget.size());
        linkTarget.resize(n > 0 ? size_t(n) : 0);
        // A refused link is only recorded: admitted stays false and no error is returned, so the
        // extraction goes on.
        if (!linkStaysInside(relative, linkTarget)) {
            refused_.push_back(relative);
            return nullptr;
        }
    }
    // Masking with 01777 keeps the permission and sticky bits and drops set-user-id and
    // set-group-id.
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && (st.st_mode & (S_ISUID | S_ISGID)) != 0)
        ::chmod(source.c_str(), st.st_mode & 01777);
    admitted = true;
    return nullptr;
}

// Recurses through a folder that will be renamed whole, so a link at any depth gets the same test
// that place gives top-level entries. Refused links are unlinked from the staged tree so they do
// not move in with it.
Foundation::ErrorPtr SevenZipPlacement::vetStagedFolder(const std::string& folder, const struct stat& folderStat,
                                                        const std::string& relative)
{
    bool removed = false;
    for (const auto& child : childrenOf(folder)) {
        const std::string source = folder + "/" + child, childRelative = relative + "/" + child;
        struct stat st;
        bool admitted = false;
        if (auto error = admit(source, childRelative, st, admitted))
            return error;
        if (!admitted) {
            ::unlink(source.c_str());
            removed = true;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (auto error = vetStagedFolder(source, st, childRelative))
                return error;
        }
    }
    if (removed) {
        // Taking the refused link out touched the folder's time.
        timespec times[2] = {folderStat.st_atim, folderStat.st_mtim};
        ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return nullptr;
}

} // namespace Brackwen
