/*
 * Reads a zip's central directory straight from the file. findDirectory scans the tail for the end
 * record and follows a zip64 locator when the 32-bit fields are saturated. readCentralDirectory
 * loads the directory bytes and parses each record, taking overflowing values from the zip64 extra
 * field. The public functions build on these: a bare entry count, the names found in the local
 * headers, and CRCs that are returned only when the central directory, the local headers and the
 * data descriptors agree.
 */
#include "Brackwen/ZipDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Brackwen {

namespace {

constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t zip64LocatorSignature = 0x07064b50;
constexpr uint32_t zip64EndSignature = 0x06064b50;
// endSize is the fixed part of the end record; the comment that follows it can be up to
// maxCommentSize bytes, since its length field has 16 bits.
constexpr size_t endSize = 22;
constexpr size_t zip64LocatorSize = 20;
constexpr size_t maxCommentSize = 0xffff;

// Reads `bytes` bytes as a little-endian number, starting from the last byte. For example, {0x01,
// 0x02} with bytes 2 gives 0x0201.
uint64_t little(const unsigned char* p, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// pread may return fewer bytes than asked, so the loop resumes where it stopped. Both an error and
// end of file (n == 0) count as failure.
bool readAt(int fd, unsigned char* into, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size, offset);
        if (n <= 0)
            return false;
        into += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// count, size and offset describe the whole central directory as the end record (or the zip64 end
// record) states them.
struct Directory {
    uint64_t count = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool severalDisks = false;
};

class File {
public:
    // fd is -1 when open fails; every caller checks this before using it.
    explicit File(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    const int fd;
};

// Returns nullopt for files shorter than an end record, for a failed read, and when no record
// fits.
std::optional<Directory> findDirectory(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(endSize))
        return std::nullopt;
    const size_t size = static_cast<size_t>(st.st_size);
    // Enough tail to hold an end record with the longest comment plus a zip64 locator before it:
    // 22 + 65535 + 20 = 65577 bytes, or the whole file when it is smaller.
    const size_t tail = std::min(size, endSize + maxCommentSize + zip64LocatorSize);
    std::vector<unsigned char> bytes(tail);
    if (!readAt(fd, bytes.data(), tail, static_cast<off_t>(size - tail)))
        return std::nullopt;
    // The last record whose comment ends the file.
    for (size_t i = tail - endSize + 1; i-- > 0;) {
        const unsigned char* end = bytes.data() + i;
        // A candidate counts only if the 16-bit comment length at offset 20 makes it end exactly
        // at the file's end. For example, with no comment the record must start at tail - 22. This
        // check rejects the signature bytes when they occur by chance inside a comment.
        if (little(end, 4) != endSignature || i + endSize + little(end + 20, 2) != tail)
            continue;
        // Offset 10 holds the total entry count, 12 the directory size and 16 its offset; non-zero
        // disk numbers at 4 and 6 mark a multi-disk archive.
        Directory directory{little(end + 10, 2), little(end + 12, 4), little(end + 16, 4),
                            little(end + 4, 2) != 0 || little(end + 6, 2) != 0};
        // A saturated field (0xffff or 0xffffffff) means the true value lives in the zip64 end
        // record.
        const bool zip64 = directory.count == 0xffff || directory.size == 0xffffffff || directory.offset == 0xffffffff;
        // When the record is too close to the start, or no locator sits directly before it, the
        // 32-bit values are returned as they stand.
        if (!zip64 || i < zip64LocatorSize)
            return directory;
        const unsigned char* locator = end - zip64LocatorSize;
        if (little(locator, 4) != zip64LocatorSignature)
            return directory;
        unsigned char record[56];
        // The locator's 8-byte field at offset 8 gives the zip64 end record's absolute position.
        // Its count, size and offset are read from 32, 40 and 48, and its disk numbers from 16 and
        // 20.
        if (!readAt(fd, record, sizeof record, static_cast<off_t>(little(locator + 8, 8)))
            || little(record, 4) != zip64EndSignature)
            return std::nullopt;
        return Directory{little(record + 32, 8), little(record + 40, 8), little(record + 48, 8),
                         directory.severalDisks || little(record + 16, 4) != 0 || little(record + 20, 4) != 0};
    }
    return std::nullopt;
}

constexpr uint32_t localSignature = 0x04034b50;
constexpr size_t localSize = 30;

struct DirectoryEntry {
    std::string name;
    uint64_t flags = 0;
    uint64_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    // Each of the three above that overflows 32 bits was found in the
    // zip64 field.
    bool resolved = true;
    unsigned host = 0;
    unsigned mode = 0;
    uint64_t diskStart = 0;
    // Points into CentralDirectory::bytes, so it is valid only while that directory lives and its
    // vector is not reallocated.
    const unsigned char* extra = nullptr; // into the directory's bytes
    size_t extraSize = 0;
};

struct CentralDirectory {
    Directory end;
    std::vector<unsigned char> bytes;
    // In the directory's order, up to the first record that is not one.
    std::vector<DirectoryEntry> entries;
    // False when a record ran past the directory's end.
    bool whole = true;
};

// The central directory of the zip at `fd`, when it is at most 1 GiB and
// inside the file, as the record at its end says it is.
std::optional<CentralDirectory> readCentralDirectory(int fd)
{
    constexpr uint32_t entrySignature = 0x02014b50;
    constexpr size_t entrySize = 46;
    constexpr uint64_t directoryLimit = uint64_t(1) << 30;
    const auto end = findDirectory(fd);
    struct stat st {};
    // The size is compared against st_size minus the offset rather than the offset plus the size,
    // so a huge stated value cannot wrap around in the sum.
    if (!end || end->size > directoryLimit || ::fstat(fd, &st) != 0 || end->offset > uint64_t(st.st_size)
        || end->size > uint64_t(st.st_size) - end->offset)
        return std::nullopt;
    CentralDirectory directory{*end, std::vector<unsigned char>(end->size), {}, true};
    auto& bytes = directory.bytes;
    if (!readAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(end->offset)))
        return std::nullopt;
    // Parsing stops quietly at the first position without a record signature or without room for
    // the 46-byte fixed header. Entries can therefore be fewer than end.count, which zipEntryCrcs
    // checks.
    for (size_t at = 0; at + entrySize <= bytes.size() && little(bytes.data() + at, 4) == entrySignature;) {
        const unsigned char* record = bytes.data() + at;
        // The name, extra and comment lengths are at 28, 30 and 32 of the fixed header; the
        // variable parts follow in that order.
        const size_t nameSize = little(record + 28, 2);
        const size_t extraSize = little(record + 30, 2);
        const size_t commentSize = little(record + 32, 2);
        if (at + entrySize + nameSize + extraSize > bytes.size()) {
            directory.whole = false;
            break;
        }
        DirectoryEntry e;
        e.name.assign(reinterpret_cast<const char*>(record + entrySize), nameSize);
        e.flags = little(record + 8, 2);
        e.method = little(record + 10, 2);
        e.crc = uint32_t(little(record + 16, 4));
        e.compressed = little(record + 20, 4);
        e.size = little(record + 24, 4);
        e.offset = little(record + 42, 4);
        // Byte 5 is the high byte of "version made by", the host system. The file mode is the
        // upper 16 bits of the external attributes at offset 38.
        e.host = unsigned(little(record + 5, 1));
        e.mode = unsigned(little(record + 38, 4) >> 16);
        e.diskStart = little(record + 34, 2);
        e.extra = record + entrySize + nameSize;
        e.extraSize = extraSize;
        // The zip64 field holds, in this order, those of the three that overflow.
        if (e.compressed == 0xffffffff || e.size == 0xffffffff || e.offset == 0xffffffff) {
            e.resolved = false;
            // Walks the extra fields, each a 2-byte id and a 2-byte length, looking for id 1, the
            // zip64 field. If none is found, resolved stays false.
            for (size_t f = 0; f + 4 <= extraSize && !e.resolved; f += 4 + little(e.extra + f + 2, 2)) {
                const size_t fieldSize = little(e.extra + f + 2, 2);
                if (little(e.extra + f, 2) != 1 || f + 4 + fieldSize > extraSize)
                    continue;
                size_t next = 0;
                e.resolved = true;
                // The zip64 field lists only the saturated values, always in the order size,
                // compressed, offset. For example, when only the offset is 0xffffffff, the field's
                // first 8 bytes are the offset.
                for (uint64_t* value : {&e.size, &e.compressed, &e.offset}) {
                    if (*value != 0xffffffff)
                        continue;
                    if (next + 8 > fieldSize) {
                        e.resolved = false;
                        break;
                    }
                    *value = little(e.extra + f + 4 + next, 8);
                    next += 8;
                }
                break;
            }
        }
        directory.entries.push_back(std::move(e));
        at += entrySize + nameSize + extraSize + commentSize;
    }
    return directory;
}

// Same walk of id and length pairs as above. A length that runs past `size` just ends the loop on
// its bound test.
bool hasField(const unsigned char* extra, size_t size, uint64_t id)
{
    for (size_t e = 0; e + 4 <= size; e += 4 + little(extra + e + 2, 2))
        if (little(extra + e, 2) == id)
            return true;
    return false;
}

} // namespace

// Reads only the end record; the central directory itself is neither read nor checked.
std::optional<uint64_t> zipListedEntryCount(const std::string& path)
{
    File file(path);
    if (file.fd < 0)
        return std::nullopt;
    if (auto directory = findDirectory(file.fd))
        return directory->count;
    return std::nullopt;
}

std::vector<std::string> zipLocalNames(const std::string& path, bool (*wanted)(const std::string& name))
{
    std::vector<std::string> names;
    File file(path);
    const auto directory = file.fd < 0 ? std::nullopt : readCentralDirectory(file.fd);
    if (!directory)
        return names;
    std::vector<uint64_t> offsets;
    for (const auto& e : directory->entries)
        if (wanted(e.name))
            offsets.push_back(e.offset);
    // Entries sharing one local header are collapsed by offset, so each header gives exactly one
    // name, in file order.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (uint64_t offset : offsets) {
        unsigned char local[localSize];
        // Headers that cannot be read or lack the local signature are skipped, so the result can
        // be shorter than the number of wanted entries.
        if (!readAt(file.fd, local, localSize, static_cast<off_t>(offset)) || little(local, 4) != localSignature)
            continue;
        // The local header's name length is at offset 26; the name starts right after the 30-byte
        // fixed part.
        std::string name(little(local + 26, 2), '\0');
        auto* into = reinterpret_cast<unsigned char*>(name.data());
        if (readAt(file.fd, into, name.size(), static_cast<off_t>(offset + localSize)))
            names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::vector<ZipEntryCrc>> zipEntryCrcs(const std::string& path)
{
    constexpr uint32_t descriptorSignature = 0x08074b50;
    // Flag bits 0 and 6 mark encryption. 0x7075 is the extra field that repeats the name in
    // Unicode.
    constexpr uint64_t encrypted = 0x0001 | 0x0040, unicodeNameField = 0x7075;
    constexpr unsigned unixHost = 3, linkType = 0120000, typeMask = 0170000;
    File file(path);
    auto directory = file.fd < 0 ? std::nullopt : readCentralDirectory(file.fd);
    // Requiring that every listed record was parsed (entries.size() == end.count) guarantees that
    // no entry is missing from the result.
    if (!directory || !directory->whole || directory->end.severalDisks
        || directory->entries.size() != directory->end.count)
        return std::nullopt;
    // Names libarchive hands out byte for byte: no charset to convert, no
    // backslashes it could take for separators.
    auto plainName = [](const std::string& name) {
        return !name.empty()
            && std::all_of(name.begin(), name.end(), [](char c) { return c > 0x1f && c < 0x7f && c != '\\'; });
    };
    auto& listed = directory->entries;
    // One entry that fails any test discards the whole listing rather than returning a partial
    // one.
    for (const auto& e : listed)
        if ((e.flags & encrypted) || (e.method != 0 && e.method != 8) || e.diskStart != 0
            || (e.host == unixHost && (e.mode & typeMask) == linkType) || hasField(e.extra, e.extraSize, unicodeNameField)
            || !e.resolved || !plainName(e.name))
            return std::nullopt;
    // Sorting by offset puts the result in local-header order. It also places entries that share a
    // header side by side for the check below.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::vector<ZipEntryCrc> crcs;
    crcs.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        const DirectoryEntry& l = listed[i];
        const bool descriptor = (l.flags & 0x0008) != 0;
        unsigned char local[localSize];
        // An offset equal to the previous one is a shared header, which is refused.
        if ((i > 0 && listed[i - 1].offset == l.offset) || !readAt(file.fd, local, localSize, static_cast<off_t>(l.offset))
            || little(local, 4) != localSignature || (little(local + 6, 2) & encrypted))
            return std::nullopt;
        const size_t nameSize = little(local + 26, 2), extraSize = little(local + 28, 2);
        std::vector<unsigned char> rest(nameSize + extraSize);
        if (!readAt(file.fd, rest.data(), rest.size(), static_cast<off_t>(l.offset + localSize))
            || std::string(reinterpret_cast<const char*>(rest.data()), nameSize) != l.name
            || hasField(rest.data() + nameSize, extraSize, unicodeNameField))
            return std::nullopt;
        const uint32_t localCrc = uint32_t(little(local + 14, 4));
        // With a data descriptor (flag bit 3), the local CRC may be 0, because the real value
        // follows the data.
        if (localCrc != l.crc && !(localCrc == 0 && descriptor))
            return std::nullopt;
        if (descriptor) {
            unsigned char bytes[8];
            // The descriptor sits after the local header, the name, the extra field and the
            // compressed size taken from the central directory. Its signature is optional, so the
            // CRC is at byte 4 when the signature is present and at byte 0 otherwise.
            if (!readAt(file.fd, bytes, sizeof bytes, static_cast<off_t>(l.offset + localSize + rest.size() + l.compressed)))
                return std::nullopt;
            const bool signed_ = little(bytes, 4) == descriptorSignature;
            if (uint32_t(little(bytes + (signed_ ? 4 : 0), 4)) != l.crc)
                return std::nullopt;
        }
        crcs.push_back({l.name, l.crc});
    }
    return crcs;
}

} // namespace Brackwen
