#include "app/window_layout.hpp"

namespace {

constexpr int kBandLeft = 145;
constexpr int kBandRight = 739;
constexpr int kBandTops[] = {12, 52, 92, 132};
constexpr int kBandHeight = 32;

}  // namespace

int focus_band(int x, int y) {
  if (x < kBandLeft || x > kBandRight) return -1;
  for (int i = 0; i < 4; ++i)
    if (y >= kBandTops[i] && y < kBandTops[i] + kBandHeight) return i;
  return -1;
}

int next_tab_stop(int current, int count, bool backwards) {
  if (current < 0 || current >= count) return backwards ? count - 1 : 0;
  return backwards ? (current + count - 1) % count : (current + 1) % count;
}
