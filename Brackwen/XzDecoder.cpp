#include "Brackwen/XzDecoder.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Brackwen {

XzDecoder::XzDecoder(bool threaded)
{
    if (!threaded) {
        if (lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
            message_ = "Can't allocate data for xz decompression";
        return;
    }
    lzma_mt mt{};
    mt.flags = LZMA_CONCATENATED;
    mt.threads = std::max(1u, std::thread::hardware_concurrency());
    // Every block in flight holds its input, its dictionary and its whole
    // output until the reader takes it: past this budget liblzma decodes on
    // fewer threads (six for xz -6 blocks of 24 MiB, which still decode
    // faster than their files are written, and in less memory than xz -T0
    // takes). The single-thread decoder has no limit, as with libarchive's
    // filter.
    mt.memlimit_threading = std::clamp<uint64_t>(lzma_physmem() / 4, uint64_t(64) << 20, uint64_t(256) << 20);
    mt.memlimit_stop = UINT64_MAX;
    if (lzma_stream_decoder_mt(&stream_, &mt) != LZMA_OK)
        message_ = "Can't allocate data for xz decompression";
}

XzDecoder::~XzDecoder() { lzma_end(&stream_); }

bool XzDecoder::startsStream(const unsigned char* head, size_t size)
{
    static const unsigned char magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    return size >= sizeof magic && std::memcmp(head, magic, sizeof magic) == 0;
}

bool XzDecoder::isStored(int fd, int64_t fileSize, int64_t packedSize)
{
    uint8_t footer[LZMA_STREAM_HEADER_SIZE];
    lzma_stream_flags flags;
    if (fileSize < 2 * LZMA_STREAM_HEADER_SIZE ||
        ::pread(fd, footer, sizeof footer, fileSize - LZMA_STREAM_HEADER_SIZE) != ssize_t(sizeof footer) ||
        lzma_stream_footer_decode(&flags, footer) != LZMA_OK)
        return false;
    // An index lists a few bytes a block: one past this is not worth reading.
    constexpr lzma_vli indexLimit = 1 << 20;
    if (flags.backward_size > indexLimit || int64_t(flags.backward_size) > fileSize - 2 * LZMA_STREAM_HEADER_SIZE)
        return false;
    std::vector<uint8_t> in(flags.backward_size);
    const off_t at = fileSize - LZMA_STREAM_HEADER_SIZE - off_t(flags.backward_size);
    if (::pread(fd, in.data(), in.size(), at) != ssize_t(in.size()))
        return false;
    lzma_index* index = nullptr;
    uint64_t memlimit = UINT64_MAX;
    size_t position = 0;
    if (lzma_index_buffer_decode(&index, &memlimit, nullptr, in.data(), &position, in.size()) != LZMA_OK)
        return false;
    // One stream, the whole file: else the index tells about its last part only.
    const bool whole = lzma_index_file_size(index) == lzma_vli(packedSize);
    const lzma_vli unpacked = lzma_index_uncompressed_size(index);
    lzma_index_end(index, nullptr);
    return whole && unpacked > 0 && unpacked <= lzma_vli(packedSize) + lzma_vli(packedSize) / 32;
}

void XzDecoder::feed(const unsigned char* data, size_t size)
{
    stream_.next_in = data;
    stream_.avail_in = size;
}

long XzDecoder::decode(unsigned char* out, size_t size)
{
    if (message_)
        return -1;
    stream_.next_out = out;
    stream_.avail_out = size;
    while (!ended_ && stream_.avail_out == size && (stream_.avail_in > 0 || finishing_)) {
        const lzma_ret ret = lzma_code(&stream_, finishing_ ? LZMA_FINISH : LZMA_RUN);
        if (ret == LZMA_STREAM_END) {
            ended_ = true;
        } else if (ret != LZMA_OK) {
            switch (ret) {
            case LZMA_BUF_ERROR: message_ = "Truncated xz input"; break;
            case LZMA_MEM_ERROR: message_ = "Can't allocate data for xz decompression"; break;
            case LZMA_OPTIONS_ERROR: message_ = "Unsupported xz options"; break;
            default: message_ = "Damaged xz data: xz decompression failed"; break;
            }
            // What came before the damage is handed out first; the error
            // follows with the next call.
            break;
        }
    }
    const long produced = long(size - stream_.avail_out);
    return produced > 0 || !message_ ? produced : -1;
}

} // namespace Brackwen
