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
#include "kvarc/recovery.hpp"
#include "kvarc/runs.hpp"
#include "kvarc/source.hpp"
#include "kvarc/temporary.hpp"

namespace kvarc {
namespace {

struct Source {
  std::string disk_path;
  std::string stored_path;
  fs::Status status;
  source::Links links = source::Links::refuse;  // follow: SRC itself, a link the user named
};

// What a create could not archive as it found it. Each thing is named as it is found; any of
// them ends the run with status 1, once everything else is archived.
struct Findings {
  std::ostream& err;
  bool incomplete = false;

  void left_out(const std::string& text) {
    say(err, text);
    incomplete = true;
  }
};

std::string last_component(const std::string& stored) {
  return stored.substr(stored.rfind('/') + 1);
}

using Visit = std::function<void(const Source&)>;

// Visits a source and, for a directory, everything below it, parents before children, holding
// only the names of the directories on the way down, so memory does not grow with the tree.
// Links and special files are left out with a message: extraction never has to create a link,
// so it can never be led through one.
void walk(const std::string& disk, const std::string& stored, const fs::Status& st,
          const Visit& visit, Findings& found) {
  if (st.kind == fs::Kind::symlink) return found.left_out(disk + ": symbolic link not archived");
  if (st.kind == fs::Kind::other)
    return found.left_out(disk + ": not a regular file or directory, not archived");
  if (std::string why = check_entry_path(stored, fs::kWindowsNames); !why.empty())
    return found.left_out(disk + ": name not archived (" + why + ")");
  // Stored as it is, byte for byte; a system that wants UTF-8 names may refuse it.
  if (!valid_utf8(last_component(stored)))
    say(found.err, disk + ": name is not valid UTF-8, stored as it is");
  visit({disk, stored, st});
  if (st.kind != fs::Kind::directory) return;
  std::vector<std::string> names;
  try {
    names = fs::list_directory(disk);
  } catch (const Error& e) {
    return found.left_out(std::string(e.what()) + ", its contents not archived");
  }
  for (const std::string& name : names) {
    const std::string child = disk + "/" + name;
    std::optional<fs::Status> child_status;
    try {
      child_status = fs::status(child);
    } catch (const Error& e) {
      found.left_out(std::string(e.what()) + ", not archived");
      continue;
    }
    if (!child_status) {
      found.left_out(child + ": removed while being archived");
      continue;
    }
    walk(child, stored + "/" + name, *child_status, visit, found);
  }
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
  std::vector<std::uint8_t> staging;  // blob bytes not yet handed to a parity job
  std::uint64_t staging_offset = 0;   // their offset in the blob
  bool complete = false;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> waiting_parity;
};

class ArchiveWriter {
 public:
  ArchiveWriter(fs::File& out, OrderedPool& pool, std::vector<source::Identity> excluded,
                Findings& found)
      : out_(out), pool_(pool), excluded_(std::move(excluded)), found_(found) {
    append(encode_file_header());
  }

  void add(const Source& source, int level, int parity_level, std::uint32_t member_bytes) {
    if (source.status.kind == fs::Kind::directory) {
      auto entry = entry_for(source, source.status, level, parity_level);
      entry->header.type = EntryType::directory;
      // A directory has no bytes to add to a run and travels with it in its place.
      if (!small_.empty()) return add_small(*entry, {});
      pool_.then([this, entry] { start(*entry); }, kPieceBookkeepingBytes);
      pool_.then([this, entry] { finish(entry); }, kPieceBookkeepingBytes);
      return;
    }
    if (is_the_archive_being_written(source)) return;
    // The entry is made from the open file, never from the walk's look at its name: the size
    // fstat gives is the size stored.
    std::optional<source::Input> in;
    source::Snapshot before;
    try {
      in.emplace(source::Input::open(source.disk_path, source.links));
      before = in->snapshot();
    } catch (const Error& e) {
      return found_.left_out(std::string(e.what()) + ", not archived");
    }
    if (before.identity == writing_) return;
    if (std::find(excluded_.begin(), excluded_.end(), before.identity) != excluded_.end())
      return say(found_.err, source.disk_path + ": is the archive being written, not archived");
    auto entry = entry_for(source, before.status, level, parity_level);
    EntryHeader& h = entry->header;
    h.parity_level = before.status.size ? std::uint8_t(parity_level) : 0;
    h.original = before.status.size;
    h.member_bytes = h.original ? member_bytes : 0;
    // Files of one member gather into runs (see choose_run_bytes). Directories and empty
    // files have no bytes to add and travel with the run in their place; a file of several
    // members cuts it.
    if (h.original <= member_bytes && (h.original || !small_.empty())) {
      if (small_bytes_ + h.original > choose_run_bytes(level, member_bytes) ||
          small_.size() == kMaxRunEntries)
        send_small_files();
      std::vector<std::uint8_t> content(h.original);
      std::string failure;
      try {
        content.resize(in->read(content));
      } catch (const Error& e) {
        failure = e.what();
        content.clear();
      }
      stored_as_read(*entry, content.size());
      check_after(source, *in, before, content.size(), failure);
      return add_small(*entry, std::move(content));
    }
    send_small_files();
    pool_.then([this, entry] { start(*entry); }, kPieceBookkeepingBytes);
    std::uint64_t read = 0;
    const std::string failure = compress_file(*in, entry, read);
    stored_as_read(*entry, read);
    check_after(source, *in, before, read, failure);
    pool_.then([this, entry] { finish(entry); }, kPieceBookkeepingBytes);
  }

  // The archive being written, under its temporary name: the walk meets it when it lies inside
  // SRC, and passes it by. Known by its name before it is opened (Windows refuses to open it a
  // second time), and by its identity once it is.
  void writing(const std::string& temporary) {
    writing_name_ = last_component(temporary);
    writing_path_ = fs::absolute_path(temporary);
    if (std::optional<source::Snapshot> made = source::follow(temporary)) writing_ = made->identity;
  }

  // Parity level 0 writes the layout of 1.0.0, without a recovery record.
  void close(int parity_level, unsigned threads) {
    send_small_files();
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

  bool is_the_archive_being_written(const Source& source) const {
    return last_component(source.stored_path) == writing_name_ &&
           fs::absolute_path(source.disk_path) == writing_path_;
  }

  // A file that shrank is stored as read. The header is written later, by a commit.
  static void stored_as_read(PendingEntry& entry, std::uint64_t read) {
    EntryHeader& h = entry.header;
    if (read == h.original) return;
    h.original = read;
    if (read == 0) {
      h.member_bytes = 0;
      h.parity_level = 0;
    }
  }

  // Names a file that could not be read whole or changed while it was read.
  void check_after(const Source& source, source::Input& in, const source::Snapshot& before,
                   std::uint64_t read, const std::string& failure) {
    const fs::Status after = in.snapshot().status;
    if (!failure.empty())
      found_.left_out(failure + ", only the first " + std::to_string(read) + " bytes stored");
    else if (read < before.status.size || after.size != before.status.size ||
             after.mtime_seconds != before.status.mtime_seconds ||
             after.mtime_nanoseconds != before.status.mtime_nanoseconds)
      found_.left_out(source.disk_path + ": file changed while being read, stored as read");
  }

  void add_small(PendingEntry& entry, std::vector<std::uint8_t> content) {
    small_bytes_ += content.size();
    small_.push_back(SmallFile{entry.header, std::move(entry.path), std::move(content), {}, {}});
  }

  // Gives the small files gathered so far to a worker, which packs them; the commit writes
  // them in order.
  void send_small_files() {
    if (small_.empty()) return;
    auto files = std::make_shared<std::vector<SmallFile>>(std::move(small_));
    const int level = files->front().header.level;
    const std::uint64_t held =
        compression_bytes(level, small_bytes_) + files->size() * kSmallFileBytes;
    small_.clear();
    small_bytes_ = 0;
    pool_.submit(
        [this, files, level]() -> OrderedPool::Commit {
          pack_small_files(*files, level);
          for (SmallFile& f : *files) {
            f.content.clear();
            f.content.shrink_to_fit();
          }
          return [this, files] {
            for (SmallFile& f : *files) {
              const std::uint64_t header_parity = header_parity_size(f.header, f.path.size());
              f.header.stored += header_parity;
              const EntryHeaderBytes header = encode_entry_header(f.header, f.path);
              append(header);
              append({reinterpret_cast<const std::uint8_t*>(f.path.data()), f.path.size()});
              append(header_parity_of(f.header, header, f.path, header_parity));
              append(f.blob);
              append(f.parity);
            }
          };
        },
        held);
  }

  std::shared_ptr<PendingEntry> entry_for(const Source& source, const fs::Status& st, int level,
                                          int parity_level) {
    auto entry = std::make_shared<PendingEntry>();
    entry->path = source.stored_path;
    EntryHeader& h = entry->header;
    h.level = std::uint8_t(level);
    h.resilient = parity_level != 0;
    h.header_parity_level = std::uint8_t(std::min(parity_level, kMaxHeaderParityLevel));
    h.mode = st.mode;
    h.mtime_seconds = st.mtime_seconds;
    h.mtime_nanoseconds = st.mtime_nanoseconds;
    ++entries_;
    return entry;
  }

  // Reads the file in member-sized chunks on this thread, up to the size the entry holds; the
  // workers compress them. `done` counts the bytes read, fewer when the file shrank. Returns
  // why reading failed, or nothing; what was read before stays submitted. Only the read's own
  // failure is caught: one of the archive's, rethrown by submit(), ends the create.
  std::string compress_file(source::Input& in, const std::shared_ptr<PendingEntry>& entry,
                            std::uint64_t& done) {
    const int level = entry->header.level;
    while (done < entry->header.original) {
      const std::uint64_t want =
          std::min<std::uint64_t>(entry->header.member_bytes, entry->header.original - done);
      std::vector<std::uint8_t> chunk(want);
      try {
        chunk.resize(in.read(chunk));
      } catch (const Error& e) {
        return e.what();
      }
      if (chunk.empty()) return {};
      const std::uint64_t got = chunk.size();
      done += got;
      pool_.submit(
          [this, entry, level, chunk = std::move(chunk)]() -> OrderedPool::Commit {
            // Data that does not shrink is stored as it is; data that plainly will not is not
            // even tried, which costs about the time of reading it.
            const bool hopeless = looks_incompressible(chunk);
            auto member = std::make_shared<std::vector<std::uint8_t>>(
                hopeless ? std::vector<std::uint8_t>() : compress_member(level, chunk));
            const bool stored = hopeless || member->size() >= chunk.size();
            if (stored) *member = store_member(chunk);
            const std::uint32_t crc = crc32(chunk);
            const std::uint64_t length = chunk.size();
            return [this, entry, member, crc, length, stored] {
              entry->header.stored_members |= stored;
              add_member(entry, *member, crc, length);
            };
          },
          compression_bytes(level, got));
      if (got < want) return {};
    }
    return {};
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
    std::vector<std::uint8_t> piece(entry->staging.begin(),
                                    entry->staging.begin() + std::ptrdiff_t(count));
    entry->staging.erase(entry->staging.begin(), entry->staging.begin() + std::ptrdiff_t(count));
    const int level = entry->header.parity_level;
    const std::uint64_t at = bch::parity_size(level, entry->staging_offset);
    entry->staging_offset += count;
    const std::uint64_t held = parity_bytes(count, bch::parity_size(level, count));
    pool_.push(
        [this, entry, level, at, piece = std::move(piece)]() -> OrderedPool::Commit {
          auto parity =
              std::make_shared<std::vector<std::uint8_t>>(bch::parity_size(level, piece.size()));
          bch::protect(level, piece, *parity);
          return [this, entry, at, parity] { place_parity(*entry, at, std::move(*parity)); };
        },
        held);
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
    out_.write_at(entry->header_offset + kEntryHeaderBytes + entry->path.size(),
                  header_parity_of(h, header, entry->path, header_parity));
    position_ = entry->data_offset + h.stored - header_parity;
    entry->complete = true;
    for (auto& [at, parity] : entry->waiting_parity) place_parity(*entry, at, std::move(parity));
    entry->waiting_parity.clear();
  }

  // The header's own parity, over its 80 bytes and the path, which goes right after the path.
  static std::vector<std::uint8_t> header_parity_of(const EntryHeader& h,
                                                    const EntryHeaderBytes& header,
                                                    const std::string& path, std::uint64_t size) {
    std::vector<std::uint8_t> parity(size);
    if (size == 0) return parity;
    std::vector<std::uint8_t> image(header.begin(), header.end());
    image.insert(image.end(), path.begin(), path.end());
    bch::protect(h.header_parity_level, image, parity);
    return parity;
  }

  fs::File& out_;
  OrderedPool& pool_;
  std::vector<source::Identity> excluded_;  // the archive itself, old and new
  Findings& found_;
  std::optional<source::Identity> writing_;
  std::string writing_name_;
  std::string writing_path_;
  std::uint64_t position_ = 0;
  std::uint64_t entries_ = 0;
  std::vector<SmallFile> small_;  // consecutive small files not yet given to a worker
  std::uint64_t small_bytes_ = 0;
};

}  // namespace

int create_archive(const CreateOptions& options, std::ostream& err) {
  std::vector<source::Identity> excluded;
  if (std::optional<fs::Status> existing = fs::status(options.archive)) {
    // Only a regular file is replaced: renaming over a device, a pipe or a link would put an
    // archive where the user had something else.
    if (existing->kind == fs::Kind::directory) {
      say(err, options.archive + ": is a directory");
      return kFailure;
    }
    if (existing->kind != fs::Kind::file) {
      say(err, options.archive + ": exists and is not a regular file");
      return kFailure;
    }
    if (!options.overwrite) {
      say(err, options.archive + ": exists (use -y to overwrite)");
      return kFailure;
    }
    if (std::optional<source::Snapshot> old = source::follow(options.archive))
      excluded.push_back(old->identity);
  }
  const std::optional<fs::Status> named = fs::status(options.source);
  const std::optional<source::Snapshot> top = source::follow(options.source);
  if (!named || !top) throw Error(options.source + ": no such file or directory");
  if (top->status.kind == fs::Kind::other)
    throw Error(options.source + ": not a regular file or directory, not archived");
  // A link the user named is stored under its own name, with what it leads to.
  const std::string name = named->kind == fs::Kind::symlink
                               ? top_name(options.source, fs::kWindowsNames)
                               : top_name(fs::absolute_path(options.source), fs::kWindowsNames);
  if (name.empty()) throw Error(options.source + ": cannot archive a root directory");
  // A first walk only adds up the sizes, which choose the members; what it finds, the second
  // walk, which archives, says.
  std::uint64_t total = 0;
  std::ostringstream quiet;
  Findings unsaid{quiet};
  walk(
      options.source, name, top->status,
      [&](const Source& s) { total += s.status.kind == fs::Kind::file ? s.status.size : 0; },
      unsaid);
  const unsigned workers = worker_count();
  const std::uint32_t member_bytes = choose_member_bytes(options.level, total, workers);

  Findings found{err};
  TemporaryFile temporary(options.archive, fs::Access::like_any_new_file);
  {
    OrderedPool pool(workers, create_budget(options.level, total, workers));
    ArchiveWriter writer(temporary.file(), pool, std::move(excluded), found);
    writer.writing(temporary.path());
    bool first = true;
    walk(
        options.source, name, top->status,
        [&](Source s) {
          // SRC itself is followed when it is a link: the user named it.
          if (first) s.links = source::Links::follow;
          first = false;
          writer.add(s, options.level, options.parity_level, member_bytes);
        },
        found);
    writer.close(options.parity_level, workers);
  }
  temporary.commit();
  return found.incomplete ? kFailure : kOk;
}

}  // namespace kvarc
