#include <cstdlib>
#include <cstring>
#include <new>

#include "xwin32/internal.hpp"

extern "C" {

// There are no predefined atoms: numbers start at 100 in the order of first use.
Atom XInternAtom(Display*, const char* atom_name, Bool only_if_exists) {
  std::lock_guard lock(g_mu);
  const std::string_view name = atom_name ? atom_name : "";
  if (auto hit = g_atoms.find(name); hit != g_atoms.end()) return hit->second;
  if (only_if_exists || !atom_name) return 0;
  const Atom atom = g_next_atom++;
  g_atoms.emplace(std::string(name), atom);
  g_atom_names.emplace(atom, std::string(name));
  return atom;
}

char* XGetAtomName(Display*, Atom atom) {
  std::lock_guard lock(g_mu);
  const auto hit = g_atom_names.find(atom);
  if (hit == g_atom_names.end()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(hit->second.size() + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, hit->second.c_str(), hit->second.size() + 1);
  return copy;
}

}  // extern "C"
