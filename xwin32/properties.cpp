#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "xwin32/internal.hpp"

std::map<std::pair<Window, Atom>, PropertyValue> g_properties;

namespace {

bool valid_format(int format) { return format == 8 || format == 16 || format == 32; }

bool names_window(Window w) {
  const DrawableImpl* drawable = find_drawable(w);
  return drawable != nullptr && drawable->is_window;
}

}  // namespace

extern "C" {

int XChangeProperty(Display*, Window w, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int nelements) {
  std::lock_guard lock(g_mu);
  if (!names_window(w) || !valid_format(format) || nelements < 0) return 0;
  const std::size_t bytes = std::size_t(nelements) * std::size_t(format / 8);
  const unsigned char* begin = data;
  const unsigned char* end = data ? data + bytes : data;
  const auto key = std::make_pair(w, property);
  auto hit = g_properties.find(key);
  if (mode == PropModeReplace || hit == g_properties.end()) {
    g_properties[key] = PropertyValue{type, format, std::vector<unsigned char>(begin, end)};
    return 1;
  }
  // X refuses to join data of another type or format.
  if (hit->second.type != type || hit->second.format != format) return 0;
  std::vector<unsigned char>& stored = hit->second.data;
  stored.insert(mode == PropModePrepend ? stored.begin() : stored.end(), begin, end);
  return 1;
}

int XGetWindowProperty(Display*, Window w, Atom property, long long_offset, long long_length,
                       Bool delete_property, Atom req_type, Atom* actual_type_return,
                       int* actual_format_return, unsigned long* nitems_return,
                       unsigned long* bytes_after_return, unsigned char** prop_return) {
  std::lock_guard lock(g_mu);
  *actual_type_return = None;
  *actual_format_return = 0;
  *nitems_return = 0;
  *bytes_after_return = 0;
  *prop_return = nullptr;
  const auto hit = g_properties.find(std::make_pair(w, property));
  if (hit == g_properties.end()) return Success;
  const PropertyValue& value = hit->second;
  *actual_type_return = value.type;
  *actual_format_return = value.format;
  const std::size_t total = value.data.size();
  if (req_type != AnyPropertyType && req_type != value.type) {
    *bytes_after_return = total;
    return Success;
  }
  if (long_offset < 0 || std::size_t(long_offset) * 4 > total) return 2;  // BadValue
  const std::size_t from = std::size_t(long_offset) * 4;
  const std::size_t wanted = long_length > 0 ? std::size_t(long_length) * 4 : 0;
  const std::size_t length = std::min(total - from, wanted);
  // One zero byte more, so that format 8 text can be read as a C string.
  auto* copy = static_cast<unsigned char*>(std::malloc(length + 1));
  if (!copy) throw std::bad_alloc();
  if (length > 0) std::memcpy(copy, value.data.data() + from, length);
  copy[length] = 0;
  *prop_return = copy;
  *nitems_return = length / std::size_t(value.format / 8);
  *bytes_after_return = total - from - length;
  if (delete_property && *bytes_after_return == 0) g_properties.erase(hit);
  return Success;
}

int XDeleteProperty(Display*, Window w, Atom property) {
  std::lock_guard lock(g_mu);
  g_properties.erase(std::make_pair(w, property));
  return 1;
}

long XMaxRequestSize(Display*) { return 0x400000; }

long XExtendedMaxRequestSize(Display*) { return 0x400000; }

}  // extern "C"
