/*
 * Decides whether a 7z archive, possibly split across volumes, uses any coder outside a fixed set
 * of method IDs. It reads the archive's start header, then the header it points to, first
 * unpacking that header with liblzma when it is stored encoded. It parses only the header's
 * streams info and scans each folder's coders. The volumes are treated as one byte range
 * throughout. Any input that is unreadable, not 7z, or not parseable yields false, so only a
 * header that parses through its main streams info can yield true.
 */
#include "Brackwen/SevenZipCoders.h"

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace Brackwen {

namespace {

// The volumes as one byte range.
class JoinedVolumes {
public:
    // Volumes are joined in the given order. The first path that cannot be stat'ed stops the loop,
    // and the range then covers only the volumes before it.
    explicit JoinedVolumes(const std::vector<std::string>& paths)
    {
        for (const auto& path : paths) {
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0)
                return;
            parts_.push_back({path, uint64_t(st.st_size)});
            size_ += uint64_t(st.st_size);
        }
    }
    uint64_t size() const { return size_; }
    // Copies `length` bytes starting at `offset` in the joined range. It walks the parts,
    // subtracting each part's size until `offset` falls inside one, then reads across part
    // boundaries. Each read reopens the file it needs.
    bool read(uint64_t offset, uint8_t* into, uint64_t length) const
    {
        // Written as a subtraction so that offset + length cannot overflow. A read that ends
        // exactly at the end of the range is accepted.
        if (offset > size_ || length > size_ - offset)
            return false;
        for (const auto& [path, size] : parts_) {
            if (length == 0)
                break;
            if (offset >= size) {
                offset -= size;
                continue;
            }
            const uint64_t take = std::min(length, size - offset);
            std::ifstream in(path, std::ios::binary);
            if (!in.seekg(std::streamoff(offset)) || !in.read(reinterpret_cast<char*>(into), std::streamsize(take)))
                return false;
            into += take;
            length -= take;
            offset = 0;
        }
        return length == 0;
    }

private:
    std::vector<std::pair<std::string, uint64_t>> parts_;
    uint64_t size_ = 0;
};

// Property IDs that tag the sections of a 7z header. Only those this parser checks for are named.
enum : uint8_t {
    kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02, kAdditionalStreamsInfo = 0x03, kMainStreamsInfo = 0x04,
    kPackInfo = 0x06, kUnpackInfo = 0x07, kSize = 0x09, kCRC = 0x0A, kFolder = 0x0B, kCodersUnpackSize = 0x0C,
    kEncodedHeader = 0x17,
};

// Coder method IDs as the 7z header stores them: big-endian, one to eight bytes.
constexpr uint64_t kCopy = 0x00, kDelta = 0x03, kLzma = 0x030101, kLzma2 = 0x21, kPpmd = 0x030401,
                   kBzip2 = 0x040202, kDeflate = 0x040108, kAes = 0x06F10701;

// What libarchive 3.6.2 decodes (AES aside: encryption has a path of its own).
bool libarchiveDecodes(uint64_t id)
{
    switch (id) {
    case kCopy: case kDelta: case kLzma: case kLzma2: case kPpmd: case kBzip2: case kDeflate: case kAes:
    case 0x03030103: // x86 BCJ
    case 0x0303011B: // x86 BCJ2
    case 0x03030205: // PowerPC
    case 0x03030401: // IA-64
    case 0x03030501: // ARM
    case 0x03030701: // ARM Thumb
    case 0x03030805: // SPARC
        return true;
    default:
        return false;
    }
}

struct Coder {
    uint64_t id = 0;
    std::vector<uint8_t> properties;
};

struct Folder {
    std::vector<Coder> coders;
    uint64_t unpackSize = 0; // of its last output
};

struct StreamsInfo {
    uint64_t packPosition = 0;
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
};

// Reads forward through a byte buffer. Every reader fails rather than moving past `end_`, and a
// failed call leaves the value unspecified.
class Reader {
public:
    Reader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}
    bool byte(uint8_t& value)
    {
        if (p_ >= end_)
            return false;
        value = *p_++;
        return true;
    }
    // 7z's NUMBER: the leading one bits of the first byte count the bytes
    // that follow, little-endian; the rest of it is the top.
    bool number(uint64_t& value)
    {
        uint8_t first;
        if (!byte(first))
            return false;
        value = 0;
        uint8_t mask = 0x80;
        // Example: a first byte of 0x05 has its top bit clear, so the value is 5. The bytes 0x81
        // 0x23 read 0x23 first, then find bit 0x40 clear and add (0x81 & 0x3F) << 8, giving 0x123.
        for (int i = 0; i < 8; ++i, mask >>= 1) {
            if (!(first & mask)) {
                value |= uint64_t(first & (mask - 1)) << (8 * i);
                return true;
            }
            uint8_t next;
            if (!byte(next))
                return false;
            value |= uint64_t(next) << (8 * i);
        }
        // A first byte of 0xFF has all eight marker bits set, so the value is taken entirely from
        // the eight bytes that follow.
        return true;
    }
    bool skip(uint64_t count)
    {
        if (count > uint64_t(end_ - p_))
            return false;
        p_ += count;
        return true;
    }
    bool bytes(uint64_t count, std::vector<uint8_t>& into)
    {
        if (count > uint64_t(end_ - p_))
            return false;
        into.assign(p_, p_ + count);
        p_ += count;
        return true;
    }
    // A bit vector of `count` items, all set when its first byte says so.
    bool skipDigests(uint64_t count)
    {
        uint8_t allDefined;
        if (!byte(allDefined))
            return false;
        uint64_t defined = count;
        if (!allDefined) {
            defined = 0;
            for (uint64_t i = 0; i < count; i += 8) {
                uint8_t bits;
                if (!byte(bits))
                    return false;
                // The bits are read most significant first. With count 3 and the bits byte
                // 0b10100000, two items are defined, so 8 bytes of CRCs are skipped.
                for (uint64_t j = i; j < std::min(count, i + 8); ++j)
                    defined += (bits >> (7 - (j - i))) & 1;
            }
        }
        return skip(defined * 4);
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// An upper bound on pack and folder counts, checked before vectors are sized from numbers read out
// of the file.
constexpr uint64_t kMany = 1 << 20;

// Parses one folder's coders and reports through `outputs` the total of their output streams,
// which later tells how many unpack sizes to read. Bind pairs and packed-stream indices are read
// only to move past them.
bool readFolder(Reader& r, Folder& folder, uint64_t& outputs)
{
    uint64_t coders, inputs = 0;
    outputs = 0;
    if (!r.number(coders) || coders == 0 || coders > 64)
        return false;
    for (uint64_t i = 0; i < coders; ++i) {
        uint8_t flags;
        Coder coder;
        // The top two flag bits must be clear. Bits 0x0F give the ID length and must be at most 8,
        // because the ID is kept in a uint64_t. Bit 0x10 marks explicit input and output counts,
        // and bit 0x20 marks properties.
        if (!r.byte(flags) || (flags & 0xC0))
            return false;
        std::vector<uint8_t> id;
        if ((flags & 0x0F) > 8 || !r.bytes(flags & 0x0F, id))
            return false;
        for (uint8_t b : id)
            coder.id = coder.id << 8 | b;
        uint64_t in = 1, out = 1;
        if ((flags & 0x10) && (!r.number(in) || !r.number(out) || in > 64 || out > 64))
            return false;
        inputs += in;
        outputs += out;
        uint64_t size;
        if ((flags & 0x20) && (!r.number(size) || !r.bytes(size, coder.properties)))
            return false;
        folder.coders.push_back(std::move(coder));
    }
    // There must be one bind pair for each output but the last, and each pair consumes one input.
    // This check keeps `packed` below from underflowing.
    if (outputs == 0 || inputs < outputs - 1)
        return false;
    uint64_t index;
    for (uint64_t i = 0; i + 1 < outputs; ++i)
        if (!r.number(index) || !r.number(index))
            return false;
    const uint64_t packed = inputs - (outputs - 1);
    // Packed-stream indices are present only when a folder takes more than one packed stream. A
    // folder with a single packed stream stores none.
    for (uint64_t i = 0; packed > 1 && i < packed; ++i)
        if (!r.number(index))
            return false;
    return true;
}

// PackInfo and UnpackInfo of a StreamsInfo; SubStreamsInfo and what
// follows are not needed.
bool readStreamsInfo(Reader& r, StreamsInfo& info)
{
    uint8_t id;
    if (!r.byte(id))
        return false;
    // PackInfo is optional. When it is absent, the first byte is tested as UnpackInfo directly.
    if (id == kPackInfo) {
        uint64_t count;
        if (!r.number(info.packPosition) || !r.number(count) || count > kMany)
            return false;
        for (;;) {
            if (!r.byte(id))
                return false;
            if (id == kEnd)
                break;
            if (id == kSize) {
                info.packSizes.resize(size_t(count));
                for (auto& size : info.packSizes)
                    if (!r.number(size))
                        return false;
            } else if (id != kCRC || !r.skipDigests(count)) {
                return false;
            }
        }
        if (!r.byte(id))
            return false;
    }
    // A StreamsInfo without UnpackInfo is accepted with no folders. Whatever byte follows is not
    // consumed.
    if (id != kUnpackInfo)
        return true;
    uint64_t count;
    uint8_t external;
    // Folders must be stored inline: an `external` byte other than zero is refused.
    if (!r.byte(id) || id != kFolder || !r.number(count) || count > kMany || !r.byte(external) || external)
        return false;
    std::vector<uint64_t> outputs(static_cast<size_t>(count));
    info.folders.resize(size_t(count));
    for (size_t i = 0; i < info.folders.size(); ++i)
        if (!readFolder(r, info.folders[i], outputs[i]))
            return false;
    if (!r.byte(id) || id != kCodersUnpackSize)
        return false;
    // One size is read per output stream, and each overwrites the last, so a folder keeps the size
    // of its final output.
    for (size_t i = 0; i < info.folders.size(); ++i)
        for (uint64_t j = 0; j < outputs[i]; ++j)
            if (!r.number(info.folders[i].unpackSize))
                return false;
    return true;
}

// The header that an encoded header packs with LZMA alone, as 7-Zip writes
// it; nothing for any other coder.
std::optional<std::vector<uint8_t>> decodeHeader(const JoinedVolumes& volumes, const StreamsInfo& info)
{
    // Pack positions count from the end of the 32-byte signature header. The 64 MiB limit bounds
    // the allocation made for the decoded output.
    constexpr uint64_t signatureHeaderSize = 32, largestHeader = uint64_t(64) << 20;
    if (info.folders.size() != 1 || info.packSizes.size() != 1 || info.folders[0].coders.size() != 1)
        return std::nullopt;
    const Coder& coder = info.folders[0].coders[0];
    const uint64_t packed = info.packSizes[0], unpacked = info.folders[0].unpackSize;
    if (coder.id != kLzma || packed > volumes.size() || unpacked > largestHeader)
        return std::nullopt;
    std::vector<uint8_t> input(size_t(packed), 0), output(size_t(unpacked), 0);
    if (!volumes.read(signatureHeaderSize + info.packPosition, input.data(), packed))
        return std::nullopt;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, coder.properties.data(), coder.properties.size()) != LZMA_OK)
        return std::nullopt;
    // No match reaches back further than the header is long: a dictionary
    // of that size decodes it, whatever size the properties claim.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // Example: properties claiming 16 MiB with an unpacked size of 200000 give a 200000-byte
    // dictionary. A tiny header is raised to liblzma's minimum instead.
    options->dict_size = uint32_t(std::min<uint64_t>(options->dict_size, std::max<uint64_t>(unpacked, LZMA_DICT_SIZE_MIN)));
    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&stream, filters);
    // The options were allocated by lzma_properties_decode. They are freed right after init,
    // before its result is checked, so neither path leaks them.
    free(filters[0].options);
    if (init != LZMA_OK)
        return std::nullopt;
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    lzma_ret r = LZMA_OK;
    // LZMA_FINISH is passed on every call because all input is already present. The loop ends once
    // the output is full or the decoder returns anything other than LZMA_OK.
    while (r == LZMA_OK && stream.avail_out > 0)
        r = lzma_code(&stream, LZMA_FINISH);
    // Success needs exactly `unpacked` bytes of output. A stream that ends early or reports an
    // error yields nothing.
    const bool whole = stream.avail_out == 0 && (r == LZMA_OK || r == LZMA_STREAM_END);
    lzma_end(&stream);
    if (!whole)
        return std::nullopt;
    return output;
}

} // namespace

bool sevenZipNeedsForeignCoders(const std::vector<std::string>& volumePaths)
{
    static const uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    const JoinedVolumes volumes(volumePaths);
    uint8_t start[32];
    if (!volumes.read(0, start, sizeof start) || std::memcmp(start, signature, 6) != 0)
        return false;
    uint64_t offset = 0, size = 0;
    // Both fields are little-endian uint64 values: the next-header offset at bytes 12 to 19 and
    // its size at bytes 20 to 27.
    for (int i = 7; i >= 0; --i) {
        offset = offset << 8 | start[12 + i];
        size = size << 8 | start[20 + i];
    }
    // These bounds keep the header within the joined volumes and under 64 MiB before anything is
    // allocated.
    if (size == 0 || size > (uint64_t(64) << 20) || offset > volumes.size() || 32 + size > volumes.size() - offset)
        return false;
    std::vector<uint8_t> header(size_t(size), 0);
    if (!volumes.read(32 + offset, header.data(), size))
        return false;
    Reader encoded(header.data(), header.data() + header.size());
    uint8_t id;
    if (!encoded.byte(id))
        return false;
    if (id == kEncodedHeader) {
        StreamsInfo packing;
        if (!readStreamsInfo(encoded, packing))
            return false;
        auto decoded = decodeHeader(volumes, packing);
        if (!decoded)
            return false;
        header = std::move(*decoded);
        // Built after the move, so it points into the decoded bytes that `header` now owns. Those
        // bytes stay valid for as long as `encoded` is used.
        Reader plain(header.data(), header.data() + header.size());
        if (!plain.byte(id))
            return false;
        encoded = plain;
    }
    if (id != kHeader)
        return false;
    Reader& r = encoded;
    if (!r.byte(id))
        return false;
    // Archive properties are skipped by their declared lengths until the terminating kEnd.
    if (id == kArchiveProperties) {
        for (;;) {
            uint8_t property;
            uint64_t length;
            if (!r.byte(property))
                return false;
            if (property == kEnd)
                break;
            if (!r.number(length) || !r.skip(length))
                return false;
        }
        if (!r.byte(id))
            return false;
    }
    // The additional streams hold what 7-Zip never writes now (external
    // file data): left to libarchive.
    if (id != kMainStreamsInfo)
        return false;
    StreamsInfo main;
    if (!readStreamsInfo(r, main))
        return false;
    // True when any coder in any main-stream folder falls outside libarchiveDecodes. An archive
    // with no folders yields false.
    return std::any_of(main.folders.begin(), main.folders.end(), [](const Folder& folder) {
        return std::any_of(folder.coders.begin(), folder.coders.end(),
                           [](const Coder& coder) { return !libarchiveDecodes(coder.id); });
    });
}

} // namespace Brackwen
