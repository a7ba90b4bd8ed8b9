/*
 * Presents the volumes of a set to libarchive as one continuous byte stream, through its
 * callbacks. checkVolumes stats each file, records each volume's start offset and size, and
 * rejects a set with a volume missing. open and the skip and seek callbacks depend on those sizes.
 * open reads the first bytes to choose direct reads, an XzDecoder in front of libarchive, or a
 * DecodeAhead thread. It then opens libarchive and retries in raw format when no archive format is
 * recognised. moveTo maps an offset in the whole stream onto a volume and a file position.
 */
#include "Brackwen/VolumeReader.h"

#include "Brackwen/EngineErrors.h"
#include "Brackwen/EngineFormats.h"
#include "Brackwen/VolumeNames.h"

#include <archive.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Brackwen {

namespace {
constexpr size_t blockSize = 1 << 20;
// readVolumes is DecodeAhead's read function and fills its blocks, so a read must fit in one of
// them.
static_assert(blockSize <= DecodeAhead::blockSize);
}

// Runs once per process. A UTF-8 LC_CTYPE is kept, otherwise the environment's locale is tried,
// and C.UTF-8 is the fallback when that is not UTF-8 either.
void ensureUTF8Locale()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset && std::strcmp(codeset, "UTF-8") == 0)
            return;
        if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
            std::setlocale(LC_CTYPE, "C.UTF-8");
    });
}

VolumeReader::VolumeReader(std::vector<std::string> paths)
{
    // Start and size stay zero until checkVolumes fills them in.
    for (auto& p : paths)
        volumes_.push_back({std::move(p), 0, 0});
}

VolumeReader::~VolumeReader()
{
    if (archive_)
        archive_read_free(archive_);
    ahead_.reset();
    closeFile();
}

Foundation::ErrorPtr VolumeReader::checkVolumes()
{
    if (volumes_.empty())
        return engineError(ZODArchiverErrorInvalidArgument, {}, "No archive path was given.");
    // Reset so that a repeated check does not add the sizes twice.
    totalSize_ = 0;
    for (auto& v : volumes_) {
        struct stat st {};
        if (::stat(v.path.c_str(), &st) != 0)
            return engineError(errno == ENOENT || errno == ENOTDIR ? ZODArchiverErrorFileNotFound
                                                                   : ZODArchiverErrorFileNotReadable,
                               v.path, std::strerror(errno));
        if (!S_ISREG(st.st_mode) || ::access(v.path.c_str(), R_OK) != 0)
            return engineError(ZODArchiverErrorFileNotReadable, v.path);
        v.start = totalSize_;
        // Example: volumes of 100 and 150 bytes start at 0 and 100, and totalSize_ becomes 250.
        v.size = st.st_size;
        totalSize_ += st.st_size;
    }
    std::vector<std::string> paths;
    for (const auto& v : volumes_)
        paths.push_back(v.path);
    // A gap in the set's names is reported as data that ends early, with the missing volume's
    // name.
    if (auto missing = missingVolumeName(paths))
        return engineError(ZODArchiverErrorUnexpectedEnd, *missing, "This volume of the set is missing");
    return nullptr;
}

// Name for the single entry of a raw read: the first volume's file name without a trailing
// compression extension. Example: "logs.tar.gz" gives "logs.tar" and "a.tgz" gives "a.tar". The
// match is case-sensitive, and at least one character must remain.
std::string VolumeReader::rawEntryName() const
{
    std::string name = volumes_.empty() ? std::string("data") : volumes_.front().path;
    if (auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    static const char* const extensions[] = {".gz", ".bz2", ".xz", ".zst", ".Z", ".lz4", ".lzma", ".lz", ".lzo", ".uu", ".zstd"};
    for (const char* ext : extensions) {
        size_t n = std::strlen(ext);
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) {
            name.erase(name.size() - n);
            return name;
        }
    }
    if (name.size() > 4 && (name.ends_with(".tgz") || name.ends_with(".tbz") || name.ends_with(".txz")))
        return name.substr(0, name.size() - 4) + ".tar";
    return name;
}

Foundation::ErrorPtr VolumeReader::open(const std::vector<std::string>& passphrases, PassphraseCallback callback,
                                        void* callbackData)
{
    callback_ = callback;
    callbackData_ = callbackData;
    ensureUTF8Locale();
    // Left uninitialised: every byte handed to libarchive is read first, and
    // a reader is opened per analysis and extraction.
    if (!buffer_)
        buffer_ = std::make_unique_for_overwrite<char[]>(blockSize);
    if (!volumes_.empty()) {
        unsigned char head[6];
        const size_t n = readHead(head, sizeof head);
        // An xz stream is recognised only from a full six-byte head, while DecodeAhead is asked
        // about any head at all.
        xzStream_ = n == sizeof head && XzDecoder::startsStream(head, sizeof head);
        aheadStream_ = n > 0 && DecodeAhead::startsStream(head, n);
        if (xzStream_) {
            const int last = ::open(volumes_.back().path.c_str(), O_RDONLY | O_CLOEXEC);
            // The threaded xz decoder is used unless XzDecoder::isStored reports true for the last
            // volume. An unopenable last volume also leaves it threaded.
            xzThreaded_ = last < 0 || !XzDecoder::isStored(last, volumes_.back().size, totalSize_);
            if (last >= 0)
                ::close(last);
        }
    }
    if (xzStream_ && !xzInput_)
        xzInput_ = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
    Foundation::ErrorPtr error = openWith(false, passphrases);
    // Only an unsupported format leads to a raw retry. The raw result is kept only when a
    // compression layer was found, so a plain file of unknown format still fails with the first
    // error.
    if (error && error->code() == ZODArchiverErrorUnsupportedFormat) {
        Foundation::ErrorPtr rawError = openWith(true, passphrases);
        if (!rawError && (xzStream_ || ahead_ || archive_filter_count(archive_) > 1))
            return nullptr;
        return error;
    }
    return error;
}

size_t VolumeReader::readHead(unsigned char* into, size_t size) const
{
    // A first volume may be shorter than the head.
    size_t got = 0;
    for (const auto& v : volumes_) {
        const int fd = ::open(v.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        ssize_t n = 0;
        // Each volume is read until the head is full, the file ends or a read fails. A short first
        // volume is continued from the next one.
        for (off_t at = 0; got < size && (n = ::pread(fd, into + got, size - got, at)) > 0; at += n)
            got += size_t(n);
        ::close(fd);
        if (got == size || n < 0)
            break;
    }
    return got;
}

Foundation::ErrorPtr VolumeReader::openWith(bool raw, const std::vector<std::string>& passphrases)
{
    if (archive_)
        archive_read_free(archive_);
    ahead_.reset();
    // Resets the file, volume index, position and recorded errno, so the next read starts at
    // offset 0.
    auto rewind = [this] {
        closeFile();
        current_ = 0;
        position_ = 0;
        readErrno_ = 0;
    };
    rewind();
    // DecodeAhead reads through readVolumes, and its second function lets it start again from
    // offset 0.
    if (aheadStream_ && moveTo(0))
        ahead_ = DecodeAhead::start([this](struct archive* a, char* into) { return readVolumes(a, into); },
                                    [this](struct archive* a) {
                                        if (moveTo(0))
                                            return true;
                                        archive_set_error(a, readErrno_, "%s", std::strerror(readErrno_));
                                        return false;
                                    });
    // Not decoded ahead after all: read directly, from the start.
    if (aheadStream_ && !ahead_)
        rewind();
    raw_ = raw;
    xz_ = xzStream_ ? std::make_unique<XzDecoder>(xzThreaded_) : nullptr;
    archive_ = archive_read_new();
    archive_read_support_filter_all(archive_);
    if (raw)
        archive_read_support_format_raw(archive_);
    else
        supportArchiveFormats(archive_);
    // libarchive's CRC-32 (zlib's) costs a third of the time stored data
    // takes; a seeking read hands the entries out in the order of zipCrcs_.
    zipCrcs_.reset();
    // Own CRCs are used only for a single, directly read volume in a non-raw open. If libarchive
    // refuses the option, the list is dropped and libarchive keeps checking CRCs itself.
    if (zipCrcsToCaller_ && !raw && volumes_.size() == 1 && !xz_ && !ahead_) {
        zipCrcs_ = zipEntryCrcs(volumes_.front().path);
        if (zipCrcs_ && archive_read_set_format_option(archive_, "zip", "ignorecrc32", "1") != ARCHIVE_OK)
            zipCrcs_.reset();
    }
    for (const auto& p : passphrases)
        archive_read_add_passphrase(archive_, p.c_str());
    if (callback_)
        archive_read_set_passphrase_callback(archive_, callbackData_, callback_);
    archive_read_set_open_callback(archive_, openCallback);
    archive_read_set_read_callback(archive_, readCallback);
    // Skip and seek work on file offsets, so they are offered only when libarchive sees the file's
    // own bytes, not decoded ones.
    if (!xz_ && !ahead_) {
        archive_read_set_skip_callback(archive_, skipCallback);
        archive_read_set_seek_callback(archive_, seekCallback);
    }
    archive_read_set_close_callback(archive_, closeCallback);
    archive_read_set_callback_data(archive_, this);
    if (archive_read_open1(archive_) != ARCHIVE_OK) {
        if (ahead_) {
            // Stopped first: until then the decoding thread owns readErrno_.
            const int handed = ahead_->readErrno();
            ahead_.reset();
            readErrno_ = handed;
        }
        // A read error on a volume outranks any format message.
        if (readErrno_)
            return engineError(ZODArchiverErrorFileNotReadable, volumes_[current_].path, std::strerror(readErrno_));
        // A damaged or cut .xz is what it is, even when the damage comes
        // within what libarchive reads ahead to tell the format.
        if (xz_ && xz_->message())
            return errorFromReadMessage(xz_->message(), 0, volumes_.front().path);
        auto error = errorFromArchiveRead(archive_, volumes_.front().path);
        // Whatever fails to open as an archive is not one we can read.
        if (error->code() == ZODArchiverErrorUnknown || error->code() == ZODArchiverErrorDamaged)
            return engineError(ZODArchiverErrorUnsupportedFormat, volumes_.front().path, archiveMessage(archive_));
        return error;
    }
    return nullptr;
}

void VolumeReader::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool VolumeReader::moveTo(int64_t offset)
{
    size_t index = 0;
    // The last volume takes every offset past the others. Example: sizes 100 and 100 map offset
    // 150 to volume 1 at 50, and offset 100 to volume 1 at 0.
    while (index + 1 < volumes_.size() && offset >= volumes_[index].start + volumes_[index].size)
        ++index;
    // The file is reopened only when the volume changes or no file is open. A failure leaves its
    // errno in readErrno_.
    if (index != current_ || fd_ < 0) {
        closeFile();
        current_ = index;
        fd_ = ::open(volumes_[current_].path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            readErrno_ = errno;
            return false;
        }
    }
    if (::lseek(fd_, offset - volumes_[current_].start, SEEK_SET) < 0) {
        readErrno_ = errno;
        return false;
    }
    position_ = offset;
    return true;
}

int VolumeReader::openCallback(struct archive* a, void* self)
{
    auto* r = static_cast<VolumeReader*>(self);
    // With DecodeAhead running, the thread does the reading, so there is nothing to position here.
    if (r->ahead_)
        return ARCHIVE_OK;
    if (!r->moveTo(0)) {
        archive_set_error(a, r->readErrno_, "%s", std::strerror(r->readErrno_));
        return ARCHIVE_FATAL;
    }
    return ARCHIVE_OK;
}

long VolumeReader::readVolumes(struct archive* a, char* into)
{
    for (;;) {
        // After a rewind or a failed open, reading resumes by reopening at position_.
        if (fd_ < 0 && !moveTo(position_)) {
            archive_set_error(a, readErrno_, "%s", std::strerror(readErrno_));
            return -1;
        }
        ssize_t n = ::read(fd_, into, blockSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            readErrno_ = errno;
            archive_set_error(a, errno, "%s: %s", volumes_[current_].path.c_str(), std::strerror(errno));
            return -1;
        }
        // End of a volume moves on to the next one, skipping empty ones. Zero is returned only at
        // the end of the last volume.
        if (n == 0) {
            if (current_ + 1 >= volumes_.size())
                return 0;
            // On to the next volume.
            if (!moveTo(volumes_[current_ + 1].start)) {
                archive_set_error(a, readErrno_, "%s", std::strerror(readErrno_));
                return -1;
            }
            continue;
        }
        position_ += n;
        return static_cast<long>(n);
    }
}

bool VolumeReader::stopped(struct archive* a) const
{
    // Cancellation ends a read with ECANCELED, which libarchive then reports.
    if (!cancelled_ || !cancelled_())
        return false;
    archive_set_error(a, ECANCELED, "Cancelled.");
    return true;
}

long VolumeReader::readCallback(struct archive* a, void* self, const void** buffer)
{
    auto* r = static_cast<VolumeReader*>(self);
    if (r->stopped(a))
        return -1;
    if (r->ahead_)
        return r->ahead_->read(a, buffer);
    *buffer = r->buffer_.get();
    if (!r->xz_)
        return r->readVolumes(a, r->buffer_.get());
    // Raw volume bytes go into xzInput_ and decoded bytes come out in buffer_. The input's end
    // calls finish, so the decoder can report a cut stream.
    XzDecoder& xz = *r->xz_;
    for (;;) {
        if (xz.needsInput()) {
            const long n = r->readVolumes(a, reinterpret_cast<char*>(r->xzInput_.get()));
            if (n < 0)
                return -1;
            if (n == 0)
                xz.finish();
            else
                xz.feed(r->xzInput_.get(), size_t(n));
        }
        const long n = xz.decode(reinterpret_cast<unsigned char*>(r->buffer_.get()), blockSize);
        if (n < 0) {
            archive_set_error(a, -1, "%s", xz.message()); // no errno: the message tells
            return -1;
        }
        // Zero output before the stream's end means the decoder needs more input, so the loop
        // reads again.
        if (n > 0 || xz.ended())
            return n;
    }
}

int64_t VolumeReader::skipCallback(struct archive* a, void* self, int64_t request)
{
    auto* r = static_cast<VolumeReader*>(self);
    if (r->stopped(a))
        return 0;
    // The request comes from a header: it may claim more than any file holds.
    const int64_t from = r->position_;
    // Example: with 1000 bytes in all, position 900 and a request of 500, the target is 1000 and
    // 100 bytes are reported skipped. Comparing against the remaining size avoids overflowing from
    // + request, and a negative request skips nothing.
    const int64_t target = request >= r->totalSize_ - from ? r->totalSize_ : from + std::max<int64_t>(request, 0);
    if (!r->moveTo(target))
        return 0;
    return target - from;
}

int64_t VolumeReader::seekCallback(struct archive* a, void* self, int64_t offset, int whence)
{
    auto* r = static_cast<VolumeReader*>(self);
    if (r->stopped(a))
        return ARCHIVE_FATAL;
    int64_t target = offset;
    // SEEK_CUR counts from position_ and SEEK_END from totalSize_. A sum that overflows fails.
    if (whence != SEEK_SET && __builtin_add_overflow(whence == SEEK_CUR ? int64_t(r->position_) : r->totalSize_, offset, &target))
        return ARCHIVE_FATAL;
    if (target < 0 || target > r->totalSize_)
        return ARCHIVE_FATAL;
    if (!r->moveTo(target))
        return ARCHIVE_FATAL;
    return target;
}

int VolumeReader::closeCallback(struct archive*, void* self)
{
    auto* r = static_cast<VolumeReader*>(self);
    // Stops the decoding thread and closes the volume's file.
    r->ahead_.reset();
    r->closeFile();
    return ARCHIVE_OK;
}

} // namespace Brackwen
