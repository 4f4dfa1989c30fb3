#pragma once
// Event scripts for the widget tables: each step is one pointer or key event and the answer
// the widget must give to it.
#include <gtest/gtest.h>

#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <string>
#include <vector>

namespace toolkit_test {

// The measure the widgets use without a font: every byte 8 pixels wide.
inline const TextMetrics& eight() {
  static const TextMetrics m = uniform_metrics(8);
  return m;
}

enum class Ev { press, release, motion, key, wheel };

struct Step {
  Ev kind;
  int x = 0;  // pointer x, or the keysym of a key
  int y = 0;
  int button = 1;
  const char* text = nullptr;  // a key's translation
  bool consumed = true;
};

inline Step press(int x, int y, int button = 1, bool consumed = true) {
  return {Ev::press, x, y, button, nullptr, consumed};
}
inline Step release(int x, int y, int button = 1, bool consumed = true) {
  return {Ev::release, x, y, button, nullptr, consumed};
}
inline Step wheel(int x, int y, int button, bool consumed = true) {
  return {Ev::wheel, x, y, button, nullptr, consumed};
}
inline Step motion(int x, bool consumed = true) { return {Ev::motion, x, 0, 0, nullptr, consumed}; }
inline Step key(KeySym keysym, const char* text = nullptr, bool consumed = true) {
  return {Ev::key, static_cast<int>(keysym), 0, 0, text, consumed};
}
inline Step typed(const char* text, bool consumed = true) {
  return {Ev::key, static_cast<int>(static_cast<unsigned char>(text[0])), 0, 0, text, consumed};
}

// Runs the steps through `apply`, which answers one step, and checks every answer.
template <class Apply>
void run_steps(const std::vector<Step>& steps, Apply apply) {
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(apply(steps[i]), steps[i].consumed) << "step " << i;
}

// Widgets placed where the window puts them, the registry left out: no font, 8 px a byte.
template <class W>
W placed(int x0, int y0, int x1, int y1) {
  W w;
  w.x0 = x0;
  w.y0 = y0;
  w.x1 = x1;
  w.y1 = y1;
  return w;
}

}  // namespace toolkit_test
