/*
 * Registers the archive formats a libarchive read handle will try, and answers questions about an
 * opened handle and its error text. The format tests mask archive_format with
 * ARCHIVE_FORMAT_BASE_MASK, so any variant of a format compares equal to its base. The message
 * tests look for fixed phrases of libarchive's error strings by substring.
 */
#include "Brackwen/EngineFormats.h"

#include <archive.h>

namespace Brackwen {

// Has to run on the handle before it is opened: libarchive only detects formats registered by
// then.
void supportArchiveFormats(struct archive* a)
{
    archive_read_support_format_7zip(a);
    archive_read_support_format_ar(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_empty(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_lha(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_xar(a);
    archive_read_support_format_zip(a);
}

bool isSevenZip(struct archive* a)
{
    return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP;
}

bool isRar(struct archive* a)
{
    int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    // RAR 4 and RAR 5 both count.
    return base == ARCHIVE_FORMAT_RAR || base == ARCHIVE_FORMAT_RAR_V5;
}

bool isZip(struct archive* a)
{
    return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

bool isEncryptedHeaderMessage(const std::string& message)
{
    return message.find("header is encrypted") != std::string::npos;
}

bool isUnknownCoderMessage(const std::string& message)
{
    return message.find("Unknown codec ID") != std::string::npos ||
           message.find("Unexpected codec ID") != std::string::npos;
}

bool isRarEncryptionMessage(const std::string& message)
{
    return message.find("RAR encryption support unavailable") != std::string::npos ||
           message.find("Encryption is not supported") != std::string::npos;
}

} // namespace Brackwen
