// File data: written in line, or read whole and handed to the writer
// threads, whose results are taken back in the archive's order.

#include "Brackwen/Extraction.h"

#include "Brackwen/ArchiveTimes.h"
#include "Brackwen/Crc32.h"
#include "Brackwen/EngineErrors.h"
#include "Brackwen/EngineFormats.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace Brackwen {

namespace {

// Files up to this size are read whole and written by a pool of threads:
// there, making the file costs more than its data. Past it, holding the
// data costs more than the threads win (measured on ext4).
constexpr int64_t smallFileLimit = int64_t(128) << 10;
// More data than its header said: no longer held in memory.
constexpr size_t smallFileDataLimit = size_t(1) << 20;

// The error number libarchive sets with its own bad-CRC message (its
// private ARCHIVE_ERRNO_MISC).
constexpr int libarchiveMiscErrno = -1;

// The CRC of the bytes written, against the one the zip gives, when
// libarchive does not check it; failing, it leaves libarchive's own error.
class DataCrc {
public:
    explicit DataCrc(std::optional<uint32_t> expected) : expected_(expected) {}
    void add(const void* block, size_t length, int64_t offset)
    {
        if (!expected_)
            return;
        inOrder_ = inOrder_ && offset == size_;
        crc_ = crc32Update(crc_, block, length);
        size_ += static_cast<int64_t>(length);
    }
    bool passed(struct archive* a) const
    {
        if (!expected_ || (inOrder_ && crc_ == *expected_))
            return true;
        archive_set_error(a, libarchiveMiscErrno, "ZIP bad CRC: 0x%lx should be 0x%lx", static_cast<unsigned long>(crc_),
                          static_cast<unsigned long>(*expected_));
        return false;
    }

private:
    std::optional<uint32_t> expected_;
    uint32_t crc_ = 0;
    int64_t size_ = 0;
    bool inOrder_ = true;
};

} // namespace

bool Extraction::expectedCrc(const VolumeReader& reader, struct archive_entry* entry, std::optional<uint32_t>& crc)
{
    const auto* crcs = reader.zipCrcs();
    if (!crcs || !isZip(reader.handle()))
        return true;
    const char* name = archive_entry_pathname(entry);
    if (entryIndex_ < crcs->size() && name && (*crcs)[entryIndex_].name == name) {
        crc = (*crcs)[entryIndex_].crc;
        return true;
    }
    record(engineError(ZODArchiverErrorDamaged, placement_.describe(target_, target_.size()),
                       "The archive reads differently than its central directory says."));
    return false;
}

bool Extraction::writeFile(VolumeReader& reader, struct archive_entry* entry, int folderFd,
                           const std::string& name, std::string& temporary, Outcome& outcome,
                           Foundation::ErrorPtr& fatal)
{
    struct archive* a = reader.handle();
    const std::string where = placement_.describe(target_, target_.size());
    std::optional<uint32_t> expected;
    if (!expectedCrc(reader, entry, expected)) {
        outcome = Outcome::next;
        return false;
    }
    DataCrc crc(expected);
    int fd = placement_.createUnnamed(folderFd);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = placement_.createTemporary(folderFd, name, temporary);
    if (fd < 0) {
        outcome = failed(errorFromWriteErrno(errno, where));
        return false;
    }
    auto discard = [&] {
        ::close(fd);
        if (!temporary.empty())
            ::unlinkat(folderFd, temporary.c_str(), 0);
    };
    const int64_t startBytes = bytesDone_;
    int64_t end = 0;
    int r;
    const void* block;
    size_t length;
    la_int64_t offset;
    while ((r = archive_read_data_block(a, &block, &length, &offset)) == ARCHIVE_OK) {
        if (task_.isCancelled()) {
            discard();
            outcome = Outcome::stop;
            return false;
        }
        if (const int err = DiskPlacement::writeAt(fd, static_cast<const char*>(block), length, offset)) {
            discard();
            fatal = errorFromWriteErrno(err, where);
            outcome = Outcome::stop;
            return false;
        }
        crc.add(block, length, offset);
        end = std::max<int64_t>(end, offset + static_cast<int64_t>(length));
        bytesDone_ += static_cast<int64_t>(length);
        task_.reportProgress(request_.everything ? reader.position() : bytesDone_, progressTotal_);
    }
    if (r == ARCHIVE_EOF && !crc.passed(a))
        r = ARCHIVE_WARN;
    if (r != ARCHIVE_EOF) {
        discard();
        bytesDone_ = startBytes;
        outcome = dataFailed(a, entry, r, fatal);
        return false;
    }
    const int64_t written = end;
    if (archive_entry_size_is_set(entry))
        end = std::max<int64_t>(end, archive_entry_size(entry));
    struct timespec times[2] = {
        timeOf(archive_entry_atime_is_set(entry), archive_entry_atime(entry), archive_entry_atime_nsec(entry)),
        timeOf(archive_entry_mtime_is_set(entry), archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)),
    };
    // A sparse tail was never written: only then does the size need setting.
    if ((end > written && ::ftruncate(fd, end) != 0) || ::fchmod(fd, fileMode(entry)) != 0 ||
        ::futimens(fd, times) != 0) {
        int err = errno;
        discard();
        outcome = failed(errorFromWriteErrno(err, where));
        return false;
    }
    // Named straight away when nothing is in the way; else under a
    // temporary name that the caller renames over it.
    if (unnamed && !DiskPlacement::nameComplete(fd, folderFd, name, temporary)) {
        int err = errno;
        discard();
        outcome = failed(errorFromWriteErrno(err, where));
        return false;
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlinkat(folderFd, (temporary.empty() ? name : temporary).c_str(), 0);
        fatal = errorFromWriteErrno(err, where);
        outcome = Outcome::stop;
        return false;
    }
    if (archive_entry_is_data_encrypted(entry)) {
        auto used = currentPassphrase();
        if (!used.empty())
            confirmed_ = used;
    }
    return true;
}

unsigned Extraction::writerThreads()
{
    // A folder takes one new file at a time: a third thread making files
    // beside two others mostly spins on the folder's lock, which costs
    // more system time than the wall time it wins (measured on ext4).
    const unsigned cores = std::thread::hardware_concurrency();
    return cores < 2 ? 0 : 2u;
}

bool Extraction::canQueue(struct archive_entry* entry) const
{
    return writer_ && archive_entry_size_is_set(entry) && archive_entry_size(entry) <= smallFileLimit &&
           !archive_entry_is_data_encrypted(entry) && archive_entry_sparse_count(entry) == 0;
}

bool Extraction::reusesQueuedPath() const
{
    std::string path;
    for (const auto& part : target_) {
        if (!path.empty())
            path += '/';
        path += part;
        if (queuedPaths_.count(path))
            return true;
    }
    return false;
}

Extraction::Outcome Extraction::queueFile(VolumeReader& reader, struct archive_entry* entry, int folderFd,
                                          const std::string& diskPath, const std::string& folderPath,
                                          Foundation::ErrorPtr& fatal)
{
    struct archive* a = reader.handle();
    std::optional<uint32_t> expected;
    if (!expectedCrc(reader, entry, expected))
        return Outcome::next;
    DataCrc crc(expected);
    ParallelFileWriter::File file;
    file.data.resize(static_cast<size_t>(archive_entry_size(entry)));
    const int64_t startBytes = bytesDone_;
    int r;
    const void* block;
    size_t length;
    la_int64_t offset;
    while ((r = archive_read_data_block(a, &block, &length, &offset)) == ARCHIVE_OK) {
        if (task_.isCancelled())
            return Outcome::stop;
        if (offset < 0 || static_cast<uint64_t>(offset) + length > smallFileDataLimit) {
            bytesDone_ = startBytes;
            record(engineError(ZODArchiverErrorDamaged, placement_.describe(target_, target_.size()),
                               "The entry holds more data than its header says."));
            return Outcome::next;
        }
        if (length == 0)
            continue; // an empty file's one block may have no bytes behind it
        if (static_cast<size_t>(offset) + length > file.data.size())
            file.data.resize(static_cast<size_t>(offset) + length);
        std::memcpy(file.data.data() + offset, block, length);
        crc.add(block, length, offset);
        bytesDone_ += static_cast<int64_t>(length);
        task_.reportProgress(request_.everything ? reader.position() : bytesDone_, progressTotal_);
    }
    if (r == ARCHIVE_EOF && !crc.passed(a))
        r = ARCHIVE_WARN;
    if (r != ARCHIVE_EOF) {
        bytesDone_ = startBytes;
        return dataFailed(a, entry, r, fatal);
    }
    file.mode = fileMode(entry);
    file.times[0] = timeOf(archive_entry_atime_is_set(entry), archive_entry_atime(entry), archive_entry_atime_nsec(entry));
    file.times[1] = timeOf(archive_entry_mtime_is_set(entry), archive_entry_mtime(entry), archive_entry_mtime_nsec(entry));
    // Files of one folder share one descriptor of it.
    if (!sharedFolder_ || sharedFolderPath_ != folderPath) {
        const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return failed(errorFromWriteErrno(errno, placement_.describe(target_, target_.size())));
        sharedFolder_ = std::make_shared<SharedFolder>(fd);
        sharedFolderPath_ = folderPath;
    }
    file.folder = sharedFolder_;
    file.name = target_.back();
    queued_.push_back({target_, diskPath});
    queuedPaths_.insert(diskPath);
    writer_->add(std::move(file));
    return takeWritten(false, fatal);
}

Extraction::Outcome Extraction::takeWritten(bool all, Foundation::ErrorPtr& fatal)
{
    Outcome outcome = Outcome::next;
    ParallelFileWriter::Result result;
    while (writer_ && writer_->takeOldest(result, all)) {
        QueuedFile file = std::move(queued_.front());
        queued_.pop_front();
        queuedPaths_.erase(file.diskPath);
        if (!result.error) {
            if (file.target.size() == 1)
                noteWritten(file.target.front(), false);
            owners_.markWritten(file.diskPath);
            noteFileWritten(file.diskPath);
            continue;
        }
        auto error = errorFromWriteErrno(result.error, placement_.describe(file.target, file.target.size()));
        if (result.whileWriting) {
            // Nothing after a failed write lands either.
            if (!fatal)
                fatal = std::move(error);
            outcome = Outcome::stop;
        } else if (failed(std::move(error)) == Outcome::stop) {
            outcome = Outcome::stop;
        }
    }
    return outcome;
}

mode_t Extraction::fileMode(struct archive_entry* entry)
{
    const mode_t mode = keptMode(archive_entry_perm(entry));
    return mode ? mode : 0600;
}

struct timespec Extraction::timeOf(bool isSet, time_t seconds, long nanoseconds)
{
    struct timespec t {};
    if (!isSet) {
        t.tv_nsec = UTIME_NOW;
        return t;
    }
    return fileTimeOfArchiveTime(seconds, nanoseconds);
}

} // namespace Brackwen
