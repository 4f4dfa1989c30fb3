/*
 * Packs small files into shared compressed runs and reads such runs back. Packing goes through the
 * files in order, gathers compressible ones until an incompressible one or the end closes the run,
 * and adds parity once every blob is final. Checking goes the other way: it repairs the stored
 * bytes in place, decodes the leading entries that are usable and compares content CRCs.
 */
#include "kvarc/runs.hpp"

#include <algorithm>
#include <optional>

#include "kvarc/bch.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/lzip.hpp"

namespace kvarc {
namespace {

void protect(SmallFile& f) {
  f.header.blob = f.blob.size();
  f.parity.assign(bch::parity_size(f.header.parity_level, f.blob.size()), 0);
  bch::protect(f.header.parity_level, f.blob, f.parity);
  f.header.stored = f.blob.size() + f.parity.size();
}

// A file that is the only one of its run is an ordinary entry of one member, stored when
// compression does not shrink it.
void pack_alone(SmallFile& f, int level, bool incompressible) {
  if (!incompressible) f.blob = compress_member(level, f.content);
  // A tie goes to storing: a 100-byte file whose member also takes 100 bytes is stored.
  if (incompressible || f.blob.size() >= f.content.size()) {
    f.blob = store_member(f.content);
    f.header.stored_members = true;
  }
}

void pack_run(std::vector<SmallFile*>& run, int level) {
  std::vector<std::span<const std::uint8_t>> parts;
  for (const SmallFile* f : run) parts.emplace_back(f->content);
  std::vector<std::vector<std::uint8_t>> blobs = compress_parts(level, parts);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < run.size(); ++i) {
    // Originals of 300, 50 and 120 bytes get offsets 0, 300 and 350, and only the last has
    // run_continues false; check_run recomputes the same sums.
    EntryHeader& h = run[i]->header;
    h.in_run = true;
    h.run_continues = i + 1 < run.size();
    h.run_offset = offset;
    h.member_bytes = std::uint32_t(h.original);
    offset += h.original;
    run[i]->blob = std::move(blobs[i]);
  }
}

}  // namespace

void pack_small_files(std::vector<SmallFile>& files, int level) {
  // These point into files, so the vector must not grow or be reordered while a run is open.
  std::vector<SmallFile*> run;
  const auto close_run = [&] {
    if (run.size() == 1) pack_alone(*run.front(), level, false);
    if (run.size() > 1) pack_run(run, level);
    run.clear();
  };
  for (SmallFile& f : files) {
    if (!f.header.original) continue;
    f.header.content_crc = crc32(f.content);
    if (!looks_incompressible(f.content)) {
      run.push_back(&f);
      continue;
    }
    close_run();
    pack_alone(f, level, true);
  }
  close_run();
  for (SmallFile& f : files) protect(f);
}

std::uint64_t choose_run_bytes(int level, std::uint32_t member_bytes) {
  return std::min<std::uint64_t>(
      std::max<std::uint64_t>(member_bytes,
                              std::uint64_t(level_parameters(level).dictionary_bytes)),
      kMaxMemberBytes);
}

std::vector<RunOutcome> check_run(std::vector<RunEntry>& entries, bool complete, bool keep) {
  std::vector<RunOutcome> outcomes(entries.size());
  // The run decodes up to its first entry beyond repair, and that entry's offset must follow
  // from the ones before it: anything else cannot be decoded from the run's start.
  std::size_t usable = 0;
  std::uint64_t offset = 0;
  for (; usable < entries.size(); ++usable) {
    RunEntry& e = entries[usable];
    const EntryHeader& h = e.header;
    // After originals of 300 and 50 the third entry must say 350; a gap before it makes the sums
    // differ and ends the usable prefix here.
    if (h.run_offset != offset) break;
    offset += h.original;
    if (!h.parity_level) continue;
    const std::span<std::uint8_t> stored(e.stored);
    const bch::RepairResult r =
        bch::repair(h.parity_level, stored.first(h.blob), stored.subspan(h.blob));
    outcomes[usable].repaired = r.bits_repaired;
    // Leaves usable at this entry, so its blob is not handed to the decoder, though its repaired
    // bits stay counted.
    if (r.blocks_beyond_repair) break;
  }
  std::vector<std::span<const std::uint8_t>> parts;
  std::vector<std::uint64_t> expected;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i < usable)
      parts.push_back(
          std::span<const std::uint8_t>(entries[i].stored).first(entries[i].header.blob));
    expected.push_back(entries[i].header.original);
  }
  std::vector<std::vector<std::uint8_t>> contents(entries.size());
  const std::vector<std::optional<std::uint32_t>> crcs = decompress_parts(
      parts, expected, complete && usable == entries.size(), keep ? &contents : nullptr);
  bool broken = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    RunOutcome& o = outcomes[i];
    if (crcs[i] && *crcs[i] == entries[i].header.content_crc) {
      o.content = std::move(contents[i]);
      continue;
    }
    // Failures at entries 1 and 3 of four give whole, damaged, whole, lost: broken is never reset,
    // so only the first failure is called damaged.
    o.state = broken ? RunOutcome::State::lost : RunOutcome::State::damaged;
    broken = true;
  }
  return outcomes;
}

}  // namespace kvarc
