#include <algorithm>
#include <memory>
#include <ostream>
#include <utility>

#include "kvarc/bch.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/error.hpp"
#include "kvarc/format.hpp"
#include "kvarc/fs.hpp"
#include "kvarc/kvarc.hpp"
#include "kvarc/lzip.hpp"
#include "kvarc/parity_pieces.hpp"
#include "kvarc/paths.hpp"
#include "kvarc/pool.hpp"
#include "kvarc/recovery.hpp"
#include "kvarc/temporary.hpp"

namespace kvarc {
namespace {

struct Source {
  std::string disk_path;
  std::string stored_path;
  fs::Status status;
};

// Collects SRC and, for a directory, everything below it, parents before children. Links and
// special files are skipped with a message: extraction never has to create a link, so it can
// never be led through one.
void walk(const std::string& disk, const std::string& stored, std::vector<Source>& out,
          std::ostream& err) {
  const std::optional<fs::Status> st = fs::status(disk);
  if (!st) throw Error(disk + ": no such file or directory");
  if (st->kind == fs::Kind::symlink) return say(err, disk + ": symbolic link not archived");
  if (st->kind == fs::Kind::other) return say(err, disk + ": not a regular file or directory, not archived");
  if (std::string why = check_entry_path(stored, fs::kWindowsNames); !why.empty())
    return say(err, disk + ": name not archived (" + why + ")");
  out.push_back({disk, stored, *st});
  if (st->kind != fs::Kind::directory) return;
  for (const std::string& name : fs::list_directory(disk))
    walk(disk + "/" + name, stored + "/" + name, out, err);
}

// A header and its path are about 150 bytes, and their parity is paid once per entry: level 2
// (any 4 bits of them) costs a tree of small files a quarter of a percent, and more than that
// is left to the recovery record, which rebuilds a header its parity cannot.
constexpr int kMaxHeaderParityLevel = 2;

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
    h.resilient = parity_level != 0;
    h.header_parity_level = std::uint8_t(std::min(parity_level, kMaxHeaderParityLevel));
    pool_.then([this, entry] { start(*entry); });
    if (file) compress_file(source, entry);
    pool_.then([this, entry] { finish(entry); });
    ++entries_;
  }

  // Parity level 0 writes the layout of 1.0.0, without a recovery record.
  void close(int parity_level, unsigned threads) {
    pool_.drain();
    append(encode_end_record(entries_));
    if (parity_level) recovery::write_record(out_, position_, parity_level, threads);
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
    position_ += header_parity_size(entry.header, entry.path.size());
    entry.data_offset = position_;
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
        auto member = std::make_shared<std::vector<std::uint8_t>>(compress_member(level, chunk));
        const std::uint32_t crc = crc32(chunk);
        const std::uint64_t length = chunk.size();
        return [this, entry, member, crc, length] { add_member(entry, *member, crc, length); };
      }, want);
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
    pool_.push([this, entry, level, at, piece = std::move(piece)]() -> OrderedPool::Commit {
      auto parity = std::make_shared<std::vector<std::uint8_t>>(bch::parity_size(level, piece.size()));
      bch::protect(level, piece, *parity);
      return [this, entry, at, parity] { place_parity(*entry, at, std::move(*parity)); };
    });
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
    const std::uint64_t header_parity = header_parity_size(h, entry->path.size());
    h.stored = header_parity + h.blob + bch::parity_size(h.parity_level, h.blob);
    const EntryHeaderBytes header = encode_entry_header(h, entry->path);
    out_.write_at(entry->header_offset, header);
    if (header_parity) write_header_parity(*entry, header, header_parity);
    position_ = entry->data_offset + h.stored - header_parity;
    entry->complete = true;
    for (auto& [at, parity] : entry->waiting_parity) place_parity(*entry, at, std::move(parity));
    entry->waiting_parity.clear();
  }

  // The header's own parity, over its 80 bytes and the path, right after the path.
  void write_header_parity(const PendingEntry& entry, const EntryHeaderBytes& header, std::uint64_t size) {
    std::vector<std::uint8_t> image(header.begin(), header.end());
    image.insert(image.end(), entry.path.begin(), entry.path.end());
    std::vector<std::uint8_t> parity(size);
    bch::protect(entry.header.header_parity_level, image, parity);
    out_.write_at(entry.header_offset + image.size(), parity);
  }

  fs::File& out_;
  OrderedPool& pool_;
  std::uint64_t position_ = 0;
  std::uint64_t entries_ = 0;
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
  std::vector<Source> sources;
  walk(options.source, name, sources, err);
  std::uint64_t total = 0;
  for (const Source& s : sources) total += s.status.kind == fs::Kind::file ? s.status.size : 0;
  const unsigned workers = worker_count();
  const std::uint32_t member_bytes = choose_member_bytes(options.level, total, workers);

  TemporaryFile temporary(options.archive, fs::Access::like_any_new_file);
  {
    OrderedPool pool(workers, bytes_in_flight(workers, member_bytes));
    ArchiveWriter writer(temporary.file(), pool);
    for (const Source& s : sources) writer.add(s, options.level, options.parity_level, member_bytes);
    writer.close(options.parity_level, workers);
  }
  temporary.commit();
  return kOk;
}

} // namespace kvarc
