/*
 * Implements file operations on POSIX calls and std::filesystem, and turns each failure into a
 * posixError value built from an errno and the path concerned. moveItem tries rename first, and
 * across file systems falls back to copyItem followed by removeItem. copyItem copies a whole tree
 * through copyTree and removes the partial copy on failure. urlForDirectory maps each folder kind
 * to a path that depends on the environment, and creates it through createDirectory when asked. A
 * process-wide atomic flag makes requests for the item-replacement folder fail.
 */
#include "Platform/Foundation/FileManager.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation {

namespace {

namespace fs = std::filesystem;

// Uses the variable when it is set and not empty, else the home folder joined with homeRelative.
// For example, with XDG_CACHE_HOME unset and home /home/u, ".cache" gives /home/u/.cache.
std::string environmentFolder(const char* variable, const char* homeRelative)
{
    QString dir = qEnvironmentVariable(variable);
    if (dir.isEmpty())
        dir = QDir::homePath() + "/" + homeRelative;
    return dir.toStdString();
}

} // namespace

namespace FileManager {

namespace {
// urlForDirectory reads this on every item-replacement request; being atomic, it can be set and
// read from different threads without a data race.
std::atomic<bool> itemReplacementUnobtainable{false};
}

void setItemReplacementDirectoryUnobtainable(bool value)
{
    itemReplacementUnobtainable.store(value);
}

bool fileExists(const std::string& path, bool* isDirectory)
{
    struct stat st;
    // An empty path counts as missing without calling stat. stat follows links, so a dangling link
    // reports false.
    const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

ErrorPtr createDirectory(const std::string& path, bool withIntermediateDirectories, std::optional<mode_t> mode)
{
    const mode_t leafMode = mode.value_or(0777);
    if (withIntermediateDirectories) {
        bool isDir = false;
        // With intermediates, an existing folder ends the recursion with success, while an
        // existing file gives EEXIST.
        if (fileExists(path, &isDir)) {
            return isDir ? nullptr : posixError(EEXIST, path);
        }
        // Parents are made first, recursively and with the default mode, so only the last folder
        // gets `mode`. The recursion ends when removing the last component leaves the path empty
        // or unchanged.
        const std::string parent = deletingLastPathComponent(path);
        if (!parent.empty() && parent != path) {
            if (auto error = createDirectory(parent, true))
                return error;
        }
    }
    if (::mkdir(path.c_str(), leafMode) != 0) {
        const int e = errno;
        bool isDir = false;
        // Another process may have made it in the meantime.
        if (e == EEXIST && withIntermediateDirectories && fileExists(path, &isDir) && isDir)
            return nullptr;
        return posixError(e, path);
    }
    // mkdir applies the umask; an explicit mode is wanted as given.
    if (mode && ::chmod(path.c_str(), *mode) != 0)
        return posixError(errno, path);
    return nullptr;
}

ErrorPtr removeItem(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present and is
    // removed itself. A status error makes exists false and is reported as ENOENT.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return posixError(ENOENT, path);
    fs::remove_all(path, ec);
    std::error_code ignored;
    if (ec == std::errc::permission_denied && fs::is_directory(fs::symlink_status(path, ignored))) {
        // A folder without write permission (copies keep modes) cannot be
        // emptied until its owner may write it again.
        ::chmod(path.c_str(), 0700);
        std::error_code walk;
        // The walk skips folders it may not list and stops at its first error; the second
        // remove_all then reports whatever still remains.
        for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, walk), end;
             !walk && it != end; it.increment(walk))
            if (fs::is_directory(it->symlink_status(walk)))
                ::chmod(it->path().c_str(), 0700);
        ec.clear();
        fs::remove_all(path, ec);
    }
    // Only the error of the last remove_all decides the result.
    return ec ? posixError(ec.value(), path) : nullptr;
}

namespace {

// Copies one item and, for a folder, everything in it, keeping what `cp -a`
// keeps short of the owner: permission bits and access and modification
// times, of links too. A folder gets its mode and times only after its
// children are in: a read-only one could not be filled, and each child
// written would move its modification time. Returns the failed errno and
// its path, or 0.
int copyTree(const std::string& source, const std::string& destination, std::string& failedPath)
{
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) {
        failedPath = source;
        return errno;
    }
    // Access time first, then modification time, the order utimensat expects.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    auto fail = [&](const std::string& path) {
        failedPath = path;
        return errno;
    };
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(source, ec);
        if (ec) {
            failedPath = source;
            return ec.value();
        }
        if (::symlink(target.c_str(), destination.c_str()) != 0)
            return fail(destination);
        // AT_SYMLINK_NOFOLLOW sets the link's own times. A link returns here, so the chmod below
        // never touches it.
        if (::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(destination);
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // The copy is created owner-writable; the source's own mode is applied only after the
        // children are in.
        if (::mkdir(destination.c_str(), 0700) != 0)
            return fail(destination);
        std::error_code ec;
        std::vector<std::string> names;
        // The folder is fully listed before any child is copied; an error while listing fails the
        // whole copy with the source as its path.
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) {
            failedPath = source;
            return ec.value();
        }
        for (const std::string& name : names)
            if (int e = copyTree(source + "/" + name, destination + "/" + name, failedPath))
                return e;
    } else if (S_ISREG(st.st_mode)) {
        std::error_code ec;
        // copy_options::none fails when the destination already exists.
        fs::copy_file(source, destination, fs::copy_options::none, ec);
        if (ec) {
            failedPath = destination;
            return ec.value();
        }
    } else {
        // Devices, pipes and sockets are not copied, as before.
        failedPath = source;
        return ENOTSUP;
    }
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    if (::chmod(destination.c_str(), st.st_mode & 07777) != 0)
        return fail(destination);
    if (::utimensat(AT_FDCWD, destination.c_str(), times, 0) != 0)
        return fail(destination);
    return 0;
}

} // namespace

// Neither check follows links: a missing source gives ENOENT, and any existing destination, even a
// dangling link, gives EEXIST. On failure the partial copy is removed, its removal error is
// ignored, and the error names the path copyTree reported.
ErrorPtr copyItem(const std::string& source, const std::string& destination)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(source, ec)))
        return posixError(ENOENT, source);
    if (fs::exists(fs::symlink_status(destination, ec)))
        return posixError(EEXIST, destination);
    std::string failedPath;
    if (int e = copyTree(source, destination, failedPath)) {
        removeItem(destination);
        return posixError(e, failedPath);
    }
    return nullptr;
}

ErrorPtr moveItem(const std::string& source, const std::string& destination)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(source, ec)))
        return posixError(ENOENT, source);
    if (fs::exists(fs::symlink_status(destination, ec)))
        return posixError(EEXIST, destination);
    // rename works within one file system. EXDEV means the paths are on different file systems, so
    // the code copies and then removes the source; if that removal fails, the copy stays and the
    // removal error is returned.
    if (::rename(source.c_str(), destination.c_str()) == 0)
        return nullptr;
    if (errno != EXDEV)
        return posixError(errno, source);
    if (auto error = copyItem(source, destination))
        return error;
    return removeItem(source);
}

Result<std::vector<std::string>, ErrorPtr> contentsOfDirectory(const std::string& path)
{
    using R = Result<std::vector<std::string>, ErrorPtr>;
    std::error_code ec;
    // Only opening the folder reports an error as a value; the range-for below uses the throwing
    // increment, so a failure partway through the listing throws
    // std::filesystem::filesystem_error.
    fs::directory_iterator it(path, ec);
    if (ec)
        return R::failure(posixError(ec.value(), path));
    std::vector<std::string> names;
    for (const auto& entry : it)
        names.push_back(entry.path().filename().string());
    // Sorted bytewise in std::string order, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return R::success(std::move(names));
}

// appropriateFor is not read, so every request for one kind yields the same path.
Result<URL, ErrorPtr> urlForDirectory(SearchPathDirectory directory, const std::optional<URL>&, bool create)
{
    using R = Result<URL, ErrorPtr>;
    std::string path;
    std::optional<mode_t> mode;
    switch (directory) {
    case SearchPathDirectory::documentDirectory:
        path = environmentFolder("XDG_DATA_HOME", ".local/share") + "/" + kApplicationGroupIdentifier + "/Documents";
        break;
    case SearchPathDirectory::libraryDirectory:
    case SearchPathDirectory::applicationSupportDirectory:
        path = environmentFolder("XDG_DATA_HOME", ".local/share");
        break;
    case SearchPathDirectory::itemReplacementDirectory:
        path = environmentFolder("XDG_CACHE_HOME", ".cache") + "/" + kApplicationGroupIdentifier + "/TemporaryItems";
        // The flag is checked before anything is created, so while it is set the request fails
        // without touching the disk.
        if (itemReplacementUnobtainable.load())
            return R::failure(posixError(EACCES, path));
        // Only the item-replacement folder gets an explicit mode; the other kinds are created with
        // 0777 less the umask.
        mode = 0700;
        break;
    }
    bool isDir = false;
    // An existing item that is not a folder gives ENOTDIR; a missing folder with create false
    // gives ENOENT.
    if (fileExists(path, &isDir)) {
        if (!isDir)
            return R::failure(posixError(ENOTDIR, path));
    } else if (!create) {
        return R::failure(posixError(ENOENT, path));
    } else if (auto error = createDirectory(path, true, mode)) {
        return R::failure(error);
    }
    return R::success(URL::fileURLWithPath(path, true));
}

std::string temporaryDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    // A trailing slash is dropped by appending a character and deleting the last component:
    // "/tmp/" becomes "/tmp/x", then "/tmp". The size check keeps a lone "/" as it is.
    return path.size() > 1 && path.back() == '/' ? deletingLastPathComponent(path + "x") : path;
}

} // namespace FileManager
} // namespace Foundation
