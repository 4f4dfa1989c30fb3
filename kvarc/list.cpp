#include <cstdint>
#include <cstdio>
#include <ostream>

#include "kvarc/error.hpp"
#include "kvarc/kvarc.hpp"
#include "kvarc/reader.hpp"

namespace kvarc {
namespace {

std::string mode_text(const EntryHeader& h) {
  std::string text = h.type == EntryType::directory ? "d" : "-";
  constexpr char kLetters[] = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (h.mode & (0400u >> bit)) ? kLetters[bit] : '-';
  return text;
}

// Civil date and time of day, to the minute, of a count of seconds since 1970-01-01 00:00 UTC
// (the proleptic Gregorian calendar).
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
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60));
  return text;
}

}  // namespace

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
    std::uint64_t special = 0;
    while (std::optional<EntryRecord> e = reader.next()) {
      losses();
      if (e->header_bits_repaired) say(err, header_note(*e));
      const EntryHeader& h = e->header;
      char line[128];
      std::snprintf(line, sizeof line, "%s %12llu %12llu %s -%u e%u ", mode_text(h).c_str(),
                    static_cast<unsigned long long>(h.original),
                    static_cast<unsigned long long>(h.stored), date_text(h.mtime_seconds).c_str(),
                    unsigned(h.level), unsigned(h.parity_level));
      out << line << printable(e->path) << '\n';
      if (h.mode & 07000) ++special;
    }
    if (special)
      say(err,
          "set-user-id, set-group-id and sticky bits are not listed and never restored (stored for " +
              std::to_string(special) + (special == 1 ? " entry)" : " entries)"));
    losses();
    if (!reader.end_record_note().empty()) say(err, reader.end_record_note());
    return status;
  } catch (const Error& e) {
    say(err, e.what());
    return kFailure;
  }
}

}  // namespace kvarc
