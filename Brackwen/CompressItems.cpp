// ZODArchiver::compressItems: the pre-walk, then one writer (libarchive, or
// 7zz for 7z) into a private folder beside the destination; the archive is
// renamed into place only when it is complete, so a failed or cancelled
// compression leaves nothing at the destination.

#include "Brackwen/ArchiverTaskImpl.h"
#include "Brackwen/CompressOptions.h"
#include "Brackwen/CompressSources.h"
#include "Brackwen/EntryNames.h"
#include "Brackwen/OwnedFolders.h"
#include "Brackwen/SevenZipBackend.h"
#include "Brackwen/WriterLibarchive.h"
#include "Brackwen/ZODArchiver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Brackwen {

namespace {

// Full disk or quota (ENOSPC, EDQUOT) becomes DiskFull; any other errno becomes CannotWrite, with
// the path and the strerror text.
Foundation::ErrorPtr destinationError(int err, const std::string& path)
{
    int64_t code = (err == ENOSPC || err == EDQUOT) ? ZODArchiverErrorDiskFull : ZODArchiverErrorCannotWrite;
    return ZODArchiverMakeError(code, {{Foundation::NSFilePathErrorKey, path},
                                       {ZODArchiverUnderlyingMessageKey, std::string(std::strerror(err))}});
}

// The folder nearest to `folder` that lies in none of the trees being
// archived and on the same file system (the archive is renamed from it),
// or `folder` itself when there is none that can be written.
std::string outsideSources(const std::string& folder, const std::vector<std::string>& items)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path place = fs::weakly_canonical(fs::absolute(folder), ec);
    // The original folder's device is kept so the chosen folder can be compared with it.
    struct stat home {};
    if (ec || ::stat(folder.c_str(), &home) != 0)
        return folder;
    // The loop repeats until nothing moves, because stepping out of one item's tree can land
    // inside another. For example, with folder /x/y/z and items /x/y and /x, the first pass moves
    // to /x and then to /.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& item : items) {
            const fs::path source = fs::weakly_canonical(fs::absolute(item), ec);
            const fs::path inside = place.lexically_relative(source);
            // Only a place inside the source (a relative path not starting with "..") moves out.
            // The parent test stops an endless loop when the item is the root, whose parent is
            // itself.
            if (ec || inside.empty() || *inside.begin() == ".." || source.parent_path() == place)
                continue;
            place = source.parent_path();
            moved = true;
        }
    }
    struct stat there {};
    // rename cannot cross file systems, so the place must share the folder's device and be
    // writable and searchable. Otherwise the destination folder is used.
    if (::stat(place.c_str(), &there) != 0 || there.st_dev != home.st_dev || ::access(place.c_str(), W_OK | X_OK) != 0)
        return folder;
    return place.string();
}

// The private folder that holds the archive while it is written, outside
// the sources where it can be, so that no walk over them meets it.
class WorkFolder {
public:
    WorkFolder(const std::string& folder, const std::vector<std::string>& items)
    {
        const std::string parent = outsideSources(folder, items);
        removeAbandonedFolders(parent);
        path_ = makeOwnedFolder(parent, "archive");
        // If the folder outside the sources cannot be made, it falls back to the destination
        // folder. An empty path_ means both attempts failed.
        if (path_.empty() && parent != folder) {
            removeAbandonedFolders(folder);
            path_ = makeOwnedFolder(folder, "archive");
        }
    }
    // After a successful rename the archive is no longer inside, so this removes only what a
    // failed or cancelled write left behind. Errors are ignored.
    ~WorkFolder()
    {
        if (path_.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

Foundation::ErrorPtr writeWithLibarchive(ArchiverTaskImpl& task, const std::string& archivePath,
                                         const CompressPlan& plan, const WriterSettings& settings)
{
    // O_EXCL fails rather than overwrite an existing file. The mode is narrowed by the umask.
    int fd = ::open(archivePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return destinationError(errno, archivePath);
    // libarchive reports bytes in pieces; done sums them so that progress is cumulative against
    // the planned total.
    int64_t done = 0;
    WriterControl control{[&task] { return task.isCancelled(); },
                          [&](int64_t bytes) {
                              done += bytes;
                              task.reportProgress(done, plan.totalBytes);
                          }};
    auto written = writeArchive(fd, plan, settings, control);
    // The descriptor is always closed before returning. A write failure is reported in preference
    // to a close failure, and a failing close alone still fails the compression.
    int closeError = ::close(fd) == 0 ? 0 : errno;
    if (written.isFailure())
        return written.error();
    if (closeError != 0)
        return destinationError(closeError, archivePath);
    return nullptr;
}

Foundation::ErrorPtr writeWithSevenZip(ArchiverTaskImpl& task, const std::string& archivePath,
                                       const std::vector<std::string>& items, const CompressPlan& plan,
                                       const CompressSettings& settings, bool ignoreHidden)
{
    // 7zz stores a source it cannot open as an empty file without failing:
    // each is opened here first, so that one that cannot be read is named.
    for (const auto& source : plan.entries) {
        struct stat status {};
        OpenedSource opened;
        // The OpenedSource closes each file again at the end of its iteration; only the error
        // matters here.
        if (auto error = openSource(source, status, opened))
            return error;
    }
    SevenZipCompression compression{items, archivePath, settings.sevenZipLevel, settings.writer.passphrase,
                                    settings.encryptHeader, ignoreHidden};
    SevenZipControl control{[&task] { return task.isCancelled(); },
                            [&](double fraction) {
                                // 7zz reports a fraction, which is scaled to bytes. For example,
                                // 0.25 of 1000 planned bytes reports 250.
                                task.reportProgress(int64_t(fraction * double(plan.totalBytes)), plan.totalBytes);
                            }};
    auto written = sevenZipCompress(compression, control);
    return written.isFailure() ? written.error() : nullptr;
}

Foundation::ErrorPtr compress(ArchiverTaskImpl& task, const std::vector<std::string>& items,
                              const std::string& destination, const ZODArchiverPreference& preference)
{
    auto settings = compressSettingsFor(preference, !sevenZipProgram().empty());
    if (settings.isFailure())
        return settings.error();

    std::filesystem::path target(destination);
    // A destination such as "out/" has an empty file name and is rejected.
    if (destination.empty() || target.filename().empty())
        return ZODArchiverMakeError(ZODArchiverErrorInvalidArgument, {{Foundation::NSFilePathErrorKey, destination}});
    // A bare name such as "a.zip" gives the folder ".".
    std::string folder = target.parent_path().empty() ? std::string(".") : target.parent_path().string();

    auto plan = planCompression(items, preference.ignoreHiddenUnixFiles(), [&task] { return task.isCancelled(); });
    if (plan.isFailure())
        return plan.error();
    task.reportProgress(0, plan.value().totalBytes, true);

    WorkFolder work(folder, items);
    // The error is built from errno as left by the last failed folder creation.
    if (work.path().empty())
        return destinationError(errno, folder);
    // The archive carries the destination's file name, so the rename only changes its folder.
    const std::string archivePath = work.path() + "/" + target.filename().string();

    Foundation::ErrorPtr error =
        settings.value().useSevenZip
            ? writeWithSevenZip(task, archivePath, items, plan.value(), settings.value(),
                                preference.ignoreHiddenUnixFiles())
            : writeWithLibarchive(task, archivePath, plan.value(), settings.value().writer);
    if (error)
        return error;
    if (task.isCancelled())
        return ZODArchiverMakeError(ZODArchiverErrorCancelled);
    // rename replaces any file already at the destination in one step. It works because the work
    // folder is on the destination's file system whenever outsideSources could find one.
    if (::rename(archivePath.c_str(), destination.c_str()) != 0)
        return destinationError(errno, destination);
    // A cancel that came during the rename still reports Cancelled: take the
    // archive back out so the outcome holds.
    if (task.isCancelled()) {
        ::unlink(destination.c_str());
        return ZODArchiverMakeError(ZODArchiverErrorCancelled);
    }
    return nullptr;
}

} // namespace

} // namespace Brackwen

ZODArchiverTaskPtr ZODArchiver::compressItems(std::vector<std::string> items, std::string destination,
                                              ZODArchiverPreference preference, Foundation::ProgressPtr progress,
                                              Completion completionHandler, Dispatch::QueuePtr workQueue,
                                              Dispatch::QueuePtr handlerQueue)
{
    // The items, destination and a copy of the preference are moved into the task, which runs
    // later on the work queue.
    auto work = [items = std::move(items), destination = std::move(destination),
                 preference = preference.copy()](Brackwen::ArchiverTaskImpl& t) {
        return Brackwen::compress(t, items, destination, preference);
    };
    // A null error means success; the handler is skipped when none was given.
    auto completion = [completionHandler = std::move(completionHandler)](Foundation::ErrorPtr error,
                                                                         ZODArchiverTaskPtr t) {
        if (!completionHandler)
            return;
        const bool success = !error;
        completionHandler(success, std::move(error), std::move(t));
    };
    auto formatter = [](int64_t done, int64_t total) {
        return Brackwen::formatByteCount(done) + " of " + Brackwen::formatByteCount(total);
    };
    auto task = Brackwen::ArchiverTaskImpl::make(std::move(workQueue), std::move(handlerQueue), std::move(work),
                                                 std::move(completion), std::move(progress), std::move(formatter));
    return task;
}
