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
constexpr size_t endSize = 22;
constexpr size_t zip64LocatorSize = 20;
constexpr size_t maxCommentSize = 0xffff;

uint64_t little(const unsigned char* p, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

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

struct Directory {
    uint64_t count = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool severalDisks = false;
};

class File {
public:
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

std::optional<Directory> findDirectory(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(endSize))
        return std::nullopt;
    const size_t size = static_cast<size_t>(st.st_size);
    const size_t tail = std::min(size, endSize + maxCommentSize + zip64LocatorSize);
    std::vector<unsigned char> bytes(tail);
    if (!readAt(fd, bytes.data(), tail, static_cast<off_t>(size - tail)))
        return std::nullopt;
    // The last record whose comment ends the file.
    for (size_t i = tail - endSize + 1; i-- > 0;) {
        const unsigned char* end = bytes.data() + i;
        if (little(end, 4) != endSignature || i + endSize + little(end + 20, 2) != tail)
            continue;
        Directory directory{little(end + 10, 2), little(end + 12, 4), little(end + 16, 4),
                            little(end + 4, 2) != 0 || little(end + 6, 2) != 0};
        const bool zip64 = directory.count == 0xffff || directory.size == 0xffffffff || directory.offset == 0xffffffff;
        if (!zip64 || i < zip64LocatorSize)
            return directory;
        const unsigned char* locator = end - zip64LocatorSize;
        if (little(locator, 4) != zip64LocatorSignature)
            return directory;
        unsigned char record[56];
        if (!readAt(fd, record, sizeof record, static_cast<off_t>(little(locator + 8, 8)))
            || little(record, 4) != zip64EndSignature)
            return std::nullopt;
        return Directory{little(record + 32, 8), little(record + 40, 8), little(record + 48, 8),
                         directory.severalDisks || little(record + 16, 4) != 0 || little(record + 20, 4) != 0};
    }
    return std::nullopt;
}

} // namespace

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
    constexpr uint32_t entrySignature = 0x02014b50;
    constexpr uint32_t localSignature = 0x04034b50;
    constexpr size_t entrySize = 46, localSize = 30;
    constexpr uint64_t directoryLimit = uint64_t(1) << 30;
    std::vector<std::string> names;
    File file(path);
    if (file.fd < 0)
        return names;
    const auto directory = findDirectory(file.fd);
    if (!directory || directory->size > directoryLimit)
        return names;
    std::vector<unsigned char> bytes(directory->size);
    if (!readAt(file.fd, bytes.data(), bytes.size(), static_cast<off_t>(directory->offset)))
        return names;
    std::vector<uint64_t> offsets;
    for (size_t at = 0; at + entrySize <= bytes.size();) {
        const unsigned char* entry = bytes.data() + at;
        if (little(entry, 4) != entrySignature)
            break;
        const size_t nameSize = little(entry + 28, 2);
        const size_t extraSize = little(entry + 30, 2);
        const size_t commentSize = little(entry + 32, 2);
        if (at + entrySize + nameSize + extraSize > bytes.size())
            break;
        uint64_t offset = little(entry + 42, 4);
        if (offset == 0xffffffff) {
            // The zip64 field holds the sizes first, where they overflow too.
            const unsigned char* extra = entry + entrySize + nameSize;
            for (size_t e = 0; e + 4 <= extraSize;) {
                const size_t fieldSize = little(extra + e + 2, 2);
                if (little(extra + e, 2) == 1) {
                    const size_t skip = (little(entry + 24, 4) == 0xffffffff ? 8 : 0)
                        + (little(entry + 20, 4) == 0xffffffff ? 8 : 0);
                    if (skip + 8 <= fieldSize && e + 4 + skip + 8 <= extraSize)
                        offset = little(extra + e + 4 + skip, 8);
                    break;
                }
                e += 4 + fieldSize;
            }
        }
        if (wanted(std::string(reinterpret_cast<const char*>(entry + entrySize), nameSize)))
            offsets.push_back(offset);
        at += entrySize + nameSize + extraSize + commentSize;
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (uint64_t offset : offsets) {
        unsigned char local[localSize];
        if (!readAt(file.fd, local, localSize, static_cast<off_t>(offset)) || little(local, 4) != localSignature)
            continue;
        std::string name(little(local + 26, 2), '\0');
        auto* into = reinterpret_cast<unsigned char*>(name.data());
        if (readAt(file.fd, into, name.size(), static_cast<off_t>(offset + localSize)))
            names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::vector<ZipEntryCrc>> zipEntryCrcs(const std::string& path)
{
    constexpr uint32_t entrySignature = 0x02014b50;
    constexpr uint32_t localSignature = 0x04034b50;
    constexpr uint32_t descriptorSignature = 0x08074b50;
    constexpr size_t entrySize = 46, localSize = 30;
    constexpr uint64_t directoryLimit = uint64_t(1) << 30;
    constexpr uint64_t encrypted = 0x0001 | 0x0040, unicodeNameField = 0x7075;
    constexpr unsigned unixHost = 3, linkType = 0120000, typeMask = 0170000;
    File file(path);
    const auto directory = file.fd < 0 ? std::nullopt : findDirectory(file.fd);
    if (!directory || directory->severalDisks || directory->size > directoryLimit)
        return std::nullopt;
    std::vector<unsigned char> bytes(directory->size);
    if (!readAt(file.fd, bytes.data(), bytes.size(), static_cast<off_t>(directory->offset)))
        return std::nullopt;
    auto hasField = [](const unsigned char* extra, size_t size, uint64_t id) {
        for (size_t e = 0; e + 4 <= size; e += 4 + little(extra + e + 2, 2))
            if (little(extra + e, 2) == id)
                return true;
        return false;
    };
    // Names libarchive hands out byte for byte: no charset to convert, no
    // backslashes it could take for separators.
    auto plainName = [](const std::string& name) {
        return !name.empty()
            && std::all_of(name.begin(), name.end(), [](char c) { return c > 0x1f && c < 0x7f && c != '\\'; });
    };
    struct Listed {
        uint64_t offset;
        uint64_t compressedSize;
        bool descriptor;
        ZipEntryCrc entry;
    };
    std::vector<Listed> listed;
    size_t at = 0;
    for (; at + entrySize <= bytes.size() && little(bytes.data() + at, 4) == entrySignature;) {
        const unsigned char* entry = bytes.data() + at;
        const size_t nameSize = little(entry + 28, 2);
        const size_t extraSize = little(entry + 30, 2);
        const size_t commentSize = little(entry + 32, 2);
        if (at + entrySize + nameSize + extraSize > bytes.size())
            return std::nullopt;
        const uint64_t flags = little(entry + 8, 2), method = little(entry + 10, 2);
        const unsigned mode = static_cast<unsigned>(little(entry + 38, 4) >> 16);
        const unsigned char* extra = entry + entrySize + nameSize;
        if ((flags & encrypted) || (method != 0 && method != 8) || little(entry + 34, 2) != 0
            || (little(entry + 5, 1) == unixHost && (mode & typeMask) == linkType)
            || hasField(extra, extraSize, unicodeNameField))
            return std::nullopt;
        uint64_t compressed = little(entry + 20, 4), size = little(entry + 24, 4), offset = little(entry + 42, 4);
        // The zip64 field holds, in this order, those of the three that overflow.
        if (compressed == 0xffffffff || size == 0xffffffff || offset == 0xffffffff) {
            bool found = false;
            for (size_t e = 0; e + 4 <= extraSize && !found; e += 4 + little(extra + e + 2, 2)) {
                const size_t fieldSize = little(extra + e + 2, 2);
                if (little(extra + e, 2) != 1 || e + 4 + fieldSize > extraSize)
                    continue;
                size_t next = 0;
                for (uint64_t* value : {&size, &compressed, &offset}) {
                    if (*value != 0xffffffff)
                        continue;
                    if (next + 8 > fieldSize)
                        return std::nullopt;
                    *value = little(extra + e + 4 + next, 8);
                    next += 8;
                }
                found = true;
            }
            if (!found)
                return std::nullopt;
        }
        std::string name(reinterpret_cast<const char*>(entry + entrySize), nameSize);
        if (!plainName(name))
            return std::nullopt;
        listed.push_back({offset, compressed, (flags & 0x0008) != 0, {std::move(name), uint32_t(little(entry + 16, 4))}});
        at += entrySize + nameSize + extraSize + commentSize;
    }
    if (listed.size() != directory->count)
        return std::nullopt;
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.offset < b.offset; });
    std::vector<ZipEntryCrc> crcs;
    crcs.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        const Listed& l = listed[i];
        unsigned char local[localSize];
        if ((i > 0 && listed[i - 1].offset == l.offset) || !readAt(file.fd, local, localSize, static_cast<off_t>(l.offset))
            || little(local, 4) != localSignature || (little(local + 6, 2) & encrypted))
            return std::nullopt;
        const size_t nameSize = little(local + 26, 2), extraSize = little(local + 28, 2);
        std::vector<unsigned char> rest(nameSize + extraSize);
        if (!readAt(file.fd, rest.data(), rest.size(), static_cast<off_t>(l.offset + localSize))
            || std::string(reinterpret_cast<const char*>(rest.data()), nameSize) != l.entry.name
            || hasField(rest.data() + nameSize, extraSize, unicodeNameField))
            return std::nullopt;
        const uint32_t localCrc = uint32_t(little(local + 14, 4));
        if (localCrc != l.entry.crc && !(localCrc == 0 && l.descriptor))
            return std::nullopt;
        if (l.descriptor) {
            unsigned char descriptor[8];
            if (!readAt(file.fd, descriptor, sizeof descriptor,
                        static_cast<off_t>(l.offset + localSize + rest.size() + l.compressedSize)))
                return std::nullopt;
            const bool signed_ = little(descriptor, 4) == descriptorSignature;
            if (uint32_t(little(descriptor + (signed_ ? 4 : 0), 4)) != l.entry.crc)
                return std::nullopt;
        }
        crcs.push_back(l.entry);
    }
    return crcs;
}

} // namespace Brackwen
