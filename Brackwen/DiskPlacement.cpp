#include "Brackwen/DiskPlacement.h"

#include "Brackwen/EngineErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Brackwen {

Foundation::ErrorPtr DiskPlacement::open(const std::string& destination)
{
    destination_ = destination;
    destinationFd_ = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    unnamedWorks_ = ::access("/proc/self/fd", X_OK) == 0;
    if (destinationFd_ >= 0)
        return nullptr;
    const int err = errno;
    if (err == ENOENT)
        return engineError(ZODArchiverErrorCannotWrite, destination, "The destination folder does not exist");
    if (err == ENOTDIR)
        return engineError(ZODArchiverErrorCannotWrite, destination, "The destination is not a folder");
    return errorFromWriteErrno(err, destination);
}

DiskPlacement::~DiskPlacement()
{
    closeCached();
    if (destinationFd_ >= 0)
        ::close(destinationFd_);
}

void DiskPlacement::closeCached()
{
    if (cachedFd_ >= 0)
        ::close(cachedFd_);
    cachedFd_ = -1;
    cachedPath_.clear();
}

std::string DiskPlacement::describe(const std::vector<std::string>& components, size_t count) const
{
    std::string path = destination_;
    for (size_t i = 0; i < count && i < components.size(); ++i)
        path += "/" + components[i];
    return path;
}

int DiskPlacement::folder(const std::vector<std::string>& components, size_t count, bool create,
                          Foundation::ErrorPtr* error)
{
    if (count == 0)
        return destinationFd_;
    if (cachedFd_ >= 0 && cachedPath_.size() == count &&
        std::equal(cachedPath_.begin(), cachedPath_.end(), components.begin()))
        return cachedFd_;
    closeCached();
    blockedAt_ = -1;
    int fd = destinationFd_;
    for (size_t i = 0; i < count; ++i) {
        int next = ::openat(fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            const bool made = ::mkdirat(fd, components[i].c_str(), 0755) == 0;
            if (!made && errno != EEXIST) {
                int err = errno;
                if (fd != destinationFd_)
                    ::close(fd);
                *error = errorFromWriteErrno(err, describe(components, i + 1));
                return -1;
            }
            if (made) {
                created_.emplace_back(components.begin(), components.begin() + static_cast<long>(i) + 1);
                std::string path;
                for (const auto& part : created_.back())
                    path += (path.empty() ? "" : "/") + part;
                madePaths_.insert(std::move(path));
            }
            next = ::openat(fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        int err = errno;
        if (fd != destinationFd_)
            ::close(fd);
        if (next < 0) {
            // A link (ELOOP) or a file (ENOTDIR) where a folder should be.
            if (err == ELOOP || err == ENOTDIR) {
                blockedAt_ = static_cast<long>(i);
                *error = engineError(ZODArchiverErrorUnsafeEntry, describe(components, count),
                                     "Cannot extract through a symbolic link or a file: " + describe(components, i + 1));
            } else
                *error = errorFromWriteErrno(err, describe(components, i + 1));
            return -1;
        }
        fd = next;
    }
    cachedFd_ = fd;
    cachedPath_.assign(components.begin(), components.begin() + static_cast<long>(count));
    return fd;
}

void DiskPlacement::removeEmptyCreatedFolders()
{
    // Newest first: a folder is made after the folder that holds it.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        Foundation::ErrorPtr error;
        int parent = folder(*it, it->size() - 1, false, &error);
        if (parent >= 0)
            ::unlinkat(parent, it->back().c_str(), AT_REMOVEDIR);
    }
    created_.clear();
    madePaths_.clear();
    closeCached();
}

namespace {

// A short stem of the entry's name (whole characters) keeps a leftover
// recognisable; the length stays far below any file system's limit however
// long the name is.
std::string temporaryBeside(const std::string& name)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr size_t stemLimit = 40;
    size_t stem = std::min(name.size(), stemLimit);
    while (stem > 0 && stem < name.size() && (static_cast<unsigned char>(name[stem]) & 0xC0) == 0x80)
        --stem;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(random() & 0xffffffffffffULL));
    return "." + name.substr(0, stem) + suffix + ".part";
}

// linkat(2) names an unnamed file only through its /proc link (AT_EMPTY_PATH
// needs a capability users lack).
bool linkUnnamed(int fd, int folderFd, const std::string& name)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

bool DiskPlacement::makeTemporary(const std::string& name, std::string& temporaryName,
                                  const std::function<bool(const char*)>& make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName = temporaryBeside(name);
        if (make(temporaryName.c_str()))
            return true;
        if (errno != EEXIST)
            break;
    }
    const int err = errno;
    temporaryName.clear();
    errno = err;
    return false;
}

int DiskPlacement::createTemporary(int folderFd, const std::string& name, std::string& temporaryName)
{
    int fd = -1;
    makeTemporary(name, temporaryName, [&](const char* temporary) {
        fd = ::openat(folderFd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd >= 0;
    });
    return fd;
}

int DiskPlacement::createUnnamed(int folderFd)
{
    if (!unnamedWorks_)
        return -1;
    int fd = ::openat(folderFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Not supported here (or no /proc to name it through later): a probe
    // that fails once fails for every file.
    unnamedWorks_ = false;
    return -1;
}

bool DiskPlacement::nameComplete(int fd, int folderFd, const std::string& name, std::string& temporaryName)
{
    if (linkUnnamed(fd, folderFd, name))
        return true;
    if (errno != EEXIST)
        return false;
    return makeTemporary(name, temporaryName,
                         [&](const char* temporary) { return linkUnnamed(fd, folderFd, temporary); });
}

bool DiskPlacement::replaceWithFolder(const std::vector<std::string>& components, size_t index,
                                      Foundation::ErrorPtr* error)
{
    const int parent = folder(components, index, false, error);
    if (parent < 0)
        return false;
    const std::string& name = components[index];
    const std::string where = describe(components, index + 1);
    // The new folder takes the name in one exchange, so a failure keeps what
    // was there; the item then under the temporary name is the one replaced.
    std::string temporary;
    if (!makeTemporary(name, temporary, [&](const char* t) { return ::mkdirat(parent, t, 0755) == 0; })) {
        *error = errorFromWriteErrno(errno, where);
        return false;
    }
    if (::renameat2(parent, temporary.c_str(), parent, name.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlinkat(parent, temporary.c_str(), 0);
    } else {
        // No exchange on this file system: the item goes first.
        ::unlinkat(parent, temporary.c_str(), AT_REMOVEDIR);
        if (::unlinkat(parent, name.c_str(), 0) != 0 || ::mkdirat(parent, name.c_str(), 0755) != 0) {
            *error = errorFromWriteErrno(errno, where);
            return false;
        }
    }
    closeCached();
    created_.emplace_back(components.begin(), components.begin() + static_cast<long>(index) + 1);
    std::string path;
    for (const auto& part : created_.back())
        path += (path.empty() ? "" : "/") + part;
    madePaths_.insert(std::move(path));
    return true;
}

int DiskPlacement::writeAt(int fd, const char* data, size_t size, off_t offset)
{
    // The kernel copies a megabyte-sized write into the page cache at half
    // the speed of the same bytes in pieces that stay in the core's cache:
    // a stored 7z took four times as long as 7zz to extract.
    constexpr size_t piece = size_t(128) << 10;
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, std::min(size, piece), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return 0;
}

} // namespace Brackwen
