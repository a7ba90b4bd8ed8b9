/*
 * Walks the items to be archived before anything is written and builds a CompressPlan: one entry
 * for each directory, regular file and symbolic link, in depth-first order with names sorted
 * inside each folder, plus the sum of the regular files' sizes for progress. Entries of any other
 * type are left out without an error. planCompression checks each top-level item's name and
 * rejects duplicates, then hands it to Walker::add, which recurses. openSource is called later,
 * when an entry is written, and reopens a planned regular file by its path.
 */
#include "Brackwen/CompressSources.h"

#include "Brackwen/ZODArchiverError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace Brackwen {

// Missing paths (ENOENT, ENOTDIR) become FileNotFound; every other errno becomes
// SourceNotReadable, carrying the path and the strerror text.
Foundation::ErrorPtr sourceError(int err, const std::string& path)
{
    int64_t code = (err == ENOENT || err == ENOTDIR) ? ZODArchiverErrorFileNotFound : ZODArchiverErrorSourceNotReadable;
    return ZODArchiverMakeError(code, {{Foundation::NSFilePathErrorKey, path},
                                       {ZODArchiverUnderlyingMessageKey, std::string(std::strerror(err))}});
}

OpenedSource::~OpenedSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Foundation::ErrorPtr openSource(const CompressSource& source, struct stat& status, OpenedSource& opened)
{
    // Non-regular entries keep the lstat result from planning. Regular files get a fresh fstat
    // below, so their size may differ from the planned one.
    status = source.status;
    if ((status.st_mode & S_IFMT) != S_IFREG)
        return nullptr;
    // O_NOFOLLOW makes the open fail if the path has been replaced by a symbolic link since
    // planning, so the link's target is never read as the file.
    opened.fd_ = ::open(source.diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (opened.fd_ < 0 || ::fstat(opened.fd_, &status) != 0)
        return sourceError(errno, source.diskPath);
    // The path now names something that is not a regular file, so it is reported with EINVAL.
    if (!S_ISREG(status.st_mode))
        return sourceError(EINVAL, source.diskPath);
    return nullptr;
}

namespace {

bool isHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

class Walker {
public:
    Walker(bool ignoreHidden, const std::function<bool()>& isCancelled)
        : ignoreHidden_(ignoreHidden), isCancelled_(isCancelled) {}

    // Cancellation is checked once per entry, so a large tree stops promptly. The first error or
    // cancel ends the whole walk.
    Foundation::ErrorPtr add(const std::string& diskPath, const std::string& entryName)
    {
        if (isCancelled_ && isCancelled_())
            return ZODArchiverMakeError(ZODArchiverErrorCancelled);
        CompressSource source{diskPath, entryName, {}, {}};
        if (::lstat(diskPath.c_str(), &source.status) != 0)
            return sourceError(errno, diskPath);
        const mode_t type = source.status.st_mode & S_IFMT;
        if (type == S_IFLNK) {
            // For a link, lstat's st_size is the target's length. The extra 256 bytes leave room
            // if the link changed in between. readlink writes no terminating null, so the string
            // is cut to n.
            std::string target(size_t(source.status.st_size) + 256, '\0');
            ssize_t n = ::readlink(diskPath.c_str(), target.data(), target.size());
            if (n < 0)
                return sourceError(errno, diskPath);
            target.resize(size_t(n));
            source.linkTarget = std::move(target);
        } else if (type == S_IFREG) {
            plan.totalBytes += source.status.st_size;
        } else if (type != S_IFDIR) {
            // Devices, sockets and fifos are skipped silently: they are neither planned nor
            // counted.
            return nullptr;
        }
        plan.entries.push_back(std::move(source));
        if (type != S_IFDIR)
            return nullptr;

        DIR* dir = ::opendir(diskPath.c_str());
        if (!dir)
            return sourceError(errno, diskPath);
        std::vector<std::string> names;
        // readdir returns null both at the end and on an error, so errno is cleared first to tell
        // the two apart.
        errno = 0;
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || (ignoreHidden_ && isHidden(name)))
                continue;
            names.push_back(std::move(name));
        }
        int readError = errno;
        ::closedir(dir);
        if (readError != 0)
            return sourceError(readError, diskPath);
        // Plain byte-order sorting gives the same entry order on every run, whatever order readdir
        // returns.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (auto error = add(diskPath + "/" + name, entryName + "/" + name))
                return error;
        }
        return nullptr;
    }

    CompressPlan plan;

private:
    bool ignoreHidden_;
    // This is a reference, so the function passed to planCompression must outlive the walker.
    const std::function<bool()>& isCancelled_;
};

} // namespace

Foundation::Result<CompressPlan, Foundation::ErrorPtr>
planCompression(const std::vector<std::string>& items, bool ignoreHidden, const std::function<bool()>& isCancelled)
{
    using R = Foundation::Result<CompressPlan, Foundation::ErrorPtr>;
    if (items.empty())
        return R::failure(ZODArchiverMakeError(ZODArchiverErrorInvalidArgument));
    Walker walker(ignoreHidden, isCancelled);
    std::map<std::string, std::string> itemNamed;
    // Each item is taken by value so its trailing slashes can be trimmed. For example, "/a/docs//"
    // gives the name "docs". "/" is kept, and then yields an empty name, which is rejected.
    for (std::string item : items) {
        while (item.size() > 1 && item.back() == '/')
            item.pop_back();
        std::string name = item.substr(item.find_last_of('/') + 1);
        if (name.empty() || name == "." || name == "..")
            return R::failure(ZODArchiverMakeError(ZODArchiverErrorInvalidArgument,
                                                   {{Foundation::NSFilePathErrorKey, item}}));
        // Hidden top-level items are dropped before the duplicate check, so a hidden item never
        // clashes with anything.
        if (ignoreHidden && isHidden(name))
            continue;
        // Two entries of one name: an extraction would keep only one of them.
        if (auto [it, added] = itemNamed.emplace(name, item); !added)
            return R::failure(ZODArchiverMakeError(
                ZODArchiverErrorInvalidArgument,
                {{ZODArchiverUnderlyingMessageKey, "Both " + it->second + " and " + item + " would be stored as " + name}}));
        if (auto error = walker.add(item, name))
            return R::failure(error);
    }
    return R::success(std::move(walker.plan));
}

} // namespace Brackwen
