/*
 * Turns libarchive and errno failures into engine errors that carry a code, the path and the
 * underlying message. Read failures are sorted by errno first, then by words in libarchive's
 * message, in a fixed order in which the first match wins. Write failures only single out a full
 * disk and the messages that refuse a path. A read failure that matches nothing stays Unknown, and
 * a write failure stays CannotWrite.
 */
#include "Brackwen/EngineErrors.h"

#include <archive.h>

#include <cerrno>
#include <cstring>

namespace Brackwen {

namespace {

bool contains(const std::string& text, const char* part)
{
    // The match is case-sensitive, which is why the lists below give both capitalisations.
    return text.find(part) != std::string::npos;
}

// A header that a reader will not take, told without a damage word and
// without an errno ("Special header too large", "Too many special headers").
bool isRefusedHeaderMessage(const std::string& message)
{
    for (const char* part : {"too large", "too small", "too long", "Too many", "too many", "Header error",
                             "Header type error", "Couldn't find out"})
        if (contains(message, part))
            return true;
    return false;
}

} // namespace

Foundation::ErrorPtr engineError(int64_t code, const std::string& path, const std::string& message)
{
    Foundation::UserInfo info;
    // An empty path or message is left out of the info rather than stored empty.
    if (!path.empty())
        info[Foundation::NSFilePathErrorKey] = path;
    if (!message.empty())
        info[ZODArchiverUnderlyingMessageKey] = message;
    return ZODArchiverMakeError(code, std::move(info));
}

std::string archiveMessage(struct archive* a)
{
    const char* text = a ? archive_error_string(a) : nullptr;
    // A null handle or an error with no string gives an empty message, which errorFromReadMessage
    // counts as an unexpected end.
    return text ? text : std::string();
}

Foundation::ErrorPtr errorFromArchiveRead(struct archive* a, const std::string& path)
{
    return errorFromReadMessage(archiveMessage(a), a ? archive_errno(a) : 0, path);
}

Foundation::ErrorPtr errorFromReadMessage(const std::string& message, int err, const std::string& path)
{
    int64_t code = ZODArchiverErrorUnknown;
    // The order decides the code. ENOSPC with a "Truncated" message is DiskFull. "Passphrase
    // required" is tested before "encrypt", so it is not taken as unsupported. "Unsupported
    // compression method" meets "compression method" first and becomes UnsupportedMethod rather
    // than UnsupportedFormat.
    if (err == ENOSPC)
        code = ZODArchiverErrorDiskFull;
    else if (err == ENOENT)
        code = ZODArchiverErrorFileNotFound;
    else if (err == EACCES || err == EPERM || err == EISDIR || err == EIO)
        code = ZODArchiverErrorFileNotReadable;
    else if (message.empty())
        // 7z reports a missing trailing volume with no message at all.
        code = ZODArchiverErrorUnexpectedEnd;
    else if (contains(message, "Truncated") || contains(message, "truncated") || contains(message, "Premature end"))
        code = ZODArchiverErrorUnexpectedEnd;
    else if (contains(message, "Unrecognized archive format"))
        code = ZODArchiverErrorUnsupportedFormat;
    else if (contains(message, "ncorrect passphrase") || contains(message, "bad Authentication code"))
        code = ZODArchiverErrorWrongPassphrase;
    else if (contains(message, "Passphrase required"))
        code = ZODArchiverErrorPassphraseRequired;
    else if (contains(message, "encrypt") || contains(message, "Encrypt"))
        code = ZODArchiverErrorUnsupportedFormat;
    else if (contains(message, "compression method") || contains(message, "Unknown codec") ||
             contains(message, "Unexpected codec"))
        code = ZODArchiverErrorUnsupportedMethod;
    else if (contains(message, "Unsupported"))
        code = ZODArchiverErrorUnsupportedFormat;
    else if (err == EILSEQ || contains(message, "CRC") || contains(message, "crc") ||
             contains(message, "Damaged") || contains(message, "damaged") || contains(message, "corrupt") ||
             contains(message, "Invalid") || contains(message, "invalid") || contains(message, "decompression failed") ||
             contains(message, "checksum") || contains(message, "sum error") || contains(message, "Bad ") || contains(message, "bad ") ||
             contains(message, "Malformed") || contains(message, "malformed") || contains(message, "negative") ||
             contains(message, "Inconsistent") || contains(message, "Mismatch") || contains(message, "Illegal") ||
             contains(message, "overflow") || isRefusedHeaderMessage(message))
        code = ZODArchiverErrorDamaged;
    // Whatever the code, libarchive's own words are kept as the underlying message.
    return engineError(code, path, message);
}

Foundation::ErrorPtr errorFromWriteErrno(int err, const std::string& path)
{
    int64_t code = ZODArchiverErrorCannotWrite;
    // A full disk and an exhausted quota count alike as DiskFull.
    if (err == ENOSPC || err == EDQUOT)
        code = ZODArchiverErrorDiskFull;
    // strerror gives the text, as errno carries no message of its own.
    return engineError(code, path, std::strerror(err));
}

Foundation::ErrorPtr errorFromArchiveWrite(struct archive* a, const std::string& path)
{
    const std::string message = archiveMessage(a);
    const int err = a ? archive_errno(a) : 0;
    // Only a libarchive handle that refuses an entry's path gives these three messages; any other
    // text without a disk-full errno stays CannotWrite.
    int64_t code = ZODArchiverErrorCannotWrite;
    if (err == ENOSPC || err == EDQUOT)
        code = ZODArchiverErrorDiskFull;
    else if (contains(message, "Path contains '..'") || contains(message, "Path is absolute") ||
             contains(message, "through symlink"))
        code = ZODArchiverErrorUnsafeEntry;
    return engineError(code, path, message);
}

} // namespace Brackwen
