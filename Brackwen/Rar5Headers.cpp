/*
 * Scans the block headers of RAR 5 volumes directly from disk, without decompressing anything.
 * Each volume is read header by header, and each header's data area is skipped. readVolume records
 * where the volume stands in its set, and collects the names of file entries that carry an
 * encryption record. A stored entry is checked against its CRC first: if its data hashes to its
 * own checksum, it is plain after all. readRar5Headers then checks the volume numbers for gaps and
 * a missing last volume. rarVolumeName builds the file name of the absent volume from the naming
 * scheme of the ones given.
 */
#include "Brackwen/Rar5Headers.h"

#include "Brackwen/EngineErrors.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace Brackwen {

namespace {

// RAR5 variable-length integer: seven bits a byte, low bits first.
bool readVint(const uint8_t*& p, const uint8_t* end, uint64_t& value)
{
    value = 0;
    // Each byte gives its low seven bits, and a clear top bit ends the number. For example, 0x85
    // 0x01 gives 5 | (1 << 7) = 133. At most ten bytes are read, and running out of input or of
    // shift space returns false.
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        uint8_t b = *p++;
        value |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

bool readUint32(const uint8_t*& p, const uint8_t* end, uint32_t& value)
{
    if (end - p < 4)
        return false;
    // Little-endian: p[0] is the lowest byte.
    value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    return true;
}

constexpr uint64_t kMainHeader = 1, kFileHeader = 2, kEndOfArchive = 5;
constexpr uint64_t kHasExtra = 0x0001, kHasData = 0x0002, kSplitBefore = 0x0008, kSplitAfter = 0x0010;
constexpr uint64_t kVolumeNumberPresent = 0x0002;
constexpr uint64_t kFileHasMtime = 0x0002, kFileHasCrc = 0x0004;
constexpr uint64_t kEncryptionRecord = 0x01;
constexpr uint64_t kTweakedChecksums = 0x0002;
constexpr uint64_t kNotLastVolume = 0x0001;

struct FileHeader {
    std::string name;
    uint64_t unpacked = 0;
    std::optional<uint32_t> crc;
    uint64_t method = 0;
    bool encryptionRecord = false;
    bool tweakedChecksums = false;
};

// The fields of a file header body, read from its file flags on; `extra`
// is the extra area at the end of the body.
bool readFileHeader(const uint8_t* p, const uint8_t* end, uint64_t extraSize, FileHeader& file)
{
    uint64_t fileFlags, attributes, compression, host, nameLength;
    if (!readVint(p, end, fileFlags) || !readVint(p, end, file.unpacked) || !readVint(p, end, attributes))
        return false;
    uint32_t value;
    // The modification time is read only to step past it.
    if ((fileFlags & kFileHasMtime) && !readUint32(p, end, value))
        return false;
    if (fileFlags & kFileHasCrc) {
        if (!readUint32(p, end, value))
            return false;
        file.crc = value;
    }
    if (!readVint(p, end, compression) || !readVint(p, end, host) || !readVint(p, end, nameLength)
        || nameLength > uint64_t(end - p))
        return false;
    // Bits 7 to 9 of the compression info hold the method, and 0 is what dataMatches treats as
    // stored.
    file.method = (compression >> 7) & 7;
    file.name.assign(reinterpret_cast<const char*>(p), size_t(nameLength));
    // The extra area is the last `extraSize` bytes of the body. It is clamped to what is left
    // after the name, so an oversized size cannot point before it.
    const uint8_t* extra = end - std::min<uint64_t>(extraSize, uint64_t(end - p));
    while (extra < end) {
        uint64_t size, recordType;
        const uint8_t* record = extra;
        // Each record's size counts the bytes after the size field itself. A size reaching past
        // the body fails the whole header.
        if (!readVint(record, end, size) || size > uint64_t(end - record))
            return false;
        const uint8_t* next = record + size;
        uint64_t version, flags;
        if (readVint(record, next, recordType) && recordType == kEncryptionRecord) {
            file.encryptionRecord = true;
            // Tweaked checksums mean the stored CRC cannot be compared with the plain data, so
            // such an entry is never checked.
            file.tweakedChecksums = readVint(record, next, version) && readVint(record, next, flags)
                && (flags & kTweakedChecksums);
        }
        extra = next;
    }
    return true;
}

// Whether the `size` bytes of stored data at the stream's position hash to
// `crc`; reads them.
bool dataMatches(std::ifstream& in, uint64_t size, uint32_t crc)
{
    // crc32 with a null buffer returns zlib's starting value. The data is hashed in 64 KiB chunks,
    // and a short read returns false, which the caller takes as encrypted.
    uLong sum = crc32(0, nullptr, 0);
    char chunk[1 << 16];
    while (size > 0) {
        const auto take = std::streamsize(std::min<uint64_t>(size, sizeof chunk));
        if (!in.read(chunk, take))
            return false;
        sum = crc32(sum, reinterpret_cast<const Bytef*>(chunk), uInt(take));
        size -= uint64_t(take);
    }
    return uint32_t(sum) == crc;
}

// What one volume says about its place in the set.
struct Volume {
    bool rar5 = false;
    bool inSet = false;
    uint64_t number = 0;
    bool ended = false;
    bool moreFollow = false;
    bool lastSplitAfter = false;
};

Volume readVolume(const std::string& path, std::unordered_set<std::string>& encrypted)
{
    static const char signature[8] = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x01, 0x00};
    Volume volume;
    std::ifstream in(path, std::ios::binary);
    char start[8];
    if (!in.read(start, 8) || std::memcmp(start, signature, 8) != 0)
        return volume;
    volume.rar5 = true;
    std::vector<uint8_t> header;
    for (;;) {
        // CRC32, then the header size as a vint of at most three bytes.
        uint8_t prefix[7];
        // The header size is a vint of at most three bytes, so seven bytes always cover CRC and
        // size. Bytes read past the size field already belong to the body.
        if (!in.read(reinterpret_cast<char*>(prefix), 7))
            break;
        const uint8_t* p = prefix + 4;
        uint64_t size;
        // Zero or over 2 MiB (2 << 20) ends the scan of this volume.
        if (!readVint(p, prefix + 7, size) || size == 0 || size > (2 << 20))
            break;
        // For example, with a one-byte size, p is prefix + 5 and taken is 2. A header of size 1
        // then has one byte too many read, so the stream steps back by one.
        const size_t taken = size_t(prefix + 7 - p);
        header.assign(p, static_cast<const uint8_t*>(prefix + 7));
        header.resize(size_t(size));
        if (size < taken)
            in.seekg(-std::streamoff(taken - size), std::ios::cur);
        if (size > taken && !in.read(reinterpret_cast<char*>(header.data() + taken), std::streamsize(size - taken)))
            break;
        const uint8_t* body = header.data();
        const uint8_t* end = body + size;
        uint64_t type, flags, extraSize = 0, dataSize = 0;
        if (!readVint(body, end, type) || !readVint(body, end, flags)
            || ((flags & kHasExtra) && !readVint(body, end, extraSize))
            || ((flags & kHasData) && !readVint(body, end, dataSize)))
            break;
        if (type == kEndOfArchive) {
            uint64_t endFlags = 0;
            volume.ended = true;
            // Only the end block says whether another volume follows.
            volume.moreFollow = readVint(body, end, endFlags) && (endFlags & kNotLastVolume);
            break;
        }
        if (type == kMainHeader) {
            uint64_t archiveFlags = 0;
            if (readVint(body, end, archiveFlags)) {
                // Bit 0 of the archive flags marks a volume of a set. The first volume carries no
                // number, hence 0.
                volume.inSet = archiveFlags & 0x0001;
                if ((archiveFlags & kVolumeNumberPresent) && !readVint(body, end, volume.number))
                    volume.number = 0;
            }
        } else if (type == kFileHeader) {
            // Overwritten by each file header, so it ends up describing the last one in the
            // volume.
            volume.lastSplitAfter = flags & kSplitAfter;
            FileHeader file;
            // Encrypted data is what an encryption record means: an entry
            // without data, or stored data that is its own checksum's
            // plain text, is not encrypted whatever its record says.
            if (readFileHeader(body, end, extraSize, file) && file.encryptionRecord && dataSize > 0) {
                // A split entry holds only part of the data here, so its CRC cannot be compared. A
                // packed entry's bytes are not the plain data either.
                const bool checkable = file.method == 0 && file.crc && !file.tweakedChecksums
                    && dataSize == file.unpacked && !(flags & (kSplitBefore | kSplitAfter));
                if (checkable) {
                    const auto at = in.tellg();
                    if (!dataMatches(in, dataSize, *file.crc))
                        encrypted.insert(file.name);
                    // dataMatches may leave the stream failed or at the data's end. Returning to
                    // the start of the data lets the seek below skip it as for every other header.
                    in.clear();
                    in.seekg(at);
                } else {
                    encrypted.insert(file.name);
                }
            }
        }
        // Skips the data area to reach the next header, and a failed seek ends the scan.
        if (!in.seekg(std::streamoff(dataSize), std::ios::cur))
            break;
    }
    return volume;
}

Foundation::ErrorPtr missing(const std::vector<std::string>& paths, size_t near, uint64_t number)
{
    // rarVolumeName gives the volume's own file name when the naming scheme is known. Otherwise
    // the message counts from 1, so number 2 reads "Volume 3".
    if (auto name = rarVolumeName(paths[near], number))
        return engineError(ZODArchiverErrorUnexpectedEnd, *name, "This volume of the set is missing");
    return engineError(ZODArchiverErrorUnexpectedEnd, paths[near],
                       "Volume " + std::to_string(number + 1) + " of the set this one belongs to is missing");
}

bool endsWithNoCase(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    // Only `text` is lowered, so `tail` must be given in lower case.
    return text.size() >= n && std::equal(text.end() - n, text.end(), tail, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

std::string padded(uint64_t value, size_t width)
{
    std::string digits = std::to_string(value);
    // Never cuts digits: padded(3, 2) is "03" and padded(123, 2) is "123".
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

} // namespace

std::optional<std::string> rarVolumeName(const std::string& volumePath, uint64_t number)
{
    const size_t slash = volumePath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto digitsBefore = [&](size_t end) {
        size_t start = end;
        while (start > nameStart && std::isdigit(static_cast<unsigned char>(volumePath[start - 1])))
            --start;
        return start;
    };
    if (endsWithNoCase(volumePath, ".rar")) {
        const size_t extension = volumePath.size() - 4;
        const size_t digits = digitsBefore(extension);
        // The width of the existing digits is kept. For example, "a.part01.rar" with number 2
        // gives "a.part03.rar". The bound on `digits` keeps ".part" inside the file name rather
        // than the folder path.
        if (digits < extension && digits >= nameStart + 5 && endsWithNoCase(volumePath.substr(0, digits), ".part"))
            return volumePath.substr(0, digits) + padded(number + 1, extension - digits) + volumePath.substr(extension);
        if (number == 0)
            return volumePath;
        // Old-style sets: number 0 is the ".rar" itself and number 1 is ".r00", so "a.rar" with
        // number 3 gives "a.r02".
        return volumePath.substr(0, extension) + ".r" + padded(number - 1, 2);
    }
    const size_t digits = digitsBefore(volumePath.size());
    // A volume named "a.r05" gives the base "a". Number 0 then maps to "a.rar" and number 3 to
    // "a.r02", padded to the width of the digits seen. The 'r' is matched in lower case only.
    if (volumePath.size() - digits >= 2 && digits >= nameStart + 2 && volumePath[digits - 1] == 'r'
        && volumePath[digits - 2] == '.') {
        const std::string base = volumePath.substr(0, digits - 2);
        return number == 0 ? base + ".rar" : base + ".r" + padded(number - 1, volumePath.size() - digits);
    }
    return std::nullopt;
}

Rar5Headers readRar5Headers(const std::vector<std::string>& volumePaths)
{
    Rar5Headers headers;
    std::vector<Volume> volumes;
    for (const auto& path : volumePaths)
        volumes.push_back(readVolume(path, headers.encryptedNames));
    const bool set = !volumes.empty() && std::all_of(volumes.begin(), volumes.end(), [](const Volume& v) {
        return v.rar5 && v.inSet;
    });
    if (!set)
        return headers;
    if (volumes.front().number > 0) {
        headers.missingVolume = missing(volumePaths, 0, 0);
        return headers;
    }
    // Only a jump of more than one is a gap. For example, volumes numbered 0, 1, 3 report number
    // 2, named from the volume at index 1. A repeated or lower number passes.
    for (size_t i = 1; i < volumes.size(); ++i)
        if (volumes[i].number > volumes[i - 1].number + 1) {
            headers.missingVolume = missing(volumePaths, i - 1, volumes[i - 1].number + 1);
            return headers;
        }
    // The last volume given says whether another follows: its end block,
    // or, when it has none, an entry that goes on past it.
    const Volume& last = volumes.back();
    if (last.ended ? last.moreFollow : last.lastSplitAfter)
        headers.missingVolume = missing(volumePaths, volumes.size() - 1, last.number + 1);
    return headers;
}

} // namespace Brackwen
