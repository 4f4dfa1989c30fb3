#include "app/printable_mask.hpp"

#include "app/isa.hpp"
#include "app/printable_runs.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void masks_plain(const std::uint8_t* p, std::size_t chunks, std::uint64_t* masks) {
  for (std::size_t c = 0; c < chunks; ++c, p += 64) {
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= std::uint64_t{is_printable(p[i])} << i;
    masks[c] = m;
  }
}

#if defined(__x86_64__)
// Signed compares: bytes 0x80 to 0xff are negative, so "above 0x1f" already excludes them.
void masks_sse2(const std::uint8_t* p, std::size_t chunks, std::uint64_t* masks) {
  const __m128i lo = _mm_set1_epi8(0x1f);
  const __m128i hi = _mm_set1_epi8(0x7f);
  for (std::size_t c = 0; c < chunks; ++c, p += 64) {
    std::uint64_t m = 0;
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, lo), _mm_cmplt_epi8(v, hi));
      m |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(ok))} << (16 * i);
    }
    masks[c] = m;
  }
}

[[gnu::target("avx2")]] void masks_avx2(const std::uint8_t* p, std::size_t chunks,
                                        std::uint64_t* masks) {
  const __m256i lo = _mm256_set1_epi8(0x1f);
  const __m256i hi = _mm256_set1_epi8(0x7f);
  for (std::size_t c = 0; c < chunks; ++c, p += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    __m256i oka = _mm256_and_si256(_mm256_cmpgt_epi8(a, lo), _mm256_cmpgt_epi8(hi, a));
    __m256i okb = _mm256_and_si256(_mm256_cmpgt_epi8(b, lo), _mm256_cmpgt_epi8(hi, b));
    masks[c] = std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(oka))} |
               std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(okb))} << 32;
  }
}
#endif

}  // namespace

PrintableMasksFn printable_masks_fn() {
#if defined(__x86_64__)
  switch (isa_active()) {
    case Isa::kAvx2:
      return masks_avx2;
    case Isa::kSsse3:
      return masks_sse2;
    case Isa::kPlain:
      break;
  }
#endif
  return masks_plain;
}
