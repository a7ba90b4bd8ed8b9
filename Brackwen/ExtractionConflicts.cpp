// What is in an entry's way: the conflict question, the archive itself
// (never replaced), and items where a folder must go.

#include "Brackwen/Extraction.h"

#include "Brackwen/EngineErrors.h"

#include <fcntl.h>

namespace Brackwen {

// Looks without following links, so a symbolic link in the way is itself the conflict; any failure
// to stat counts as nothing in the way. The archive's files are matched by device and inode, so a
// hard link to one is refused too.
Extraction::Conflict Extraction::resolveConflict(int folderFd, const std::string& name)
{
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Conflict::write;
    for (const auto& [device, inode] : volumes_)
        if (st.st_dev == device && st.st_ino == inode)
            return Conflict::refuse;
    // Without a handler everything is replaced; a remembered replace-all or skip-all answers
    // without asking.
    if (policy_ == Policy::replaceAll || !request_.conflictHandler)
        return Conflict::write;
    if (policy_ == Policy::skipAll)
        return Conflict::skip;
    auto handler = request_.conflictHandler;
    // cancel is handed to ask as the fallback answer, and any answer not listed below also
    // cancels.
    uint64_t answer = task_.ask<uint64_t>([handler, name] { return handler(name); },
                                          static_cast<uint64_t>(ArchiverConflictResolving::cancel));
    switch (static_cast<ArchiverConflictResolving>(answer)) {
    case ArchiverConflictResolving::replace:
        return Conflict::write;
    case ArchiverConflictResolving::replaceAll:
        policy_ = Policy::replaceAll;
        return Conflict::write;
    case ArchiverConflictResolving::skip:
        return Conflict::skip;
    case ArchiverConflictResolving::skipAll:
        policy_ = Policy::skipAll;
        return Conflict::skip;
    default:
        return Conflict::cancel;
    }
}

Foundation::ErrorPtr Extraction::archiveInTheWay(size_t count) const
{
    return engineError(ZODArchiverErrorCannotWrite, placement_.describe(target_, count),
                       "The archive being read is in the way; it is never replaced by its own entries.");
}

// Each pass tries to make the folder. When an item blocks it, blockedAt gives that component's
// index, and the user decides about the item in its parent folder; on `write` the item is replaced
// by a folder and the pass repeats. For example, a file at a/b blocking a/b/c asks about b in a.
// The passes are capped at count + 1.
int Extraction::folderOf(size_t count, Outcome& outcome)
{
    Foundation::ErrorPtr error;
    for (size_t attempt = 0; attempt <= count; ++attempt) {
        const int fd = placement_.folder(target_, count, true, &error);
        if (fd >= 0)
            return fd;
        const long at = placement_.blockedAt();
        const std::string path = joined({target_.begin(), target_.begin() + at + 1});
        if (at < 0)
            break;
        const int parent = placement_.folder(target_, static_cast<size_t>(at), false, &error);
        if (parent < 0)
            break;
        switch (resolveConflict(parent, target_[static_cast<size_t>(at)])) {
        case Conflict::skip:
            // isBelowSkipped then drops every later entry below this path.
            skipped_.insert(path);
            outcome = Outcome::next;
            return -1;
        case Conflict::cancel:
            task_.cancel();
            outcome = Outcome::stop;
            return -1;
        case Conflict::refuse:
            outcome = failed(archiveInTheWay(static_cast<size_t>(at) + 1));
            return -1;
        case Conflict::write:
            break;
        }
        if (!placement_.replaceWithFolder(target_, static_cast<size_t>(at), &error))
            break;
    }
    outcome = failed(std::move(error));
    return -1;
}

// Checks each leading part of target_, the whole path included: with "a/b" skipped, target a/b/c
// is found at its second step.
bool Extraction::isBelowSkipped() const
{
    if (skipped_.empty())
        return false;
    std::string path;
    for (const auto& part : target_) {
        if (!path.empty())
            path += '/';
        path += part;
        if (skipped_.count(path))
            return true;
    }
    return false;
}

} // namespace Brackwen
