#pragma once

// Writes archive containers in the version-5 layout for the tests and the fake archiver.

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct TestEntry {
  std::string path;
  std::uint8_t level = 6;
  std::uint8_t flags = 0;
  std::uint64_t original = 0;
  std::uint64_t stored = 0;
  std::uint64_t blob = 0;
  // The bytes that follow the path; empty means `stored` zero bytes, or none if `stored` is
  // too large to write.
  std::string data;
};

inline void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

inline std::string file_header(unsigned version = 5) {
  std::string head = "KVAR";
  head += static_cast<char>(version);
  head.append(11, '\0');
  return head;
}

inline std::string entry_header(const TestEntry& e) {
  std::string head;
  put_le(head, e.path.size(), 2);
  head += static_cast<char>(e.level);
  head += '\0';
  head += static_cast<char>(e.flags);
  head += '\0';
  put_le(head, e.original, 8);
  put_le(head, e.stored, 8);
  put_le(head, e.blob, 8);
  head.append(50, '\0');
  return head;
}

inline std::string entry_bytes(const TestEntry& e) {
  std::string bytes = entry_header(e) + e.path;
  if (!e.data.empty())
    bytes += e.data;
  else if (e.stored < (1u << 20))
    bytes.append(e.stored, '\0');
  return bytes;
}

// A whole container; `end_marker` appends the zero path length that closes the entries.
inline std::string container(const std::vector<TestEntry>& entries, bool end_marker = true) {
  std::string bytes = file_header();
  for (const TestEntry& e : entries) bytes += entry_bytes(e);
  if (end_marker) bytes.append(2, '\0');
  return bytes;
}

}  // namespace kvtest
