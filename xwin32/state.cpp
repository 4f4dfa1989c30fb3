#include "xwin32/internal.hpp"

std::recursive_mutex g_mu;
std::unique_ptr<_XDisplay> g_open_display;
std::vector<std::unique_ptr<DrawableImpl>> g_drawables;
std::vector<std::unique_ptr<_XGC>> g_gcs;
std::map<Font, FontImpl> g_fonts;
// After g_fonts, so that it goes first at exit, while the font it holds still exists.
MeasuringDc g_measuring;
std::map<std::string, Atom, std::less<>> g_atoms;
std::map<Atom, std::string> g_atom_names;
std::unordered_map<std::uint32_t, KeyRecord> g_key_records;
std::deque<std::uint32_t> g_key_serials;
unsigned long g_serial = 0;
Atom g_next_atom = 100;
Font g_next_font = 1;
std::map<int, UniqueHandle> g_children;
std::deque<WindowChange> g_window_changes;

DrawableImpl* find_drawable(XID id) {
  if (id == 0 || id > g_drawables.size()) return nullptr;
  return g_drawables[id - 1].get();
}
