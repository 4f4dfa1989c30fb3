#include "app/isa.hpp"

Isa isa_supported() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Isa::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return Isa::kSsse3;
#endif
  return Isa::kPlain;
}

Isa& isa_active() {
  static Isa active = isa_supported();
  return active;
}
