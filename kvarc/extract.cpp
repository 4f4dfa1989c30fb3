#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>

#include "kvarc/bch.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/error.hpp"
#include "kvarc/fs.hpp"
#include "kvarc/kvarc.hpp"
#include "kvarc/lzip.hpp"
#include "kvarc/parity_pieces.hpp"
#include "kvarc/paths.hpp"
#include "kvarc/pool.hpp"
#include "kvarc/reader.hpp"
#include "kvarc/salvage.hpp"
#include "kvarc/temporary.hpp"

namespace kvarc {
namespace {

std::string header_note(const EntryRecord& record) {
  return record.path + ": repaired " + std::to_string(record.header_bits_repaired) + " bit errors in its header";
}

std::uint64_t member_count(const EntryHeader& h) {
  return h.original == 0 ? 0 : (h.original - 1) / h.member_bytes + 1;
}

std::uint64_t member_length(const EntryHeader& h, std::uint64_t index) {
  return std::min<std::uint64_t>(h.member_bytes, h.original - index * h.member_bytes);
}

// What checking an entry held in memory found.
struct Outcome {
  std::uint64_t repaired = 0;
  std::string damage;                 // empty when the content is good
  std::vector<std::uint8_t> content;
};

// Repair, members, decompression and the content check of an entry whose stored data is all
// in `stored`: the path of every entry of at most one member. The content is kept only when
// `keep` (extraction) asks for it.
Outcome check_in_memory(const EntryHeader& h, std::vector<std::uint8_t>& stored, bool keep) {
  Outcome o;
  const std::span<std::uint8_t> blob = std::span(stored).first(h.blob);
  if (h.parity_level) {
    const bch::RepairResult r = bch::repair(h.parity_level, blob, std::span(stored).subspan(h.blob));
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
  const std::optional<std::vector<std::uint64_t>> sizes = member_sizes(read, h.blob, member_count(h));
  if (!sizes) {
    o.damage = "members";
    return o;
  }
  std::uint64_t offset = 0;
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < sizes->size(); ++i) {
    std::string why;
    const std::uint64_t length = member_length(h, i);
    const std::optional<std::uint32_t> part =
        decompress_member(blob.subspan(offset, (*sizes)[i]), length, keep ? &o.content : nullptr, why);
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

// One multi-member entry being decompressed member by member.
struct StreamedEntry {
  EntryRecord record;
  std::unique_ptr<TemporaryFile> output;   // extraction only
  bool skip = false;                        // extraction refused before the first member
  std::uint64_t written = 0;
  std::uint32_t crc = 0;
  std::string damage;
};

struct DirectoryTimes {
  std::string path;
  EntryHeader header;
};

class EntryReader {
public:
  EntryReader(ArchiveReader& archive, OrderedPool& pool, const std::string* destination,
              bool overwrite, std::ostream& err)
      : archive_(archive), pool_(pool), destination_(destination), overwrite_(overwrite), err_(err) {}

  int status() const { return status_; }

  // What an entry's header parity repaired, said in its place.
  void header_repaired(const EntryRecord& record) {
    if (record.header_bits_repaired)
      pool_.then([this, record] { say(err_, header_note(record)); });
  }

  // Entries the archive's damage cost, said in their place among the others.
  void lost(const std::string& text) {
    pool_.then([this, text] { refuse(text); });
  }

  // Checks and decompression run ahead on the workers; everything that touches the destination
  // runs in archive order, so an entry sees the files and directories of the entries before it.
  void entry(const EntryRecord& record) {
    if (std::string why = check_entry_path(record.path, fs::kWindowsNames); !why.empty())
      return pool_.then([this, record, why] { refuse(record.path + ": not extracted (" + why + ")"); });
    auto target = std::make_shared<std::optional<std::string>>();
    if (destination_) {
      pool_.then([this, record, target] { guarded([&] { *target = prepare(record); }); });
    }
    if (record.header.type == EntryType::directory) return;
    if (record.truncated) return damaged_in_order(record, target, {});
    if (member_count(record.header) <= 1)
      whole(record, target);
    else
      streamed(record, target);
  }

  // Directory modes and times last, deepest first: writing inside a directory changes its
  // time, and a read-only directory would refuse its own contents.
  void finish() {
    pool_.drain();
    for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) {
      try {
        fs::File::open_directory(it->path).set_mode_and_time(it->header.mode, it->header.mtime_seconds,
                                                             it->header.mtime_nanoseconds);
      } catch (const Error& e) {
        refuse(e.what());
      }
    }
  }

private:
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

  // Makes the entry's parent directories inside the destination, refusing to pass through
  // anything that is not a real directory; the entry's full name, or nothing when it may not be
  // written.
  std::optional<std::string> prepare(const EntryRecord& record) {
    std::string target = *destination_;
    std::size_t start = 0;
    for (std::size_t slash; (slash = record.path.find('/', start)) != std::string::npos; start = slash + 1) {
      target.append(1, '/').append(record.path, start, slash - start);
      const std::optional<fs::Status> st = fs::status(target);
      if (!st) {
        fs::make_directory(target);
      } else if (st->kind != fs::Kind::directory) {
        refuse(record.path + ": not extracted (" + target + " is not a directory)");
        return std::nullopt;
      }
    }
    target.append(1, '/').append(record.path, start);
    const std::optional<fs::Status> st = fs::status(target);
    if (record.header.type == EntryType::directory) {
      if (!st) {
        fs::make_directory(target);
      } else if (st->kind != fs::Kind::directory) {
        refuse(target + ": exists and is not a directory");
        return std::nullopt;
      }
      directories_.push_back({target, record.header});
      return std::nullopt;
    }
    if (st && st->kind == fs::Kind::directory) {
      refuse(target + ": exists and is a directory");
      return std::nullopt;
    }
    if (st && !overwrite_) {
      refuse(target + ": exists (use -y to overwrite)");
      return std::nullopt;
    }
    return target;
  }

  void write_file(const EntryHeader& h, const std::string& target, std::span<const std::uint8_t> content) {
    TemporaryFile out(target, fs::Access::owner_only);
    out.file().write_at(0, content);
    out.file().set_mode_and_time(h.mode, h.mtime_seconds, h.mtime_nanoseconds);
    out.file().close();
    out.commit();
  }

  using Target = std::shared_ptr<std::optional<std::string>>;

  void whole(const EntryRecord& record, const Target& target) {
    auto stored = std::make_shared<std::vector<std::uint8_t>>(record.header.stored - record.header_parity);
    archive_.read_exactly(record.data_offset, *stored);
    pool_.submit([this, record, target, stored]() -> OrderedPool::Commit {
      auto outcome = std::make_shared<Outcome>(check_in_memory(record.header, *stored, destination_ != nullptr));
      stored->clear();
      stored->shrink_to_fit();
      return [this, record, target, outcome] {
        repaired(record.path, outcome->repaired);
        if (!outcome->damage.empty()) return damaged(record.path);
        if (*target) guarded([&] { write_file(record.header, **target, outcome->content); });
      };
    }, record.header.stored + (destination_ ? record.header.original : 0));
  }

  // What checking a multi-member entry's parity found, tallied in archive order.
  struct RepairTally {
    std::uint64_t bits = 0;
    std::uint64_t beyond = 0;
    std::map<std::uint64_t, std::vector<std::uint8_t>> fixed;   // repaired pieces by offset
    bool changed() const { return bits || beyond; }
  };

  // Submits the repair of a multi-member entry piece by piece; the pieces that changed are kept
  // in the tally to be read instead of the archive's bytes.
  std::shared_ptr<RepairTally> repair_pieces(const EntryRecord& record) {
    const EntryHeader& h = record.header;
    auto tally = std::make_shared<RepairTally>();
    for (std::uint64_t at = 0; at < h.blob; at += kParityPieceBytes) {
      const std::size_t length = std::size_t(std::min<std::uint64_t>(kParityPieceBytes, h.blob - at));
      auto piece = std::make_shared<std::vector<std::uint8_t>>(length);
      auto parity = std::make_shared<std::vector<std::uint8_t>>(bch::parity_size(h.parity_level, length));
      archive_.read_exactly(record.data_offset + at, *piece);
      archive_.read_exactly(record.data_offset + h.blob + bch::parity_size(h.parity_level, at), *parity);
      const int level = h.parity_level;
      pool_.submit([=]() -> OrderedPool::Commit {
        const bch::RepairResult r = bch::repair(level, *piece, *parity);
        return [=] {
          tally->bits += r.bits_repaired;
          tally->beyond += r.blocks_beyond_repair;
          if (r.bits_repaired) tally->fixed[at] = std::move(*piece);
        };
      }, length + parity->size());
    }
    return tally;
  }

  // Parity is checked while the members are decompressed from the archive's bytes as they are:
  // the check almost always finds nothing, and then those bytes were right. When it repairs
  // something, that first pass leaves no trace and the members are decompressed again from the
  // repaired pieces.
  void streamed(const EntryRecord& record, const Target& target) {
    if (!record.header.parity_level) {
      if (!decompress_members(record, target, {}, nullptr)) damaged_in_order(record, target, {});
      return;
    }
    const std::shared_ptr<RepairTally> tally = repair_pieces(record);
    const bool sized = decompress_members(record, target, {}, tally);
    pool_.drain();
    repaired(record.path, tally->bits);
    if (tally->beyond) return damaged_in_order(record, target, tally->fixed);
    if (!tally->changed() && sized) return;
    if (!decompress_members(record, target, tally->fixed, nullptr)) damaged_in_order(record, target, tally->fixed);
  }

  // damaged_entry in the entry's place among the commits, after its destination is prepared.
  void damaged_in_order(const EntryRecord& record, const Target& target,
                        std::map<std::uint64_t, std::vector<std::uint8_t>> fixed) {
    auto pieces = std::make_shared<std::map<std::uint64_t, std::vector<std::uint8_t>>>(std::move(fixed));
    pool_.then([this, record, target, pieces] { damaged_entry(record, target, *pieces); });
  }

  // The blob as the archive has it, with repaired pieces read over it.
  BlobReader blob_reader(const EntryRecord& record, const std::map<std::uint64_t, std::vector<std::uint8_t>>& fixed) {
    return [this, &record, &fixed](std::uint64_t offset, std::span<std::uint8_t> out) {
      const EntryHeader& h = record.header;
      if (offset > h.blob || h.blob - offset < out.size() || !archive_.readable(record.data_offset + offset, out.size()))
        return false;
      archive_.read_exactly(record.data_offset + offset, out);
      for (const auto& [at, bytes] : fixed) {
        const std::uint64_t from = std::max(at, offset);
        const std::uint64_t to = std::min(at + bytes.size(), offset + out.size());
        for (std::uint64_t i = from; i < to; ++i) out[i - offset] = bytes[i - at];
      }
      return true;
    };
  }

  // Names an entry damaged beyond repair and, when extracting, writes what is intact of it
  // under its name with ".damaged" appended, never under its own.
  void damaged_entry(const EntryRecord& record, const Target& target,
                     const std::map<std::uint64_t, std::vector<std::uint8_t>>& fixed) {
    damaged(record.path);
    if (!destination_ || !*target) return;
    const std::string name = **target + ".damaged";
    guarded([&] {
      if (fs::status(name) && !overwrite_) return refuse(name + ": exists (use -y to overwrite)");
      TemporaryFile out(name, fs::Access::owner_only);
      const EntryHeader& h = record.header;
      const Salvaged s = salvage_members(h, blob_reader(record, fixed), [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
        out.file().write_at(at, bytes);
      });
      if (s.intact_members == 0) return say(err_, record.path + ": no part of it is intact");
      // The lost ranges are left unwritten: they read as zeros, and cost no disk where the file
      // system keeps holes. A lost last member still needs the file's full size.
      std::string ranges;
      for (const auto& [from, to] : s.lost)
        ranges += (ranges.empty() ? "" : ", ") + std::to_string(from) + " to " + std::to_string(to - 1);
      if (!s.lost.empty() && s.lost.back().second == h.original) {
        const std::uint8_t zero = 0;
        out.file().write_at(h.original - 1, std::span(&zero, 1));
      }
      out.file().set_mode_and_time(h.mode, h.mtime_seconds, h.mtime_nanoseconds);
      out.file().close();
      out.commit();
      say(err_, record.path + ".damaged: what is intact of it, with zeros for the lost bytes " + ranges);
    });
  }

  // Submits the decompression of every member, reading `fixed` over the archive's bytes. With
  // `speculative`, whatever the parity check in it changed voids the pass: it then writes and
  // says nothing. False when the members' sizes cannot be found.
  bool decompress_members(const EntryRecord& record, const Target& target,
                          const std::map<std::uint64_t, std::vector<std::uint8_t>>& fixed,
                          const std::shared_ptr<RepairTally>& speculative) {
    const EntryHeader& h = record.header;
    const BlobReader read = blob_reader(record, fixed);
    const std::optional<std::vector<std::uint64_t>> sizes = member_sizes(read, h.blob, member_count(h));
    if (!sizes) return false;
    const auto void_pass = [speculative] { return speculative && speculative->changed(); };
    auto entry = std::make_shared<StreamedEntry>();
    entry->record = record;
    pool_.then([this, entry, target, void_pass] {
      if (void_pass()) return;
      if (*target) guarded([&] { entry->output = std::make_unique<TemporaryFile>(**target, fs::Access::owner_only); });
      entry->skip = destination_ && !entry->output;
    });
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < sizes->size(); ++i) {
      auto member = std::make_shared<std::vector<std::uint8_t>>((*sizes)[i]);
      read(offset, *member);
      offset += member->size();
      const std::uint64_t expected = member_length(h, i);
      pool_.submit([this, entry, member, expected, void_pass]() -> OrderedPool::Commit {
        auto why = std::make_shared<std::string>();
        auto content = std::make_shared<std::vector<std::uint8_t>>();
        const std::optional<std::uint32_t> crc =
            decompress_member(*member, expected, destination_ ? content.get() : nullptr, *why);
        member->clear();
        member->shrink_to_fit();
        return [this, entry, content, why, crc, expected, void_pass] {
          if (void_pass() || entry->skip || !entry->damage.empty()) return;
          if (!crc) {
            entry->damage = *why;
            return;
          }
          if (entry->output && !guarded([&] { entry->output->file().write_at(entry->written, *content); })) {
            entry->output.reset();
            entry->skip = true;
            return;
          }
          entry->crc = crc32_combine(entry->crc, *crc, expected);
          entry->written += expected;
        };
      }, member->size() + (destination_ ? expected : 0));
    }
    auto repaired_pieces = std::make_shared<std::map<std::uint64_t, std::vector<std::uint8_t>>>(fixed);
    pool_.then([this, entry, void_pass, target, repaired_pieces] {
      if (void_pass() || entry->skip) return;
      const EntryHeader& eh = entry->record.header;
      if (entry->damage.empty() && entry->crc != eh.content_crc) entry->damage = "content check";
      if (!entry->damage.empty()) {
        entry->output.reset();
        return damaged_entry(entry->record, target, *repaired_pieces);
      }
      if (!entry->output) return;
      guarded([&] {
        entry->output->file().set_mode_and_time(eh.mode, eh.mtime_seconds, eh.mtime_nanoseconds);
        entry->output->file().close();
        entry->output->commit();
      });
      entry->output.reset();
    });
    return true;
  }

  ArchiveReader& archive_;
  OrderedPool& pool_;
  const std::string* destination_;
  bool overwrite_;
  std::ostream& err_;
  int status_ = kOk;
  std::vector<DirectoryTimes> directories_;
};

std::string mode_text(const EntryHeader& h) {
  std::string text = h.type == EntryType::directory ? "d" : "-";
  constexpr char kLetters[] = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (h.mode & (0400u >> bit)) ? kLetters[bit] : '-';
  return text;
}

// Civil date of a day count since 1970-01-01 (the proleptic Gregorian calendar).
std::string date_text(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60));
  return text;
}

} // namespace

int list_archive(const std::string& archive, std::ostream& out, std::ostream& err) {
  try {
    ArchiveReader reader(archive);
    for (const std::string& note : reader.recovery_notes()) say(err, note);
    int status = kOk;
    const auto losses = [&] {
      for (const std::string& text : reader.take_losses()) {
        say(err, text);
        status = kFailure;
      }
    };
    while (std::optional<EntryRecord> e = reader.next()) {
      losses();
      if (e->header_bits_repaired) say(err, header_note(*e));
      const EntryHeader& h = e->header;
      char line[128];
      std::snprintf(line, sizeof line, "%s %12llu %12llu %s -%u e%u ", mode_text(h).c_str(),
                    static_cast<unsigned long long>(h.original), static_cast<unsigned long long>(h.stored),
                    date_text(h.mtime_seconds).c_str(), unsigned(h.level), unsigned(h.parity_level));
      out << line << printable(e->path) << '\n';
    }
    losses();
    if (!reader.end_record_note().empty()) say(err, reader.end_record_note());
    return status;
  } catch (const Error& e) {
    say(err, e.what());
    return kFailure;
  }
}

int read_archive(const std::string& archive, const std::string* destination, bool overwrite,
                 std::ostream& err) {
  int status = kOk;
  try {
    ArchiveReader reader(archive);
    for (const std::string& note : reader.recovery_notes()) say(err, note);
    if (destination && !fs::status(*destination)) fs::make_directory(*destination);
    const unsigned workers = worker_count();
    OrderedPool pool(workers, bytes_in_flight(workers, 32u << 20));
    EntryReader entries(reader, pool, destination, overwrite, err);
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

} // namespace kvarc
