#include "toolkit/card.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

// Card rendering is a hot path, written for speed on purpose: the distance terms that depend
// only on the column are computed once per image, those of the row once per row, and the
// interior band of every row is filled as one run without any arithmetic.

namespace xf {

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

std::uint64_t fnv_step(std::uint64_t h, std::int64_t value) {
  return (h ^ static_cast<std::uint64_t>(value)) * kFnvPrime;
}

std::int32_t packed_colour(Srgb c) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(c.r) << 16 |
                                   static_cast<std::uint32_t>(c.g) << 8 |
                                   static_cast<std::uint32_t>(c.b));
}

std::uint32_t channel_byte(long v) { return static_cast<std::uint32_t>(std::clamp(v, 0L, 255L)); }

// Channels are clamped so that a colour outside 0..255 cannot spill into its neighbours.
std::uint32_t pack(long a, long r, long g, long b) {
  return channel_byte(a) << 24 | channel_byte(r) << 16 | channel_byte(g) << 8 | channel_byte(b);
}

std::uint32_t pack_rgb(Srgb c) { return pack(0, c.r, c.g, c.b); }

int round_to_int(double v) { return static_cast<int>(std::lround(v)); }

Srgb row_colour(const CardSpec& s, int y) {
  const double t = s.height <= 1 ? 0.0 : std::clamp(double(y) / (s.height - 1), 0.0, 1.0);
  auto mix = [t](int top, int bottom) { return round_to_int((bottom - top) * t + top); };
  return {mix(s.top.r, s.bottom.r), mix(s.top.g, s.bottom.g), mix(s.top.b, s.bottom.b)};
}

// Signed distance from a pixel centre to the rounded rectangle, negative inside; qx and qy
// are the per-axis distances beyond the straight part of the edge.
double rounded_distance(double qx, double qy, double r) {
  const double ox = std::max(qx, 0.0);
  const double oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

double smoothstep(double s) {
  if (s <= 0.0) return 0.0;
  if (s >= 1.0) return 1.0;
  return s * s * (3.0 - 2.0 * s);
}

// The body colour of an edge pixel: the row colour blended toward the border inside the band.
Srgb edge_colour(const CardSpec& s, Srgb row, double d) {
  const int bw = s.border_width;
  if (bw <= 0 || d <= -bw) return row;
  const double e = std::clamp((d + bw) / bw, 0.0, 1.0);
  auto mix = [e](int c, int border) { return round_to_int(c + (border - c) * e); };
  return {mix(row.r, s.border.r), mix(row.g, s.border.g), mix(row.b, s.border.b)};
}

// The card over its own black shadow, left transparent for later compositing.
struct OverShadow {
  const CardSpec& s;
  std::uint32_t interior(Srgb row) const { return 0xFF000000u | pack_rgb(row); }
  std::uint32_t edge(double c, double sa, double d, Srgb row) const {
    if (c == 0.0) return sa == 0.0 ? 0u : pack(std::lround(255.0 * sa), 0, 0, 0);
    const double a = sa * (1.0 - c) + c;
    const double k = c / a;
    const Srgb col = edge_colour(s, row, d);
    return pack(std::lround(255.0 * a), std::lround(col.r * k), std::lround(col.g * k),
                std::lround(col.b * k));
  }
};

// The card and its shadow composited over the CardSpec's backdrop colour.
struct OverBackdrop {
  const CardSpec& s;
  std::uint32_t interior(Srgb row) const { return pack_rgb(row); }
  std::uint32_t edge(double c, double sa, double d, Srgb row) const {
    auto darken = [sa](int v) { return round_to_int(v - v * sa); };
    const Srgb under{darken(s.backdrop.r), darken(s.backdrop.g), darken(s.backdrop.b)};
    if (c == 0.0) return pack_rgb(under);
    const Srgb col = edge_colour(s, row, d);
    auto mix = [c](int body, int back) { return std::lround((body - back) * c + back); };
    return pack(0, mix(col.r, under.r), mix(col.g, under.g), mix(col.b, under.b));
  }
};

template <class Compose>
std::vector<std::uint32_t> render(const CardSpec& s, int& out_width, int& out_height,
                                  const Compose& compose) {
  const int m = card_margin(s);
  const int iw = s.width + 2 * m;
  const int ih = s.height + 2 * m;
  if (iw <= 0 || ih <= 0) {
    out_width = out_height = 0;
    return {};
  }
  out_width = iw;
  out_height = ih;
  std::vector<std::uint32_t> out(std::size_t(iw) * std::size_t(ih), 0u);

  const double hw = s.width * 0.5;
  const double hh = s.height * 0.5;
  const double r = s.radius;
  const bool shadow = s.shadow_alpha > 0.0;
  const double blur = std::max(s.shadow_blur, 1);
  const int bw = s.border_width;

  std::vector<double> qx(static_cast<std::size_t>(iw));
  for (int col = 0; col < iw; ++col) qx[col] = std::abs(col - m + 0.5 - hw) - (hw - r);

  // Image columns [run_begin, run_end) of an interior row need no arithmetic.
  const int run_begin = std::max(s.radius, bw) + 1 + m;
  const int run_end = std::max(std::min(s.width - s.radius - 1, s.width - bw - 1) + m, run_begin);

  for (int row = 0; row < ih; ++row) {
    const int y = row - m;
    const Srgb rc = row_colour(s, y);
    const double qy = std::abs(y + 0.5 - hh) - (hh - r);
    const double qy_shadow = std::abs(y - s.shadow_offset + 0.5 - hh) - (hh - r);
    std::uint32_t* line = out.data() + std::size_t(row) * std::size_t(iw);

    auto edge_pixel = [&](int col) {
      const double d = rounded_distance(qx[col], qy, r);
      const double sa =
          shadow ? s.shadow_alpha * smoothstep(0.5 - rounded_distance(qx[col], qy_shadow, r) / blur)
                 : 0.0;
      const double c = std::clamp(0.5 - d, 0.0, 1.0);
      line[col] = compose.edge(c, sa, d, rc);
    };

    if (bw < y && y < s.height - bw - 1 && run_begin < run_end) {
      for (int col = 0; col < run_begin; ++col) edge_pixel(col);
      std::fill(line + run_begin, line + run_end, compose.interior(rc));
      for (int col = run_end; col < iw; ++col) edge_pixel(col);
    } else {
      for (int col = 0; col < iw; ++col) edge_pixel(col);
    }
  }
  return out;
}

}  // namespace

std::size_t CardKeyHash::operator()(const CardKey& k) const noexcept {
  std::uint64_t h = kFnvOffsetBasis;
  for (std::int32_t v :
       {k.width, k.height, k.radius, k.border_width, k.shadow_offset, k.shadow_blur})
    h = fnv_step(h, v);
  h = fnv_step(h, static_cast<std::int64_t>(std::hash<double>{}(k.shadow_alpha)));
  for (Srgb c : {k.top, k.bottom, k.border, k.backdrop}) h = fnv_step(h, packed_colour(c));
  return static_cast<std::size_t>(h);
}

int card_margin(const CardSpec& card_spec) {
  if (card_spec.shadow_alpha > 0.0)
    return std::abs(card_spec.shadow_offset) + card_spec.shadow_blur + 2;
  return 2;
}

std::vector<std::uint32_t> render_card_rgba(const CardSpec& card_spec, int& out_width,
                                            int& out_height) {
  return render(card_spec, out_width, out_height, OverShadow{card_spec});
}

std::vector<std::uint32_t> render_card(const CardSpec& card_spec, int& out_width, int& out_height) {
  return render(card_spec, out_width, out_height, OverBackdrop{card_spec});
}

}  // namespace xf
