// kvarc/runs.hpp: small files compressed together, and read back.
//
// Compressing each small file alone loses the context that the files of a tree share, so
// consecutive small files go into runs: one lzip member per run, cut at each file's end by a
// sync flush, each entry's blob holding exactly the bytes that belong to it. A file whose bytes
// look incompressible is stored instead, in an entry of its own, and cuts the run. Decoding an
// entry of a run means decoding the run from its start; a run is the unit of loss when damage
// is beyond repair.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kvarc/format.hpp"

namespace kvarc {

// Entries in one run at most, directories and empty files between its files included: bounds
// what a reader gathers before it can check the run.
constexpr std::size_t kMaxRunEntries = 1 << 16;

// Content bytes of a run: at least a member's, and at least the level's dictionary, which a run
// shorter than it leaves partly unused. Measured on 66 MB of a system's headers, documentation
// and scripts at -6 (dictionary 8 MiB) against 7.61 MB for tar and plzip: runs of 4 MiB make
// 7.91 MB, 5.5 MiB 7.75 MB, 8 MiB 7.67 MB, 16 MiB 7.45 MB; 8 MiB keeps 8 cores busy there.
std::uint64_t choose_run_bytes(int level, std::uint32_t member_bytes);

// One small file on its way into the archive: its header, complete but for what packing sets
// (blob, stored, content CRC, the stored and run fields), and its content.
struct SmallFile {
  EntryHeader header;
  std::string path;
  std::vector<std::uint8_t> content;
  std::vector<std::uint8_t> blob;    // set by pack_small_files
  std::vector<std::uint8_t> parity;  // likewise
};

// Packs consecutive small files into runs and stored entries, each with its parity. Entries
// without content (directories, empty files) stay in their places and do not cut a run. The
// files hold at most kMaxMemberBytes together.
void pack_small_files(std::vector<SmallFile>& files, int level);

// One entry of a run as a reader has it: its header and its stored bytes (blob, then parity).
struct RunEntry {
  EntryHeader header;
  std::vector<std::uint8_t> stored;
};

// What checking one entry of a run found.
struct RunOutcome {
  std::uint64_t repaired = 0;  // bits
  enum class State { whole, damaged, lost } state = State::whole;
  std::vector<std::uint8_t> content;  // when kept
};

// Repairs each entry's parity, decodes the run once and checks every entry's content. An entry
// damaged beyond repair costs the entries after it in the run, which are `lost` unless their
// content still comes out right. `complete`: the entries are the whole run (the last one ends
// it), not a run cut short by the archive. The content is kept when `keep` asks for it.
std::vector<RunOutcome> check_run(std::vector<RunEntry>& entries, bool complete, bool keep);

}  // namespace kvarc
