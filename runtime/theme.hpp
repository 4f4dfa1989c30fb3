#pragma once
#include "runtime/design.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// One palette slot: three 8-bit channels stored back to back.
struct WfRgb {
  std::uint8_t r, g, b;
};

// Palette slots by index; the application reads kBg to kMuted.
enum WfSlot : std::size_t {
  kBg,
  kFg,
  kSurface,
  kAccent,
  kSelection,
  kBorder,
  kMuted,
  kOk,
  kWarn,
  kError,
  kBlue,
  kGreen,
  kYellow,
  kRed,
  kPurple,
  kCyan,
  kOrange,
  kPink,
  kWfSlotCount
};

struct WfTheme {
  const char* key;
  const char* name;
  const char* description;
  bool dark;
  std::array<WfRgb, kWfSlotCount> colours;
};

inline constexpr std::size_t kWfThemeCount = 12;
extern const std::array<WfTheme, kWfThemeCount> kWfThemes;

// The slot's colour as the design and the widgets take it.
Srgb wf_theme_srgb(const WfTheme& theme, WfSlot slot);

// The theme chosen by option parsing; null until one is chosen.
const WfTheme*& wf_theme_active_ref();

// First table entry whose key equals `key` exactly, or null.
const WfTheme* wf_theme_find(std::string_view key);

// Switches on the rounded design with the theme's backdrop and shadow; null does nothing.
void wf_apply_design(const WfTheme* theme);
