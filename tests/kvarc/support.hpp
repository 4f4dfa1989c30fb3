#pragma once

// Scratch directories, generated trees, tree comparison and a builder of hand-made archives
// for the archiver's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kvarc/bch.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/format.hpp"
#include "kvarc/fs.hpp"
#include "kvarc/kvarc.hpp"
#include "kvarc/lzip.hpp"
#include "kvarc/recovery.hpp"

namespace kvtest {

namespace sfs = std::filesystem;

inline std::string utf8(const sfs::path& p) {
  const std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

inline sfs::path from_utf8(const std::string& s) {
  return sfs::path(std::u8string(s.begin(), s.end()));
}

// A directory of its own for one test, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::random_device seed;
    root_ = sfs::temp_directory_path() /
            ("kvarc-test-" + std::to_string(seed()) + std::to_string(seed()));
    sfs::create_directories(root_);
  }
  ~Scratch() {
    std::error_code ignored;
    sfs::permissions(root_, sfs::perms::owner_all, sfs::perm_options::add, ignored);
    for (const auto& e : sfs::recursive_directory_iterator(root_, ignored))
      sfs::permissions(e.path(), sfs::perms::owner_all, sfs::perm_options::add, ignored);
    sfs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  sfs::path operator/(const std::string& name) const { return root_ / from_utf8(name); }
  const sfs::path& root() const { return root_; }

 private:
  sfs::path root_;
};

// The result of one in-process run of the archiver.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

inline Run kvarc_run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Run r;
  r.status = kvarc::run(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

inline std::vector<std::uint8_t> read_bytes(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const sfs::path& p, std::span<const std::uint8_t> data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Bytes that compress somewhat, like a mix of text and binaries: runs of words from a small
// vocabulary with random bytes between them.
inline std::vector<std::uint8_t> mixed_bytes(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"kvarc ", "archive ", "member ", "0x1f ",
                                       "\n",     "parity ",  "lzip "};
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(n);
  while (out.size() < n) {
    if (rng() % 4 == 0) {
      out.push_back(std::uint8_t(rng()));
    } else {
      for (const char* w = kWords[rng() % 7]; *w && out.size() < n; ++w)
        out.push_back(std::uint8_t(*w));
    }
  }
  return out;
}

inline std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = std::uint8_t(rng());
  return out;
}

// Sets a modification time some days back plus some hundreds of nanoseconds (Windows keeps
// 100 ns), so a round trip that dropped the fraction or the time shows. Directories through
// the archiver's own call: the C++ library of the Windows build cannot set a directory's time.
inline void set_time(const sfs::path& p, int index) {
  const std::int64_t seconds = 1700000000 - 86400 * std::int64_t(index);
  const std::uint32_t nanoseconds = std::uint32_t(123400 * (index + 1) % 1000000000);
  if (sfs::is_directory(p)) {
    const std::string name = utf8(p);
    kvarc::fs::File::open_directory(name).set_mode_and_time(kvarc::fs::status(name)->mode, seconds,
                                                            nanoseconds);
    return;
  }
  const auto when = std::chrono::sys_seconds(std::chrono::seconds(seconds)) +
                    std::chrono::nanoseconds(nanoseconds);
  sfs::last_write_time(p, std::chrono::file_clock::from_sys(when));
}

// Names every tree test uses: spaces, quotes, a leading "-", UTF-8. Double quotes only where
// the platform allows them in names.
inline std::vector<std::string> awkward_names() {
  std::vector<std::string> names = {"with space.txt", "it's quoted", "-leading-dash",
                                    "ünïcödé ☃.bin", "plain"};
  if (!kvarc::fs::kWindowsNames) names.push_back("say \"hi\"");
  return names;
}

// A generated tree: empty files and directories, a deep path, awkward names, text and binary
// content, varied modes; every time set on purpose, directories last.
inline void make_tree(const sfs::path& top, std::size_t big_bytes = 0) {
  sfs::create_directories(top / "empty dir");
  sfs::path deep = top;
  for (int i = 0; i < 12; ++i) deep /= "level" + std::to_string(i);
  sfs::create_directories(deep);
  write_bytes(deep / "bottom.txt", mixed_bytes(3000, 7));
  write_bytes(top / "empty file", {});
  int index = 0;
  for (const std::string& name : awkward_names()) {
    write_bytes(top / from_utf8(name),
                mixed_bytes(100 + 997 * std::size_t(index), std::uint32_t(index)));
    ++index;
  }
  write_bytes(top / "random.bin", random_bytes(70000, 3));
  write_bytes(top / "text.txt", mixed_bytes(200000, 4));
  if (big_bytes) write_bytes(top / "big.bin", mixed_bytes(big_bytes, 5));
  sfs::permissions(top / "plain", sfs::perms::owner_read | sfs::perms::group_read);
  if (!kvarc::fs::kWindowsNames) {
    sfs::permissions(top / "random.bin", sfs::perms::owner_all | sfs::perms::group_read);
    sfs::permissions(top / "empty dir", sfs::perms::owner_all | sfs::perms::others_exec);
  }
  std::vector<sfs::path> all;
  for (const auto& e : sfs::recursive_directory_iterator(top)) all.push_back(e.path());
  all.push_back(top);
  std::sort(all.begin(), all.end(), [](const sfs::path& a, const sfs::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  index = 0;
  for (const sfs::path& p : all) set_time(p, index++);
}

// Every name below `top` with its kind, mode, time and, for files, content; relative paths.
struct Node {
  kvarc::fs::Status status;
  std::vector<std::uint8_t> content;
};

inline std::map<std::string, Node> snapshot(const sfs::path& top) {
  std::map<std::string, Node> nodes;
  std::vector<sfs::path> all = {top};
  for (const auto& e : sfs::recursive_directory_iterator(top)) all.push_back(e.path());
  for (const sfs::path& p : all) {
    Node n;
    n.status = *kvarc::fs::status(utf8(p));
    if (n.status.kind == kvarc::fs::Kind::file) n.content = read_bytes(p);
    nodes[utf8(p.lexically_relative(top.parent_path()))] = n;
  }
  return nodes;
}

inline void expect_same_tree(const sfs::path& a, const sfs::path& b) {
  const auto left = snapshot(a);
  const auto right = snapshot(b);
  ASSERT_EQ(left.size(), right.size());
  for (const auto& [name, node] : left) {
    const auto it = right.find(name);
    ASSERT_NE(it, right.end()) << name;
    EXPECT_EQ(int(node.status.kind), int(it->second.status.kind)) << name;
    EXPECT_EQ(node.status.mode, it->second.status.mode) << name;
    EXPECT_EQ(node.status.mtime_seconds, it->second.status.mtime_seconds) << name;
    EXPECT_EQ(node.status.mtime_nanoseconds, it->second.status.mtime_nanoseconds) << name;
    EXPECT_TRUE(node.content == it->second.content) << name;
  }
}

// Entries of a hand-made archive: written with the archive's own record encoders, then bent.
struct HandEntry {
  std::string path;
  std::vector<std::uint8_t> content;
  bool directory = false;
  int parity_level = 0;
  std::function<void(kvarc::EntryHeader&)> bend_header = nullptr;       // before encoding
  std::function<void(std::vector<std::uint8_t>&)> bend_blob = nullptr;  // after compression
};

inline std::vector<std::uint8_t> hand_archive(const std::vector<HandEntry>& entries) {
  std::vector<std::uint8_t> out;
  const auto file_header = kvarc::encode_file_header();
  out.insert(out.end(), file_header.begin(), file_header.end());
  for (const HandEntry& e : entries) {
    kvarc::EntryHeader h;
    h.type = e.directory ? kvarc::EntryType::directory : kvarc::EntryType::file;
    h.mode = e.directory ? 0755 : 0644;
    h.mtime_seconds = 1700000000;
    std::vector<std::uint8_t> blob;
    if (!e.directory && !e.content.empty()) {
      blob = kvarc::compress_member(1, e.content);
      h.original = e.content.size();
      h.member_bytes = std::uint32_t(e.content.size());
      h.content_crc = kvarc::crc32(e.content);
      h.parity_level = std::uint8_t(e.parity_level);
    }
    if (e.bend_blob) e.bend_blob(blob);
    std::vector<std::uint8_t> parity(kvarc::bch::parity_size(h.parity_level, blob.size()));
    kvarc::bch::protect(h.parity_level, blob, parity);
    h.blob = blob.size();
    h.stored = blob.size() + parity.size();
    if (e.bend_header) e.bend_header(h);
    const auto header = kvarc::encode_entry_header(h, e.path);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), e.path.begin(), e.path.end());
    out.insert(out.end(), blob.begin(), blob.end());
    out.insert(out.end(), parity.begin(), parity.end());
  }
  const auto end = kvarc::encode_end_record(entries.size());
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// Where an archive's recovery record begins (its covered bytes), from the trailer at its end;
// the whole size when it has none.
inline std::size_t covered_bytes(const std::vector<std::uint8_t>& archive) {
  if (archive.size() < kvarc::recovery::kHeaderBytes) return archive.size();
  const auto layout =
      kvarc::recovery::decode_header(std::span<const std::uint8_t, kvarc::recovery::kHeaderBytes>(
          archive.data() + archive.size() - kvarc::recovery::kHeaderBytes,
          kvarc::recovery::kHeaderBytes));
  return layout ? std::size_t(layout->covered) : archive.size();
}

// Every name below a directory, relative to it, sorted.
inline std::vector<std::string> names_below(const sfs::path& dir) {
  std::vector<std::string> names;
  if (!sfs::exists(dir)) return names;
  for (const auto& e : sfs::recursive_directory_iterator(dir))
    names.push_back(utf8(e.path().lexically_relative(dir)));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kvtest
