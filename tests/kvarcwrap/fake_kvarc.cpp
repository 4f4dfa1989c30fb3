// A stand-in for the kvarc archiver. It appends its arguments to the file named by
// FAKE_KVARC_LOG (one line per run, arguments separated by \x1f), then waits FAKE_KVARC_HANG
// seconds when that is set, exits with FAKE_KVARC_RC when that is set, and otherwise really does
// what it is asked, storing data uncompressed:
//   -c -LEVEL -e ECC -y SRC ARCHIVE   pack SRC (file or tree) into a version-5 container
//   -d -y ARCHIVE DESTDIR             unpack ARCHIVE below DESTDIR
//   -l ARCHIVE                        print the entry paths
//   -t ARCHIVE                        read ARCHIVE through; status 1 when it is damaged
// FAKE_KVARC_OUTPUT=bad-magic|v4|short|none makes -c leave a broken archive or none at all.

#include "tests/kvarcwrap/container_writer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void log_arguments(int argc, char** argv) {
  const std::string log = env("FAKE_KVARC_LOG");
  if (log.empty()) return;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += '\x1f';
    line += argv[i];
  }
  line += '\n';
  std::ofstream(log, std::ios::binary | std::ios::app) << line;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void add_entries(const fs::path& path, const std::string& name, int level, int ecc,
                 std::string& out) {
  // Like the archiver: links and special files are named and left out.
  const fs::file_status st = fs::symlink_status(path);
  if (!fs::is_directory(st) && !fs::is_regular_file(st)) {
    std::fprintf(stderr, "fake kvarc: %s: not archived\n", path.string().c_str());
    return;
  }
  kvtest::TestEntry e;
  e.path = name;
  e.level = static_cast<std::uint8_t>(level);
  if (fs::is_directory(st)) {
    e.flags = 2;
    out += kvtest::entry_bytes(e);
    std::vector<fs::path> children;
    for (const auto& child : fs::directory_iterator(path)) children.push_back(child.path());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children)
      add_entries(child, name + "/" + child.filename().string(), level, ecc, out);
    return;
  }
  const std::string content = read_all(path);
  const std::string parity(ecc > 0 ? static_cast<std::size_t>(ecc) * 4 : 0, 'P');
  e.flags = ecc > 0 ? 4 : 0;
  e.original = content.size();
  e.blob = content.size();
  e.stored = content.size() + parity.size();
  e.data = content + parity;
  out += kvtest::entry_header(e) + e.path + e.data;
}

int pack(const std::string& level, const std::string& ecc, const std::string& src,
         const std::string& archive) {
  const std::string broken = env("FAKE_KVARC_OUTPUT");
  if (broken == "none") return 0;
  std::string bytes;
  if (broken == "bad-magic") {
    bytes = "NOPE!" + std::string(11, '\0');
  } else if (broken == "v4") {
    bytes = kvtest::file_header(4);
  } else if (broken == "short") {
    bytes = "KVAR";
  } else {
    bytes = kvtest::file_header();
    fs::path source(src);
    std::string name = source.filename().string();
    if (name.empty()) name = source.parent_path().filename().string();
    add_entries(source, name, std::atoi(level.c_str() + 1), std::atoi(ecc.c_str()), bytes);
    bytes.append(2, '\0');
  }
  std::ofstream(archive, std::ios::binary) << bytes;
  return 0;
}

struct ReadEntry {
  std::string path;
  bool directory;
  std::string content;
};

std::uint64_t le(const std::string& bytes, std::size_t at, int n) {
  std::uint64_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool read_container(const std::string& archive, std::vector<ReadEntry>& entries) {
  const std::string bytes = read_all(archive);
  if (bytes.size() < 16 || bytes.compare(0, 4, "KVAR") != 0 || bytes[4] != 5) return false;
  std::size_t at = 16;
  while (at + 2 <= bytes.size() && le(bytes, at, 2) != 0) {
    if (at + 80 > bytes.size()) return false;
    const std::size_t path_length = le(bytes, at, 2);
    const std::uint64_t stored = le(bytes, at + 14, 8);
    const std::uint64_t blob = le(bytes, at + 22, 8);
    const bool directory = (bytes[at + 4] & 2) != 0;
    at += 80;
    if (path_length > bytes.size() - at) return false;
    std::string path = bytes.substr(at, path_length);
    at += path_length;
    if (stored > bytes.size() - at || blob > stored) return false;
    entries.push_back({path, directory, bytes.substr(at, blob)});
    at += stored;
  }
  return true;
}

bool is_safe(const std::string& path) {
  const fs::path p(path);
  if (path.empty() || p.is_absolute() || p.has_root_name()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

int unpack(const std::string& archive, const std::string& dest) {
  std::vector<ReadEntry> entries;
  if (!read_container(archive, entries)) {
    std::fprintf(stderr, "fake kvarc: %s is damaged\n", archive.c_str());
    return 1;
  }
  for (const ReadEntry& e : entries) {
    if (!is_safe(e.path)) return 1;
    const fs::path target = fs::path(dest) / e.path;
    if (e.directory) {
      fs::create_directories(target);
    } else {
      fs::create_directories(target.parent_path());
      std::ofstream(target, std::ios::binary) << e.content;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  log_arguments(argc, argv);
  if (const std::string hang = env("FAKE_KVARC_HANG"); !hang.empty())
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(hang.c_str())));
  if (const std::string rc = env("FAKE_KVARC_RC"); !rc.empty()) return std::atoi(rc.c_str());
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 7 && args[0] == "-c" && args[2] == "-e" && args[4] == "-y")
    return pack(args[1], args[3], args[5], args[6]);
  if (args.size() == 4 && args[0] == "-d" && args[1] == "-y") return unpack(args[2], args[3]);
  std::vector<ReadEntry> entries;
  if (args.size() == 2 && args[0] == "-l") {
    if (!read_container(args[1], entries)) return 1;
    for (const ReadEntry& e : entries) std::printf("%s\n", e.path.c_str());
    return 0;
  }
  if (args.size() == 2 && args[0] == "-t") return read_container(args[1], entries) ? 0 : 1;
  std::fprintf(stderr, "fake kvarc: unexpected arguments\n");
  return 64;
}
