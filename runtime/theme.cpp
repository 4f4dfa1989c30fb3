/*
 * Holds the built-in colour themes in a constant table and covers their use: lookup by key,
 * conversion of a palette slot, storage for the chosen theme and transfer into the shared design
 * settings. wf_theme_find turns a key into a pointer into the table, which can then be stored
 * through wf_theme_active_ref or passed to wf_apply_design. Finding a theme neither stores nor
 * applies it. The table lists colours by position in WfSlot order, so reordering the slots or
 * inserting one means editing every row.
 */
#include "runtime/theme.hpp"

#include "runtime/design.hpp"

namespace {

// Splits a 0xRRGGBB literal into channels; each cast keeps only the low 8 bits. For 0x0d1117 the
// shift by 16 leaves 0x0d, the shift by 8 leaves 0x0d11 and so 0x11, and the unshifted value ends
// in 0x17.
constexpr WfRgb rgb(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

}  // namespace

// clang-format off
const std::array<WfTheme, kWfThemeCount> kWfThemes = {{
  {"github-dark", "GitHub Dark",
   "GitHub Primer dark; most-installed VS Code color theme family.", true,
   {rgb(0x0d1117), rgb(0xe6edf3), rgb(0x161b22), rgb(0x2f81f7), rgb(0x1f6feb), rgb(0x30363d),
    rgb(0x8b949e), rgb(0x3fb950), rgb(0xd29922), rgb(0xf85149), rgb(0x2f81f7), rgb(0x3fb950),
    rgb(0xd29922), rgb(0xf85149), rgb(0xbc8cff), rgb(0x39c5cf), rgb(0xdb6d28), rgb(0xf778ba)}},
  {"one-dark", "One Dark", "Atom One Dark blue-grey dark theme.", true,
   {rgb(0x282c34), rgb(0xabb2bf), rgb(0x21252b), rgb(0x61afef), rgb(0x3e4451), rgb(0x4b5263),
    rgb(0x828997), rgb(0x98c379), rgb(0xe5c07b), rgb(0xe06c75), rgb(0x61afef), rgb(0x98c379),
    rgb(0xe5c07b), rgb(0xe06c75), rgb(0xc678dd), rgb(0x56b6c2), rgb(0xd19a66), rgb(0xabb2bf)}},
  {"dracula", "Dracula", "Dark purple-grey with candy-bright pink, purple, green and cyan.", true,
   {rgb(0x282a36), rgb(0xf8f8f2), rgb(0x343746), rgb(0xbd93f9), rgb(0x44475a), rgb(0x44475a),
    rgb(0x6272a4), rgb(0x50fa7b), rgb(0xf1fa8c), rgb(0xff5555), rgb(0xbd93f9), rgb(0x50fa7b),
    rgb(0xf1fa8c), rgb(0xff5555), rgb(0xff79c6), rgb(0x8be9fd), rgb(0xffb86c), rgb(0xf8f8f2)}},
  {"monokai", "Monokai", "Sublime-era olive-black with hot pink, lime and orange.", true,
   {rgb(0x272822), rgb(0xf8f8f2), rgb(0x3e3d31), rgb(0x66d9ef), rgb(0x49483e), rgb(0x75715e),
    rgb(0xa59f85), rgb(0xa6e22e), rgb(0xe6db74), rgb(0xf92672), rgb(0x66d9ef), rgb(0xa6e22e),
    rgb(0xe6db74), rgb(0xf92672), rgb(0xae81ff), rgb(0xa1efe4), rgb(0xfd971f), rgb(0xf8f8f2)}},
  {"tokyo-night", "Tokyo Night",
   "Deep blue-black city-night palette with neon blue and violet.", true,
   {rgb(0x1a1b26), rgb(0xc0caf5), rgb(0x24283b), rgb(0x7aa2f7), rgb(0x292e42), rgb(0x3b4261),
    rgb(0x9aa5ce), rgb(0x9ece6a), rgb(0xe0af68), rgb(0xf7768e), rgb(0x7aa2f7), rgb(0x9ece6a),
    rgb(0xe0af68), rgb(0xf7768e), rgb(0xbb9af7), rgb(0x7dcfff), rgb(0xff9e64), rgb(0x73daca)}},
  {"catppuccin-mocha", "Catppuccin Mocha", "Soothing pastel dark flavour of Catppuccin.", true,
   {rgb(0x1e1e2e), rgb(0xcdd6f4), rgb(0x313244), rgb(0xcba6f7), rgb(0x45475a), rgb(0x585b70),
    rgb(0xa6adc8), rgb(0xa6e3a1), rgb(0xf9e2af), rgb(0xf38ba8), rgb(0x89b4fa), rgb(0xa6e3a1),
    rgb(0xf9e2af), rgb(0xf38ba8), rgb(0xcba6f7), rgb(0x94e2d5), rgb(0xfab387), rgb(0xf5c2e7)}},
  {"nord", "Nord", "Arctic north-bluish polar-night and frost palette.", true,
   {rgb(0x2e3440), rgb(0xeceff4), rgb(0x3b4252), rgb(0x88c0d0), rgb(0x434c5e), rgb(0x4c566a),
    rgb(0xd8dee9), rgb(0xa3be8c), rgb(0xebcb8b), rgb(0xbf616a), rgb(0x88c0d0), rgb(0xa3be8c),
    rgb(0xebcb8b), rgb(0xbf616a), rgb(0xb48ead), rgb(0x8fbcbb), rgb(0xd08770), rgb(0x81a1c1)}},
  {"solarized-dark", "Solarized Dark", "CIELAB-designed low-contrast teal-on-navy classic.", true,
   {rgb(0x002b36), rgb(0x93a1a1), rgb(0x073642), rgb(0x268bd2), rgb(0x073642), rgb(0x586e75),
    rgb(0x839496), rgb(0x859900), rgb(0xb58900), rgb(0xdc322f), rgb(0x268bd2), rgb(0x859900),
    rgb(0xb58900), rgb(0xdc322f), rgb(0x6c71c4), rgb(0x2aa198), rgb(0xcb4b16), rgb(0xd33682)}},
  {"gruvbox-dark", "Gruvbox Dark", "Warm retro-groove browns, cream, mustard and orange.", true,
   {rgb(0x282828), rgb(0xebdbb2), rgb(0x3c3836), rgb(0x83a598), rgb(0x504945), rgb(0x665c54),
    rgb(0xbdae93), rgb(0xb8bb26), rgb(0xfabd2f), rgb(0xfb4934), rgb(0x83a598), rgb(0xb8bb26),
    rgb(0xfabd2f), rgb(0xfb4934), rgb(0xd3869b), rgb(0x8ec07c), rgb(0xfe8019), rgb(0xebdbb2)}},
  {"github-light", "GitHub Light", "GitHub Primer light; familiar white and blue-grey.", false,
   {rgb(0xffffff), rgb(0x1f2328), rgb(0xf6f8fa), rgb(0x0969da), rgb(0xddf4ff), rgb(0xd0d7de),
    rgb(0x59636e), rgb(0x1a7f37), rgb(0x9a6700), rgb(0xcf222e), rgb(0x0969da), rgb(0x1a7f37),
    rgb(0x9a6700), rgb(0xcf222e), rgb(0x8250df), rgb(0x1b7c83), rgb(0xbc4c00), rgb(0xbf3989)}},
  {"catppuccin-latte", "Catppuccin Latte", "Pastel light flavour of Catppuccin.", false,
   {rgb(0xeff1f5), rgb(0x4c4f69), rgb(0xe6e9ef), rgb(0x8839ef), rgb(0xccd0da), rgb(0xbcc0cc),
    rgb(0x5c5f77), rgb(0x2f8a20), rgb(0xdf8e1d), rgb(0xd20f39), rgb(0x1e66f5), rgb(0x2f8a20),
    rgb(0xdf8e1d), rgb(0xd20f39), rgb(0x8839ef), rgb(0x179299), rgb(0xfe640b), rgb(0xea76cb)}},
  {"solarized-light", "Solarized Light",
   "Ink-on-cream Solarized counterpart sharing the accent set.", false,
   {rgb(0xfdf6e3), rgb(0x586e75), rgb(0xeee8d5), rgb(0x268bd2), rgb(0xeee8d5), rgb(0x93a1a1),
    rgb(0x657b83), rgb(0x6b7f00), rgb(0xb58900), rgb(0xdc322f), rgb(0x268bd2), rgb(0x6b7f00),
    rgb(0xb58900), rgb(0xdc322f), rgb(0x6c71c4), rgb(0x2aa198), rgb(0xcb4b16), rgb(0xd33682)}},
}};
// clang-format on

Srgb wf_theme_srgb(const WfTheme& theme, WfSlot slot) {
  // The index is not checked, so slot must be below kWfSlotCount, which is itself one past the
  // last colour.
  const WfRgb c = theme.colours[slot];
  return {c.r, c.g, c.b};
}

// Returns a reference to the pointer itself, so callers set the theme by assigning to the result.
// The function-local static gives the whole program one shared pointer. Assignments take no lock,
// so one must not overlap a read or write from another thread.
const WfTheme*& wf_theme_active_ref() {
  static const WfTheme* active = nullptr;
  return active;
}

const WfTheme* wf_theme_find(std::string_view key) {
  // Iterates by reference because the address of the match is returned; a copy would be gone after
  // the loop. Every one of the kWfThemeCount entries needs a non-null key, since a count larger
  // than the list would leave null keys to compare here.
  for (const WfTheme& theme : kWfThemes) {
    // Compares text, not pointers, and respects case and length: "nord" matches, while "Nord" and
    // "nor" run through the table and give null.
    if (key == theme.key) return &theme;
  }
  return nullptr;
}

void wf_apply_design(const WfTheme* theme) {
  // Either condition leaves the current design as it was; it is not switched off or reset.
  if (theme == nullptr || !xf::rounded_env_allows()) return;
  xf::Design& d = xf::design_ref();
  const xf::Design initial;
  // Puts every field back to its default first, so nothing set by an earlier theme or caller
  // survives. The assignments below must follow this, or the reset would wipe them.
  d = initial;
  d.enabled = true;
  // The theme's own dark flag decides, not the brightness of its colours: nord gets 0.45,
  // github-light 0.18.
  d.shadow_strength = theme->dark ? 0.45 : 0.18;
  d.backdrop = wf_theme_srgb(*theme, kBg);
}
