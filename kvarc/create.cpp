#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <utility>

#include "kvarc/bch.hpp"
#include "kvarc/budget.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/error.hpp"
#include "kvarc/format.hpp"
#include "kvarc/fs.hpp"
#include "kvarc/kvarc.hpp"
#include "kvarc/lzip.hpp"
#include "kvarc/parity_pieces.hpp"
#include "kvarc/paths.hpp"
#include "kvarc/pool.hpp"
#include "kvarc/runs.hpp"
#include "kvarc/temporary.hpp"

namespace kvarc {
namespace {

struct Source {
  std::string disk_path;
  std::string stored_path;
  fs::Status status;
};

using Visit = std::function<void(const Source&)>;

// Visits SRC and, for a directory, everything below it, parents before children, holding only
// the names of the directories on the way down, so memory does not grow with the tree. Links
// and special files are skipped with a message: extraction never has to create a link, so it
// can never be led through one.
void walk(const std::string& disk, const std::string& stored, const Visit& visit, std::ostream& err) {
  const std::optional<fs::Status> st = fs::status(disk);
  if (!st) throw Error(disk + ": no such file or directory");
  if (st->kind == fs::Kind::symlink) return say(err, disk + ": symbolic link not archived");
  if (st->kind == fs::Kind::other) return say(err, disk + ": not a regular file or directory, not archived");
  if (std::string why = check_entry_path(stored, fs::kWindowsNames); !why.empty())
    return say(err, disk + ": name not archived (" + why + ")");
  visit({disk, stored, *st});
  if (st->kind != fs::Kind::directory) return;
  for (const std::string& name : fs::list_directory(disk))
    walk(disk + "/" + name, stored + "/" + name, visit, err);
}

// One entry on its way into the archive. Members arrive in order; parity pieces may arrive
// before the entry's blob is complete (their place is known only then) and wait here.
struct PendingEntry {
  EntryHeader header;
  std::string path;
  std::uint64_t header_offset = 0;
  std::uint64_t data_offset = 0;
  std::vector<std::uint8_t> staging;    // blob bytes not yet handed to a parity job
  std::uint64_t staging_offset = 0;     // their offset in the blob
  bool complete = false;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> waiting_parity;
};

class ArchiveWriter {
public:
  ArchiveWriter(fs::File& out, OrderedPool& pool) : out_(out), pool_(pool) {
    append(encode_file_header());
  }

  void add(const Source& source, int level, int parity_level, std::uint32_t member_bytes) {
    auto entry = std::make_shared<PendingEntry>();
    entry->path = source.stored_path;
    EntryHeader& h = entry->header;
    h.type = source.status.kind == fs::Kind::directory ? EntryType::directory : EntryType::file;
    h.level = std::uint8_t(level);
    h.mode = source.status.mode;
    h.mtime_seconds = source.status.mtime_seconds;
    h.mtime_nanoseconds = source.status.mtime_nanoseconds;
    const bool file = h.type == EntryType::file;
    h.parity_level = file && source.status.size ? std::uint8_t(parity_level) : 0;
    h.original = file ? source.status.size : 0;
    h.member_bytes = h.original ? member_bytes : 0;
    ++entries_;
    // Files of one member gather into runs (see choose_run_bytes). Directories and empty
    // files have no bytes to add and travel with the run in their place; a file of several
    // members cuts it.
    if (h.original <= member_bytes && (h.original || !small_.empty()))
      return add_small(source, *entry, choose_run_bytes(level, member_bytes));
    send_small_files();
    pool_.then([this, entry] { start(*entry); }, kPieceBookkeepingBytes);
    if (file) compress_file(source, entry);
    pool_.then([this, entry] { finish(entry); }, kPieceBookkeepingBytes);
  }

  void close() {
    send_small_files();
    pool_.drain();
    append(encode_end_record(entries_));
    out_.close();
  }

private:
  void append(std::span<const std::uint8_t> data) {
    out_.write_at(position_, data);
    position_ += data.size();
  }

  void start(PendingEntry& entry) {
    entry.header_offset = position_;
    position_ += kEntryHeaderBytes;
    append({reinterpret_cast<const std::uint8_t*>(entry.path.data()), entry.path.size()});
    entry.data_offset = position_;
  }

  void add_small(const Source& source, PendingEntry& entry, std::uint64_t run_bytes) {
    if (small_bytes_ + entry.header.original > run_bytes || small_.size() == kMaxRunEntries) send_small_files();
    SmallFile& f = small_.emplace_back(SmallFile{entry.header, std::move(entry.path), {}, {}, {}});
    if (!f.header.original) return;
    f.content.resize(f.header.original);
    fs::File in = fs::File::open_read(source.disk_path);
    if (in.read(f.content) != f.content.size()) throw Error(source.disk_path + ": file changed while being archived");
    small_bytes_ += f.header.original;
  }

  // Gives the small files gathered so far to a worker, which packs them; the commit writes
  // them in order.
  void send_small_files() {
    if (small_.empty()) return;
    auto files = std::make_shared<std::vector<SmallFile>>(std::move(small_));
    const int level = files->front().header.level;
    const std::uint64_t held = compression_bytes(level, small_bytes_) + files->size() * kSmallFileBytes;
    small_.clear();
    small_bytes_ = 0;
    pool_.submit([this, files, level]() -> OrderedPool::Commit {
      pack_small_files(*files, level);
      for (SmallFile& f : *files) {
        f.content.clear();
        f.content.shrink_to_fit();
      }
      return [this, files] {
        for (const SmallFile& f : *files) {
          append(encode_entry_header(f.header, f.path));
          append({reinterpret_cast<const std::uint8_t*>(f.path.data()), f.path.size()});
          append(f.blob);
          append(f.parity);
        }
      };
    }, held);
  }

  // Reads the file in member-sized chunks on this thread; the workers compress them. The
  // entry holds exactly the size the walk saw, so a file that shrinks meanwhile is an error.
  void compress_file(const Source& source, const std::shared_ptr<PendingEntry>& entry) {
    fs::File in = fs::File::open_read(source.disk_path);
    const int level = entry->header.level;
    for (std::uint64_t done = 0; done < entry->header.original;) {
      const std::uint64_t want = std::min<std::uint64_t>(entry->header.member_bytes,
                                                         entry->header.original - done);
      std::vector<std::uint8_t> chunk(want);
      if (in.read(chunk) != want) throw Error(source.disk_path + ": file changed while being archived");
      done += want;
      pool_.submit([this, entry, level, chunk = std::move(chunk)]() -> OrderedPool::Commit {
        // Data that does not shrink is stored as it is; data that plainly will not is not
        // even tried, which costs about the time of reading it.
        const bool hopeless = looks_incompressible(chunk);
        auto member = std::make_shared<std::vector<std::uint8_t>>(hopeless ? std::vector<std::uint8_t>()
                                                                              : compress_member(level, chunk));
        const bool stored = hopeless || member->size() >= chunk.size();
        if (stored) *member = store_member(chunk);
        const std::uint32_t crc = crc32(chunk);
        const std::uint64_t length = chunk.size();
        return [this, entry, member, crc, length, stored] {
          entry->header.stored_members |= stored;
          add_member(entry, *member, crc, length);
        };
      }, compression_bytes(level, want));
    }
  }

  void add_member(const std::shared_ptr<PendingEntry>& entry, std::span<const std::uint8_t> member,
                  std::uint32_t crc, std::uint64_t length) {
    EntryHeader& h = entry->header;
    append(member);
    h.content_crc = crc32_combine(h.content_crc, crc, length);
    h.blob += member.size();
    if (h.parity_level == 0) return;
    entry->staging.insert(entry->staging.end(), member.begin(), member.end());
    while (entry->staging.size() >= kParityPieceBytes) hand_out_parity(entry, kParityPieceBytes);
  }

  // Gives the first `count` staged bytes to a worker for their parity.
  void hand_out_parity(const std::shared_ptr<PendingEntry>& entry, std::size_t count) {
    std::vector<std::uint8_t> piece(entry->staging.begin(), entry->staging.begin() + std::ptrdiff_t(count));
    entry->staging.erase(entry->staging.begin(), entry->staging.begin() + std::ptrdiff_t(count));
    const int level = entry->header.parity_level;
    const std::uint64_t at = bch::parity_size(level, entry->staging_offset);
    entry->staging_offset += count;
    const std::uint64_t held = parity_bytes(count, bch::parity_size(level, count));
    pool_.push([this, entry, level, at, piece = std::move(piece)]() -> OrderedPool::Commit {
      auto parity = std::make_shared<std::vector<std::uint8_t>>(bch::parity_size(level, piece.size()));
      bch::protect(level, piece, *parity);
      return [this, entry, at, parity] { place_parity(*entry, at, std::move(*parity)); };
    }, held);
  }

  void place_parity(PendingEntry& entry, std::uint64_t at, std::vector<std::uint8_t> parity) {
    if (entry.complete)
      out_.write_at(entry.data_offset + entry.header.blob + at, parity);
    else
      entry.waiting_parity.emplace_back(at, std::move(parity));
  }

  void finish(const std::shared_ptr<PendingEntry>& entry) {
    EntryHeader& h = entry->header;
    if (!entry->staging.empty()) hand_out_parity(entry, entry->staging.size());
    h.stored = h.blob + bch::parity_size(h.parity_level, h.blob);
    out_.write_at(entry->header_offset, encode_entry_header(h, entry->path));
    position_ = entry->data_offset + h.stored;
    entry->complete = true;
    for (auto& [at, parity] : entry->waiting_parity) place_parity(*entry, at, std::move(parity));
    entry->waiting_parity.clear();
  }

  fs::File& out_;
  OrderedPool& pool_;
  std::uint64_t position_ = 0;
  std::uint64_t entries_ = 0;
  std::vector<SmallFile> small_;    // consecutive small files not yet given to a worker
  std::uint64_t small_bytes_ = 0;
};

} // namespace

int create_archive(const CreateOptions& options, std::ostream& err) {
  if (std::optional<fs::Status> existing = fs::status(options.archive)) {
    if (!options.overwrite) {
      say(err, options.archive + ": exists (use -y to overwrite)");
      return kFailure;
    }
    if (existing->kind == fs::Kind::directory) {
      say(err, options.archive + ": is a directory");
      return kFailure;
    }
  }
  const std::string name = top_name(fs::absolute_path(options.source), fs::kWindowsNames);
  if (name.empty()) throw Error(options.source + ": cannot archive a root directory");
  // A first walk only adds up the sizes, which choose the members; what it would say, the
  // second walk, which archives, says.
  std::uint64_t total = 0;
  std::ostringstream quiet;
  walk(options.source, name, [&](const Source& s) { total += s.status.kind == fs::Kind::file ? s.status.size : 0; },
       quiet);
  const unsigned workers = worker_count();
  const std::uint32_t member_bytes = choose_member_bytes(options.level, total, workers);

  TemporaryFile temporary(options.archive, fs::Access::like_any_new_file);
  {
    OrderedPool pool(workers, create_budget(options.level, total, workers));
    ArchiveWriter writer(temporary.file(), pool);
    walk(options.source, name,
         [&](const Source& s) { writer.add(s, options.level, options.parity_level, member_bytes); }, err);
    writer.close();
  }
  temporary.commit();
  return kOk;
}

} // namespace kvarc
