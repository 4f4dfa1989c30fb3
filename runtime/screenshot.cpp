#include "runtime/screenshot.hpp"

#include "runtime/png_writer.hpp"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kCaptures = 3;
constexpr auto kSettle = std::chrono::milliseconds(300);

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

// Fills `rgb` from the image and returns the sum of all channel bytes; zero means all black.
std::uint64_t copy_pixels(XImage* image, std::int32_t width, std::int32_t height,
                          std::vector<std::uint8_t>& rgb) {
  std::uint64_t sum = 0;
  std::size_t at = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const auto r = static_cast<std::uint8_t>(pixel >> 16);
      const auto g = static_cast<std::uint8_t>(pixel >> 8);
      const auto b = static_cast<std::uint8_t>(pixel);
      rgb[at++] = r;
      rgb[at++] = g;
      rgb[at++] = b;
      sum += std::uint64_t{r} + g + b;
    }
  }
  return sum;
}

}  // namespace

bool wf_screenshot_window(Display* display, Window window, std::int32_t width, std::int32_t height,
                          const std::string& path, std::string& error_out) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) != 0) {
    width = attributes.width;
    height = attributes.height;
  }
  // A window without pixels cannot be captured and would only ever read as black.
  if (width <= 0 || height <= 0) {
    error_out = "screenshot is solid black after retries";
    return false;
  }

  const auto pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgb;
  std::uint64_t sum = 0;
  for (int capture = 0; capture < kCaptures && sum == 0; ++capture) {
    XSync(display, False);
    std::this_thread::sleep_for(kSettle);
    const ImagePtr image(XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), AllPlanes, ZPixmap));
    if (!image) {
      error_out = "XGetImage failed";
      return false;
    }
    rgb.assign(pixel_count * 3, 0);
    sum = copy_pixels(image.get(), width, height, rgb);
  }
  if (sum == 0) {
    error_out = "screenshot is solid black after retries";
    return false;
  }
  return wf_write_png_rgb(path, width, height, rgb, error_out);
}
