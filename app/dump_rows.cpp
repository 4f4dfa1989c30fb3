#include "app/dump_rows.hpp"

#include "app/dump_rows_common.hpp"
#include "app/isa.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

char* format_rows_plain(char* p, const std::uint8_t* s, std::size_t n, std::uint64_t base,
                        int width) {
  using namespace dump_rows_detail;
  const std::size_t w = static_cast<std::size_t>(width);
  for (std::size_t i = 0; i < n; i += w) {
    const int k = static_cast<int>(n - i < w ? n - i : w);
    p = put_offset(p, base + i);
    p = put_hex_plain(p, s + i, k < 8 ? k : 8);
    if (k >= 8) {
      *p++ = ' ';
      p = put_hex_plain(p, s + i + 8, k - 8);
    }
    p = put_hex_padding(p, k, width);
    p = put_bar_open(p);
    p = put_chars_plain(p, s + i, k);
    p = put_bar_close(p);
  }
  return p;
}

}  // namespace

#if defined(__x86_64__)
// The same kernels for two targets; the AVX2 copy gains the three-operand encodings.
#pragma GCC push_options
#pragma GCC target("ssse3")
namespace rows_ssse3 {
#include "app/dump_rows_simd.inc"
}
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2")
namespace rows_avx2 {
#include "app/dump_rows_simd.inc"
}
#pragma GCC pop_options
#endif

char* format_rows(char* out, const std::uint8_t* data, std::size_t n, std::uint64_t base,
                  int width) {
#if defined(__x86_64__)
  switch (isa_active()) {
    case Isa::kAvx2: return rows_avx2::format_rows(out, data, n, base, width);
    case Isa::kSsse3: return rows_ssse3::format_rows(out, data, n, base, width);
    case Isa::kPlain: break;
  }
#endif
  return format_rows_plain(out, data, n, base, width);
}
