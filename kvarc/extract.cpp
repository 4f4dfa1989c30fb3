#include <algorithm>
#include <map>
#include <memory>
#include <ostream>

#include "kvarc/bch.hpp"
#include "kvarc/budget.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/dest.hpp"
#include "kvarc/error.hpp"
#include "kvarc/fs.hpp"
#include "kvarc/kvarc.hpp"
#include "kvarc/lzip.hpp"
#include "kvarc/paths.hpp"
#include "kvarc/pool.hpp"
#include "kvarc/reader.hpp"
#include "kvarc/runs.hpp"
#include "kvarc/salvage.hpp"
#include "kvarc/write_queue.hpp"

namespace kvarc {
namespace {

std::uint64_t member_count(const EntryHeader& h) {
  return h.original == 0 ? 0 : (h.original - 1) / h.member_bytes + 1;
}

std::uint64_t member_length(const EntryHeader& h, std::uint64_t index) {
  return std::min<std::uint64_t>(h.member_bytes, h.original - index * h.member_bytes);
}

// What an archive may claim before it is believed, so that memory stays bounded whatever it
// says: a member's compressed size (lzip expands random data by under 2 %), and the number of
// members of one entry (their sizes are held; every kvarc wrote members of at least 1 MiB, so
// this is an entry of a TiB and more).
constexpr std::uint64_t kMaxMembers = 1u << 20;

// The pool's budget while reading counts this much per worker: the largest member that the
// default level writes, four of its 8 MiB dictionaries.
constexpr std::uint64_t kReadingPieceBytes = 32u << 20;

std::uint64_t largest_member(std::uint64_t original) {
  return original + original / 16 + (64u << 10);
}

bool plausible(const EntryHeader& h) {
  const std::uint64_t count = member_count(h);
  return count <= kMaxMembers && h.blob <= count * largest_member(h.member_bytes);
}

// What checking an entry held in memory found.
struct Outcome {
  std::uint64_t repaired = 0;
  std::string damage;  // empty when the content is good
  std::vector<std::uint8_t> content;
};

// Repair, members, decompression and the content check of an entry whose stored data is all
// in `stored`: the path of every entry of at most one member. The content is kept only when
// `keep` (extraction) asks for it.
Outcome check_in_memory(const EntryHeader& h, std::vector<std::uint8_t>& stored, bool keep) {
  Outcome o;
  const std::span<std::uint8_t> blob = std::span(stored).first(h.blob);
  if (h.parity_level) {
    const bch::RepairResult r =
        bch::repair(h.parity_level, blob, std::span(stored).subspan(h.blob));
    o.repaired = r.bits_repaired;
    if (r.blocks_beyond_repair) {
      o.damage = "parity";
      return o;
    }
  }
  const BlobReader read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > blob.size() || blob.size() - offset < out.size()) return false;
    std::copy_n(blob.begin() + std::ptrdiff_t(offset), out.size(), out.begin());
    return true;
  };
  const std::optional<std::vector<std::uint64_t>> sizes =
      member_sizes(read, h.blob, member_count(h), h.stored_members);
  if (!sizes) {
    o.damage = "members";
    return o;
  }
  std::uint64_t offset = 0;
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < sizes->size(); ++i) {
    std::string why;
    const std::uint64_t length = member_length(h, i);
    const std::optional<std::uint32_t> part = decompress_member(
        blob.subspan(offset, (*sizes)[i]), length, keep ? &o.content : nullptr, why);
    if (!part) {
      o.damage = why;
      return o;
    }
    crc = crc32_combine(crc, *part, length);
    offset += (*sizes)[i];
  }
  if (crc != h.content_crc) o.damage = "content check";
  return o;
}

// Whole parity groups around a range of a multi-member entry's blob, read with their parity
// and repaired; the bits of the groups that start inside the range are counted, so that the
// ranges of all members count each group once.
struct RepairedRange {
  std::uint64_t first = 0;  // blob offset of bytes[0]
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> parity;
  bch::RepairResult counted;

  static RepairedRange read(ArchiveReader& archive, const EntryRecord& record, std::uint64_t begin,
                            std::uint64_t end) {
    const EntryHeader& h = record.header;
    constexpr std::uint64_t kGroup = bch::kGroupBytes;
    RepairedRange r;
    r.first = begin / kGroup * kGroup;
    const std::uint64_t last = std::min(h.blob, (end + kGroup - 1) / kGroup * kGroup);
    r.bytes.resize(last - r.first);
    r.parity.resize(bch::parity_size(h.parity_level, last - r.first));
    archive.read_exactly(record.data_offset + r.first, r.bytes);
    archive.read_exactly(record.data_offset + h.blob + bch::parity_size(h.parity_level, r.first),
                         r.parity);
    return r;
  }

  void repair(int level, std::uint64_t begin) {
    constexpr std::uint64_t kGroup = bch::kGroupBytes;
    const std::size_t uncounted = std::size_t(
        std::min<std::uint64_t>((begin + kGroup - 1) / kGroup * kGroup - first, bytes.size()));
    const std::size_t uncounted_parity = bch::parity_size(level, uncounted);
    bch::repair(level, std::span(bytes).first(uncounted),
                std::span(parity).first(uncounted_parity));
    counted = bch::repair(level, std::span(bytes).subspan(uncounted),
                          std::span(parity).subspan(uncounted_parity));
  }
};

// One member of a multi-member entry as a worker leaves it: what its parity repaired, and its
// CRC and content, or why it could not be decompressed.
struct DecodedMember {
  bch::RepairResult counted;
  std::optional<std::uint32_t> crc;
  std::string why;                    // when there is no CRC
  std::vector<std::uint8_t> content;  // extraction only
  std::uint64_t length = 0;           // the content's bytes
};

// The worker's step for one member of `size` bytes at `begin` of the blob, read in `range`:
// repairs the range at parity `level` (0: none), decompresses the member to `length` bytes,
// kept when `keep`, and frees the range at once, before the member waits for its turn.
DecodedMember decode_member(RepairedRange& range, int level, std::uint64_t begin,
                            std::uint64_t size, std::uint64_t length, bool keep) {
  if (level) range.repair(level, begin);
  DecodedMember member;
  member.length = length;
  member.crc = decompress_member(
      std::span(range.bytes).subspan(std::size_t(begin - range.first), std::size_t(size)), length,
      keep ? &member.content : nullptr, member.why);
  member.counted = range.counted;
  range = {};
  return member;
}

// A place for an extracted file: its directory, held open, and its last component.
struct Target {
  dest::DirectoryPtr parent;
  std::string name;
};

// One multi-member entry being decompressed member by member.
struct StreamedEntry {
  EntryRecord record;
  std::unique_ptr<dest::NewFile> output;  // extraction only
  bool skip = false;                      // nothing more to write: refused, or a write failed
  std::uint64_t written = 0;
  std::uint64_t repaired = 0;
  std::uint64_t beyond_repair = 0;
  std::uint32_t crc = 0;
  std::string damage;
};

struct DirectoryEntry {
  std::string path;
  EntryHeader header;
};

class EntryReader {
 public:
  EntryReader(ArchiveReader& archive, OrderedPool& pool, dest::Tree* tree, bool overwrite,
              std::ostream& err)
      : archive_(archive),
        pool_(pool),
        tree_(tree),
        overwrite_(overwrite),
        err_(err),
        mask_(tree ? dest::mode_mask() : 0) {}

  int status() const { return status_; }

  // What an entry's header parity repaired, said in its place.
  void header_repaired(const EntryRecord& record) {
    if (record.header_bits_repaired) pool_.then([this, record] { say(err_, header_note(record)); });
  }

  // Entries the archive's damage cost, said in their place among the others.
  void lost(const std::string& text) {
    pool_.then([this, text] { refuse(text); });
  }

  // Checks and decompression run ahead on the workers; everything that touches the destination
  // runs in archive order, so an entry sees the files and directories of the entries before it.
  void entry(const EntryRecord& record) {
    const EntryHeader& h = record.header;
    if (!run_.empty() && run_.size() < kMaxRunEntries) {
      // Directories and empty files inside a run wait with it, so that everything is done in
      // the archive's order.
      if (!h.in_run && h.original == 0) return run_.push_back(record);
      if (h.in_run && h.run_offset != 0 && h.run_offset == run_end_ && plausible(h))
        return join_run(record);
    }
    if (!run_.empty()) send_run(false);
    if (h.in_run && plausible(h)) return join_run(record);
    if (std::string why = check_entry_path(record.path, fs::kWindowsNames); !why.empty())
      return pool_.then(
          [this, record, why] { refuse(record.path + ": not extracted (" + why + ")"); },
          kPieceBookkeepingBytes);
    auto target = std::make_shared<std::optional<Target>>();
    if (tree_) {
      pool_.then([this, record, target] { guarded([&] { *target = prepare(record); }); },
                 kPieceBookkeepingBytes);
    }
    if (record.header.type == EntryType::directory) return;
    if (!plausible(record.header))
      return pool_.then([this, record] { damaged(record.path); }, kPieceBookkeepingBytes);
    if (record.truncated)
      return pool_.then([this, record, target] { damaged_entry(record, target); },
                        kPieceBookkeepingBytes);
    if (member_count(record.header) <= 1)
      whole(record, target);
    else
      streamed(record, target);
  }

  // Directory modes and times last, deepest first: writing inside a directory changes its
  // time, and a read-only directory would refuse its own contents. A directory that was there
  // before keeps its mode.
  void finish() {
    if (!run_.empty()) send_run(false);
    pool_.drain();
    writes_.drain();
    take_written();
    for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) {
      guarded([&] {
        const dest::DirectoryPtr directory = tree_->reopen(it->path);
        if (!directory)
          return refuse(tree_->destination() + "/" + it->path + ": is not a directory any more");
        const std::optional<std::uint32_t> mode =
            tree_->made(it->path) ? std::optional(dest::extracted_mode(it->header.mode, mask_))
                                  : std::nullopt;
        dest::set_directory_mode_and_time(*directory, mode, it->header.mtime_seconds,
                                          it->header.mtime_nanoseconds);
      });
    }
  }

 private:
  // Adds an entry of a run to the run being gathered; the run's last entry sends it.
  void join_run(const EntryRecord& record) {
    run_.push_back(record);
    run_end_ = record.header.run_offset + record.header.original;
    if (!record.header.run_continues) send_run(true);
  }

  void refuse(const std::string& text) {
    say(err_, text);
    status_ = kFailure;
  }

  // A failure to write one entry is that entry's, not the archive's.
  template <typename F>
  bool guarded(F&& f) {
    try {
      f();
      return true;
    } catch (const Error& e) {
      refuse(e.what());
      return false;
    }
  }

  void damaged(const std::string& path) { refuse(path + ": damaged beyond repair"); }

  void repaired(const std::string& path, std::uint64_t bits) {
    if (bits) say(err_, path + ": repaired " + std::to_string(bits) + " bit errors");
  }

  // Makes the entry's directories inside the destination, refusing to pass through anything
  // that is not a real directory; where its file goes, or nothing when it may not be written.
  // Only a regular file or a link is ever replaced, and never a file this extraction wrote.
  std::optional<Target> prepare(const EntryRecord& record) {
    std::string blocked;
    const std::string full = tree_->destination() + "/" + record.path;
    writes_.wait_for(full);
    take_written();
    if (record.header.type == EntryType::directory) {
      if (!tree_->directory(record.path, blocked)) {
        refuse(blocked == full
                   ? full + ": exists and is not a directory"
                   : record.path + ": not extracted (" + blocked + " is not a directory)");
        return std::nullopt;
      }
      directories_.push_back({record.path, record.header});
      return std::nullopt;
    }
    dest::DirectoryPtr parent = tree_->parent_of(record.path, blocked);
    if (!parent) {
      refuse(record.path + ": not extracted (" + blocked + " is not a directory)");
      return std::nullopt;
    }
    std::string name = record.path.substr(record.path.rfind('/') + 1);
    const dest::Found found = dest::find(*parent, name);
    if (found.kind == dest::Kind::missing) return Target{std::move(parent), std::move(name)};
    const std::string why = [&]() -> std::string {
      if (const auto it = written_.find(found.id); it != written_.end())
        return record.path + ": not extracted (collides with " + it->second + ")";
      if (found.kind == dest::Kind::directory) return full + ": exists and is a directory";
      if (found.kind == dest::Kind::other) return full + ": exists and is not a regular file";
      if (!overwrite_) return full + ": exists (use -y to overwrite)";
      return {};
    }();
    if (!why.empty()) {
      refuse(why);
      return std::nullopt;
    }
    return Target{std::move(parent), std::move(name)};
  }

  // Gives a complete file its mode and time and puts it under its name.
  void commit(dest::NewFile& file, const EntryRecord& record) {
    const EntryHeader& h = record.header;
    file.set_mode_and_time(dest::extracted_mode(h.mode, mask_), h.mtime_seconds,
                           h.mtime_nanoseconds);
    const dest::FileId id = file.id();
    file.commit();
    written_[id] = record.path;
  }

  // Hands a complete file to the writers, which give it its mode and time.
  void write_file(const Target& target, const EntryRecord& record,
                  std::vector<std::uint8_t> content) {
    const EntryHeader& h = record.header;
    writes_.write({target.parent, target.name, record.path,
                   tree_->destination() + "/" + record.path, std::move(content),
                   dest::extracted_mode(h.mode, mask_), h.mtime_seconds, h.mtime_nanoseconds});
  }

  // The files the writers made count as written from now on; their failures are said.
  void take_written() {
    for (WriteDone& done : writes_.take_done()) {
      if (done.id)
        written_[*done.id] = done.entry_path;
      else
        refuse(done.failure);
    }
  }

  using TargetPtr = std::shared_ptr<std::optional<Target>>;

  void whole(const EntryRecord& record, const TargetPtr& target) {
    auto stored =
        std::make_shared<std::vector<std::uint8_t>>(record.header.stored - record.header_parity);
    archive_.read_exactly(record.data_offset, *stored);
    const bool keep = tree_ != nullptr;
    pool_.submit(
        [this, record, target, stored, keep]() -> OrderedPool::Commit {
          auto outcome = std::make_shared<Outcome>(check_in_memory(record.header, *stored, keep));
          stored->clear();
          stored->shrink_to_fit();
          return [this, record, target, outcome] { write_whole(record, *target, *outcome); };
        },
        reading_bytes(record.header.stored, keep ? record.header.original : 0));
  }

  // In order: says what was repaired, and writes the file when its check held.
  void write_whole(const EntryRecord& record, const std::optional<Target>& target,
                   Outcome& outcome) {
    repaired(record.path, outcome.repaired);
    if (!outcome.damage.empty()) return damaged(record.path);
    if (target) write_file(*target, record, std::move(outcome.content));
  }

  // Checks the run gathered so far on a worker, from one read of its entries; `complete` when
  // its last entry ends it. Its commit writes or names each entry in order.
  void send_run(bool complete) {
    auto records = std::make_shared<std::vector<EntryRecord>>(std::move(run_));
    run_.clear();
    const EntryRecord& first = records->front();
    const EntryRecord& last = records->back();
    const std::uint64_t from = first.data_offset;
    std::vector<std::uint8_t> span(last.data_offset + last.header.stored - last.header_parity -
                                   from);
    archive_.read_exactly(from, span);
    auto entries = std::make_shared<std::vector<RunEntry>>();
    std::uint64_t held = 0;
    for (const EntryRecord& r : *records) {
      held += r.header.stored + (tree_ ? r.header.original : 0) + kSmallFileBytes;
      if (!r.header.in_run) continue;
      const auto at = span.begin() + std::ptrdiff_t(r.data_offset - from);
      entries->push_back(
          {r.header,
           std::vector<std::uint8_t>(at, at + std::ptrdiff_t(r.header.stored - r.header_parity))});
    }
    const bool keep = tree_ != nullptr;
    pool_.submit(
        [this, records, entries, complete, keep]() -> OrderedPool::Commit {
          auto outcomes =
              std::make_shared<std::vector<RunOutcome>>(check_run(*entries, complete, keep));
          entries->clear();
          return [this, records, outcomes] { commit_run(*records, *outcomes); };
        },
        held);
  }

  // A directory or an empty file that travelled with a run, done in its place.
  void passenger(const EntryRecord& r) {
    if (std::string why = check_entry_path(r.path, fs::kWindowsNames); !why.empty())
      return refuse(r.path + ": not extracted (" + why + ")");
    if (!tree_) return;
    guarded([&] {
      const std::optional<Target> target = prepare(r);
      if (!target || r.header.type != EntryType::file) return;
      dest::NewFile out(target->parent, target->name);
      commit(out, r);
    });
  }

  // Writes or names each entry of a checked run in the archive's order; the writers put the
  // files in place.
  void commit_run(const std::vector<EntryRecord>& records, std::vector<RunOutcome>& outcomes) {
    std::string damaged_at;
    std::size_t next = 0;
    for (const EntryRecord& r : records) {
      if (!r.header.in_run) {
        passenger(r);
        continue;
      }
      RunOutcome& o = outcomes[next++];
      repaired(r.path, o.repaired);
      if (o.state == RunOutcome::State::damaged) {
        damaged_at = r.path;
        damaged(r.path);
        continue;
      }
      if (o.state == RunOutcome::State::lost) {
        refuse(r.path + ": lost (its run is damaged beyond repair at " + damaged_at + ")");
        continue;
      }
      if (std::string why = check_entry_path(r.path, fs::kWindowsNames); !why.empty()) {
        refuse(r.path + ": not extracted (" + why + ")");
        continue;
      }
      if (!tree_) continue;
      guarded([&] {
        const std::optional<Target> target = prepare(r);
        if (target) write_file(*target, r, std::move(o.content));
      });
    }
  }

  // A reader of the blob that repairs the groups it reads from: for the members' trailers when
  // damage hides them.
  BlobReader repairing_reader(const EntryRecord& record) {
    return [this, record](std::uint64_t offset, std::span<std::uint8_t> out) {
      const EntryHeader& h = record.header;
      if (offset > h.blob || h.blob - offset < out.size()) return false;
      RepairedRange range = RepairedRange::read(archive_, record, offset, offset + out.size());
      range.repair(h.parity_level, range.first);
      std::copy_n(range.bytes.begin() + std::ptrdiff_t(offset - range.first), out.size(),
                  out.begin());
      return true;
    };
  }

  // Names an entry damaged beyond repair and, when extracting, writes what is intact of it
  // under its name with ".damaged" appended, never under its own.
  void damaged_entry(const EntryRecord& record, const TargetPtr& target) {
    damaged(record.path);
    if (!*target) return;
    const EntryHeader& h = record.header;
    const std::string name = (*target)->name + ".damaged";
    const std::string full = tree_->destination() + "/" + record.path + ".damaged";
    const dest::Found found = dest::find(*(*target)->parent, name);
    if (found.kind == dest::Kind::directory || found.kind == dest::Kind::other)
      return refuse(full + ": exists and is not a regular file");
    if (found.kind != dest::Kind::missing && (!overwrite_ || written_.contains(found.id)))
      return refuse(full + (overwrite_ ? ": not written (collides with another entry)"
                                       : ": exists (use -y to overwrite)"));
    const BlobReader repairing = repairing_reader(record);
    // Repaired where the parity can be read; a cut-off archive has lost its parity, not the
    // members before the cut.
    const BlobReader read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
      if (!archive_.readable(record.data_offset + offset, out.size())) return false;
      if (h.parity_level) {
        try {
          return repairing(offset, out);
        } catch (const Error&) {
        }
      }
      return raw_read(record, offset, out);
    };
    guarded([&] {
      dest::NewFile out((*target)->parent, name);
      const Salvaged s =
          salvage_members(h, read, [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
            out.write_at(at, bytes);
          });
      if (s.intact_members == 0) return say(err_, record.path + ": no part of it is intact");
      // The lost ranges are left unwritten: they read as zeros, and cost no disk where the file
      // system keeps holes. A lost last member still needs the file's full size.
      std::string ranges;
      for (const auto& [from, to] : s.lost)
        ranges +=
            (ranges.empty() ? "" : ", ") + std::to_string(from) + " to " + std::to_string(to - 1);
      if (!s.lost.empty() && s.lost.back().second == h.original) {
        const std::uint8_t zero = 0;
        out.write_at(h.original - 1, std::span(&zero, 1));
      }
      EntryRecord named = record;
      named.path += ".damaged";
      commit(out, named);
      say(err_, named.path + ": what is intact of it, with zeros for the lost bytes " + ranges);
    });
  }

  bool raw_read(const EntryRecord& record, std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > record.header.blob || record.header.blob - offset < out.size()) return false;
    archive_.read_exactly(record.data_offset + offset, out);
    return true;
  }

  // Each member is read with the parity groups around it, repaired, decompressed and dropped
  // on a worker, and written in order: however large the entry or its damage, no more than the
  // pool's bytes in flight are held.
  void streamed(const EntryRecord& record, const TargetPtr& target) {
    const std::optional<std::vector<std::uint64_t>> sizes = believed_member_sizes(record);
    if (!sizes) return pool_.then([this, record, target] { damaged_entry(record, target); });
    auto entry = std::make_shared<StreamedEntry>();
    entry->record = record;
    pool_.then([this, entry, target] { open_streamed(*entry, *target); });
    std::uint64_t begin = 0;
    for (std::size_t i = 0; i < sizes->size(); ++i) {
      send_member(entry, begin, (*sizes)[i], member_length(record.header, i));
      begin += (*sizes)[i];
    }
    pool_.then([this, entry, target] { close_streamed(*entry, target); });
  }

  // The members' sizes from their trailers, read as stored and, only when damage hides them,
  // through the parity; nothing when they do not add up or a member is larger than the content
  // it claims could make it.
  std::optional<std::vector<std::uint64_t>> believed_member_sizes(const EntryRecord& record) {
    const EntryHeader& h = record.header;
    const BlobReader raw = [this, &record](std::uint64_t offset, std::span<std::uint8_t> out) {
      return raw_read(record, offset, out);
    };
    std::optional<std::vector<std::uint64_t>> sizes =
        member_sizes(raw, h.blob, member_count(h), h.stored_members);
    if (!sizes && h.parity_level)
      sizes = member_sizes(repairing_reader(record), h.blob, member_count(h), h.stored_members);
    if (!sizes) return std::nullopt;
    for (std::size_t i = 0; i < sizes->size(); ++i)
      if ((*sizes)[i] > largest_member(member_length(h, i))) return std::nullopt;
    return sizes;
  }

  // In order, before the first member: the file the members are written to.
  void open_streamed(StreamedEntry& entry, const std::optional<Target>& target) {
    if (target)
      guarded(
          [&] { entry.output = std::make_unique<dest::NewFile>(target->parent, target->name); });
    entry.skip = tree_ && !entry.output;
  }

  // Reads the member at `begin` of the blob, with its parity groups when it has parity, and
  // queues its repair and decompression, then its place in the file.
  void send_member(const std::shared_ptr<StreamedEntry>& entry, std::uint64_t begin,
                   std::uint64_t size, std::uint64_t length) {
    const EntryRecord& record = entry->record;
    auto range = std::make_shared<RepairedRange>();
    if (record.header.parity_level) {
      *range = RepairedRange::read(archive_, record, begin, begin + size);
    } else {
      range->first = begin;
      range->bytes.resize(size);
      archive_.read_exactly(record.data_offset + begin, range->bytes);
    }
    const std::uint64_t held = range->bytes.size() + range->parity.size();
    const int level = record.header.parity_level;
    const bool keep = tree_ != nullptr;
    pool_.submit(
        [this, entry, range, level, begin, size, length, keep]() -> OrderedPool::Commit {
          auto member = std::make_shared<DecodedMember>(
              decode_member(*range, level, begin, size, length, keep));
          return [this, entry, member] { append_member(*entry, *member); };
        },
        reading_bytes(held, keep ? length : 0));
  }

  // In order, member after member: counts its repair and writes its content after the one
  // before, unless the entry is already lost.
  void append_member(StreamedEntry& entry, const DecodedMember& member) {
    entry.repaired += member.counted.bits_repaired;
    entry.beyond_repair += member.counted.blocks_beyond_repair;
    if (entry.skip || !entry.damage.empty()) return;
    if (!member.crc) {
      entry.damage = member.why;
      return;
    }
    if (entry.output && !guarded([&] { entry.output->write_at(entry.written, member.content); })) {
      entry.output.reset();
      entry.skip = true;
      return;
    }
    entry.crc = crc32_combine(entry.crc, *member.crc, member.length);
    entry.written += member.length;
  }

  // In order, after the last member: puts a good file under its name, or names the damage and
  // writes what is intact of it.
  void close_streamed(StreamedEntry& entry, const TargetPtr& target) {
    repaired(entry.record.path, entry.repaired);
    if (entry.skip) return;
    if (entry.beyond_repair) entry.damage = "parity";
    if (entry.damage.empty() && entry.crc != entry.record.header.content_crc)
      entry.damage = "content check";
    if (!entry.damage.empty()) {
      entry.output.reset();
      return damaged_entry(entry.record, target);
    }
    if (entry.output) guarded([&] { commit(*entry.output, entry.record); });
    entry.output.reset();
  }

  ArchiveReader& archive_;
  OrderedPool& pool_;
  dest::Tree* tree_;
  bool overwrite_;
  std::ostream& err_;
  std::uint32_t mask_;
  int status_ = kOk;
  std::vector<DirectoryEntry> directories_;
  std::map<dest::FileId, std::string> written_;  // files this extraction wrote, by entry path
  WriteQueue writes_{writer_count(), kWritingBytes};
  std::vector<EntryRecord> run_;  // the entries of the run being read
  std::uint64_t run_end_ = 0;     // the content offset its next entry must have
};

}  // namespace

int read_archive(const std::string& archive, const std::string* destination, bool overwrite,
                 std::ostream& err) {
  int status = kOk;
  try {
    ArchiveReader reader(archive);
    for (const std::string& note : reader.recovery_notes()) say(err, note);
    std::optional<dest::Tree> tree;
    if (destination) tree.emplace(*destination);
    const unsigned workers = worker_count();
    OrderedPool pool(workers, bytes_in_flight(workers, kReadingPieceBytes));
    EntryReader entries(reader, pool, tree ? &*tree : nullptr, overwrite, err);
    try {
      while (std::optional<EntryRecord> e = reader.next()) {
        for (const std::string& text : reader.take_losses()) entries.lost(text);
        entries.header_repaired(*e);
        entries.entry(*e);
      }
      for (const std::string& text : reader.take_losses()) entries.lost(text);
    } catch (const Error& e) {
      // What came before the damage is still good: finish it, then report.
      for (const std::string& text : reader.take_losses()) entries.lost(text);
      entries.finish();
      say(err, e.what());
      return kFailure;
    }
    entries.finish();
    if (!reader.end_record_note().empty()) say(err, reader.end_record_note());
    status = entries.status();
  } catch (const Error& e) {
    say(err, e.what());
    return kFailure;
  }
  return status;
}

}  // namespace kvarc
