#include "app/window_dump_plan.hpp"

#include "app/console.hpp"
#include "app/dump_limits.hpp"
#include "app/window_text.hpp"

#include <cstdint>

namespace {

constexpr std::int64_t kMaxBytes = 65536;
constexpr std::int64_t kMaxOffset = 1073741824;

// The numbers are read the way logic_run reads them again, so that what passes here is what
// the dump uses.
bool bytes_ok(const std::string& s) {
  if (s.empty()) return true;
  const std::int64_t bytes = option_int64(s);
  return bytes >= 0 && bytes <= kMaxBytes;
}

bool offset_ok(const std::string& s) {
  if (s.empty()) return true;
  const std::int64_t offset = option_int64(s);
  return offset >= 0 && offset <= kMaxOffset;
}

bool width_ok(const std::string& s) {
  if (s.empty()) return true;
  return dump_width_valid(option_width(s));
}

DumpPlan refuse(std::string error, std::string status) {
  DumpPlan plan;
  plan.refused = true;
  plan.refusal.err.push_back(std::move(error));
  plan.refusal.rc = 2;
  plan.status = std::move(status);
  return plan;
}

}  // namespace

DumpPlan plan_dump(const DumpFields& fields) {
  const std::string file = trim(fields.file);
  const std::string bytes = trim(fields.bytes);
  const std::string offset = trim(fields.offset);
  const std::string width = trim(fields.width);
  if (file.empty())
    return refuse("byteowl: type a file to dump (nothing read)", "dump: no file typed");
  if (!bytes_ok(bytes) || !offset_ok(offset) || !width_ok(width))
    return refuse(
        "byteowl: GUI bytes must be 0 to 65536 (empty = 4096), offset 0 to 1073741824 "
        "(empty = 0), width 4 to 64 (empty = 16)",
        "dump: bad bytes/offset/width");

  DumpPlan plan;
  if (fields.no_colour) plan.args.push_back("--no-color");
  plan.args.push_back("-n");
  plan.args.push_back(bytes.empty() ? "4096" : bytes);
  if (!offset.empty()) {
    plan.args.push_back("--offset");
    plan.args.push_back(offset);
  }
  if (!width.empty()) {
    plan.args.push_back("--width");
    plan.args.push_back(width);
  }
  // The field holds a file name, even one that begins with "-".
  plan.args.emplace_back(kEndOfOptions);
  plan.args.push_back(file);
  return plan;
}
