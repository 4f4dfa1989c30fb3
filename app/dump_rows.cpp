#include "app/dump_rows.hpp"

#include "app/dump_limits.hpp"
#include "app/dump_rows_common.hpp"
#include "app/isa.hpp"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rows_plain {

inline char* put_hex(char* p, const std::uint8_t* s, int n) {
  return dump_rows_detail::put_hex_plain(p, s, n);
}

inline char* put_chars(char* p, const std::uint8_t* s, int n) {
  return dump_rows_detail::put_chars_plain(p, s, n);
}

#include "app/dump_rows_generic.inc"

inline char* format_rows(char* p, const std::uint8_t* s, std::size_t n, std::uint64_t base,
                         int width) {
  return format_rows_from(p, s, n, base, width, 0);
}

}  // namespace rows_plain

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
    case Isa::kAvx2:
      return rows_avx2::format_rows(out, data, n, base, width);
    case Isa::kSsse3:
      return rows_ssse3::format_rows(out, data, n, base, width);
    case Isa::kPlain:
      break;
  }
#endif
  return rows_plain::format_rows(out, data, n, base, width);
}
