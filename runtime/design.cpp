#include "runtime/design.hpp"

#include <cstdlib>
#include <cstring>

namespace xf {

Design& design_ref() {
  static Design design;
  return design;
}

bool rounded_env_allows() {
  const char* v = std::getenv("WRENFOLD_ROUNDED");
  return v == nullptr || (std::strcmp(v, "0") != 0 && std::strcmp(v, "off") != 0);
}

bool rounded_design_active() { return design_ref().enabled && rounded_env_allows(); }

std::int32_t render_mode_from_env(const char* value) {
  if (value == nullptr) return kRenderRetained;
  if (std::strcmp(value, "immediate") == 0) return kRenderImmediate;
  if (std::strcmp(value, "dirty") == 0) return kRenderDirty;
  return kRenderRetained;
}

std::int32_t& render_mode_state() {
  // A function-local static is initialised once even under concurrent first use.
  static std::int32_t mode = render_mode_from_env(std::getenv("WRENFOLD_RENDER_MODE"));
  return mode;
}

bool& prerender_state() {
  static bool prerender = false;
  return prerender;
}

}  // namespace xf
