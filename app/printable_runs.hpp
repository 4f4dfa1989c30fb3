#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// Printable: 0x20 to 0x7e, as isprint in the "C" locale.
constexpr bool is_printable(std::uint8_t b) { return b >= 0x20 && b <= 0x7e; }

// Runs of four or more printable bytes, tracked across any number of consecutive spans.
struct RunScan {
  std::size_t runs = 0;
  std::size_t best_len = 0;
  std::uint64_t best_start = 0;
  std::size_t cur_len = 0;  // length of the run still open at the end of the last span
  std::uint64_t cur_start = 0;
};

// Feeds `bytes`, which start at absolute offset `pos`, to the scan.
void scan_runs(RunScan& scan, std::span<const std::uint8_t> bytes, std::uint64_t pos);

// Closes a run that reaches the end of the data.
void finish_runs(RunScan& scan);
