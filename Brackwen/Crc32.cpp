#include "Brackwen/Crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BRACKWEN_FOLDED_CRC 1
#endif

namespace Brackwen {

#ifdef BRACKWEN_FOLDED_CRC
namespace {

// Powers of x modulo the bit-reflected polynomial, for folding 512 and
// 128 bits ahead, then the Barrett reduction to the final 32 bits.
__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// `size` is a multiple of 16, at least 64; the state is zlib's, inverted.
__attribute__((target("pclmul,sse2"))) uint32_t foldedState(uint32_t state, const unsigned char* p, size_t size)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };

    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x0 = fold(x0, k1k2, load(p));
        x1 = fold(x1, k1k2, load(p + 16));
        x2 = fold(x2, k1k2, load(p + 32));
        x3 = fold(x3, k1k2, load(p + 48));
    }
    __m128i x = fold(x0, k3k4, x1);
    x = fold(x, k3k4, x2);
    x = fold(x, k3k4, x3);
    for (; size >= 16; p += 16, size -= 16)
        x = fold(x, k3k4, load(p));

    // 128 bits to 64, then to 32 (appending the 32 zero bits), then Barrett.
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k3k4, 0x10), _mm_srli_si128(x, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k5, 0x00), _mm_srli_si128(x, 4));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10), mask32);
    t = _mm_clmulepi64_si128(t, poly, 0x00);
    x = _mm_xor_si128(x, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

const bool canFold = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");

} // namespace
#endif

uint32_t crc32Update(uint32_t crc, const void* data, size_t size)
{
    // zlib answers a null pointer with its initial value, whatever the
    // size: an empty block may come without one.
    if (size == 0)
        return crc;
    const auto* p = static_cast<const unsigned char*>(data);
#ifdef BRACKWEN_FOLDED_CRC
    if (canFold && size >= 64) {
        const size_t folded = size & ~size_t(15);
        crc = ~foldedState(~crc, p, folded);
        p += folded;
        size -= folded;
    }
#endif
    return static_cast<uint32_t>(crc32_z(crc, p, size));
}

} // namespace Brackwen
