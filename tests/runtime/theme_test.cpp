#include "runtime/theme.hpp"
#include "runtime/design.hpp"
#include "tests/support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <string>

using test_support::set_env;

TEST(Themes, KeysAreUniqueAndNineAreDark) {
  int dark = 0;
  for (std::size_t i = 0; i < kWfThemes.size(); ++i) {
    dark += kWfThemes[i].dark;
    EXPECT_EQ(wf_theme_find(kWfThemes[i].key), &kWfThemes[i]) << kWfThemes[i].key;
  }
  EXPECT_EQ(dark, 9);
  EXPECT_EQ(wf_theme_find("Nord"), nullptr);
  EXPECT_EQ(wf_theme_find(""), nullptr);
}

TEST(Themes, SpotCheckPalettes) {
  const WfTheme* gruvbox = wf_theme_find("gruvbox-dark");
  ASSERT_NE(gruvbox, nullptr);
  EXPECT_EQ(gruvbox->colours[kBg].r, 0x28);
  EXPECT_EQ(gruvbox->colours[kPink].g, 0xdb);
  const WfTheme* latte = wf_theme_find("catppuccin-latte");
  ASSERT_NE(latte, nullptr);
  EXPECT_EQ(latte->colours[kBlue].b, 0xf5);
  EXPECT_EQ(latte->colours[kMuted].r, 0x5c);
}

TEST(Design, ApplyFollowsTheThemeAndTheRoundedVariable) {
  struct Row {
    const char* theme;
    const char* rounded;  // WRENFOLD_ROUNDED, null for unset
    bool enabled;
    double shadow;
    Srgb backdrop;
  };
  const Row rows[] = {
      {"github-light", nullptr, true, 0.18, {255, 255, 255}},
      {"gruvbox-dark", "", true, 0.45, {40, 40, 40}},
      {"nord", "OFF", true, 0.45, {0x2e, 0x34, 0x40}},
      {"nord", "0", false, 0.45, {13, 17, 23}},
      {"nord", "off", false, 0.45, {13, 17, 23}},
  };
  for (const Row& row : rows) {
    xf::design_ref() = xf::Design{};
    set_env("WRENFOLD_ROUNDED", row.rounded);
    wf_apply_design(wf_theme_find(row.theme));
    const xf::Design& d = xf::design_ref();
    EXPECT_EQ(d.enabled, row.enabled) << row.theme << " " << (row.rounded ? row.rounded : "unset");
    EXPECT_EQ(xf::rounded_design_active(), row.enabled);
    EXPECT_DOUBLE_EQ(d.shadow_strength, row.shadow);
    EXPECT_EQ(d.backdrop, row.backdrop);
    EXPECT_EQ(d.radius, 16);
    EXPECT_DOUBLE_EQ(d.scale_large, 1.1);
  }
  set_env("WRENFOLD_ROUNDED", nullptr);
  xf::design_ref() = xf::Design{};
  wf_apply_design(nullptr);
  EXPECT_FALSE(xf::design_ref().enabled);
}

TEST(RenderMode, EnvironmentFallback) {
  EXPECT_EQ(xf::render_mode_from_env(nullptr), xf::kRenderRetained);
  EXPECT_EQ(xf::render_mode_from_env("immediate"), xf::kRenderImmediate);
  EXPECT_EQ(xf::render_mode_from_env("dirty"), xf::kRenderDirty);
  EXPECT_EQ(xf::render_mode_from_env("retained"), xf::kRenderRetained);
  EXPECT_EQ(xf::render_mode_from_env("prerender"), xf::kRenderRetained);
  EXPECT_EQ(xf::render_mode_from_env("Dirty"), xf::kRenderRetained);
  EXPECT_EQ(xf::render_mode_from_env(""), xf::kRenderRetained);
}
