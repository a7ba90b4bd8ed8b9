#pragma once
// bzip2 for the tar stream on every core, in place of libarchive's filter
// (one thread): the input is cut into blocks' worth, each compressed by
// libbz2 as a stream of its own on a pool of threads, and their blocks are
// joined bit by bit, in order, into one stream (see Bzip2Blocks.h) that
// bzip2 and every other reader take as they would bzip2's own.

#include "Brackwen/StreamCompressor.h"

namespace Brackwen {

std::unique_ptr<StreamCompressor> makeBzip2Compressor(const StreamCompression& settings, int fd);

} // namespace Brackwen
