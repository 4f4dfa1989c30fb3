// The archiver's pure parts: CRC-32, the records, path rules, lzip members, member sizes.

#include <gtest/gtest.h>

#include <string>

#include "kvarc/crc32.hpp"
#include "kvarc/format.hpp"
#include "kvarc/lzip.hpp"
#include "kvarc/paths.hpp"
#include "kvarc/text.hpp"
#include "tests/kvarc/support.hpp"

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, MatchesTheCheckValuesOfTheStandardCrc) {
  EXPECT_EQ(kvarc::crc32(bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(kvarc::crc32(bytes_of("")), 0u);
  EXPECT_EQ(kvarc::crc32(bytes_of("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Crc32, ContinuingAndCombiningGiveTheCrcOfTheWhole) {
  const auto data = kvtest::random_bytes(10007, 11);
  const std::uint32_t whole = kvarc::crc32(data);
  for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(8),
                          std::size_t(4096), data.size()}) {
    const auto a = std::span(data).first(cut);
    const auto b = std::span(data).subspan(cut);
    EXPECT_EQ(kvarc::crc32(b, kvarc::crc32(a)), whole) << cut;
    EXPECT_EQ(kvarc::crc32_combine(kvarc::crc32(a), kvarc::crc32(b), b.size()), whole) << cut;
  }
}

kvarc::EntryHeader sample_header() {
  kvarc::EntryHeader h;
  h.level = 9;
  h.parity_level = 4;
  h.original = 123456789;
  h.blob = 1000;
  h.stored = 1000 + kvarc::bch::parity_size(4, 1000);
  h.mode = 0751;
  h.mtime_seconds = -86399;
  h.mtime_nanoseconds = 999999999;
  h.content_crc = 0xDEADBEEF;
  h.member_bytes = 1 << 20;
  return h;
}

TEST(Format, EntryHeaderRoundTripsWithTheOffsetsByteowlReads) {
  const kvarc::EntryHeader h = sample_header();
  const auto bytes = kvarc::encode_entry_header(h, "top/a b");
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 7);
  EXPECT_EQ(bytes[2], 9);
  EXPECT_EQ(bytes[4], kvarc::kFlagParity);
  EXPECT_EQ(bytes[6] | bytes[7] << 8 | bytes[8] << 16 | bytes[9] << 24, 123456789);
  EXPECT_EQ(bytes[22] | bytes[23] << 8, 1000);
  std::string why;
  const auto back = kvarc::decode_entry_header(bytes, "top/a b", why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->original, h.original);
  EXPECT_EQ(back->stored, h.stored);
  EXPECT_EQ(back->mode, h.mode);
  EXPECT_EQ(back->mtime_seconds, h.mtime_seconds);
  EXPECT_EQ(back->mtime_nanoseconds, h.mtime_nanoseconds);
  EXPECT_EQ(back->content_crc, h.content_crc);
  EXPECT_EQ(back->member_bytes, h.member_bytes);
  EXPECT_FALSE(back->in_run || back->run_continues || back->run_offset || back->stored_members);
}

// Byte 54 tells the layout, bytes 55 to 63 where an entry sits in its run.
TEST(Format, RunFieldsRoundTripAtTheirOffsets) {
  kvarc::EntryHeader h = sample_header();
  h.original = 5000;
  h.member_bytes = 5000;
  h.in_run = true;
  h.run_continues = true;
  h.run_offset = 0x030405;
  const auto bytes = kvarc::encode_entry_header(h, "a");
  EXPECT_EQ(bytes[54], kvarc::kLayoutInRun);
  EXPECT_EQ(bytes[55], 1);
  EXPECT_EQ(bytes[56], 0x05);
  EXPECT_EQ(bytes[58], 0x03);
  for (std::size_t i = 64; i < 76; ++i) EXPECT_EQ(bytes[i], 0) << i;
  std::string why;
  const auto back = kvarc::decode_entry_header(bytes, "a", why);
  ASSERT_TRUE(back) << why;
  EXPECT_TRUE(back->in_run && back->run_continues && !back->stored_members);
  EXPECT_EQ(back->run_offset, h.run_offset);
  kvarc::EntryHeader stored = sample_header();
  stored.stored_members = true;
  const auto stored_bytes = kvarc::encode_entry_header(stored, "a");
  EXPECT_EQ(stored_bytes[54], kvarc::kLayoutStoredMembers);
  EXPECT_TRUE(kvarc::decode_entry_header(stored_bytes, "a", why)->stored_members);
}

TEST(Format, EveryFlippedBitOfAHeaderOrItsPathIsCaught) {
  const auto good = kvarc::encode_entry_header(sample_header(), "top/a b");
  for (std::size_t i = 2; i < good.size(); ++i)
    for (int bit = 0; bit < 8; ++bit) {
      auto bad = good;
      bad[i] ^= std::uint8_t(1 << bit);
      std::string why;
      EXPECT_FALSE(kvarc::decode_entry_header(bad, "top/a b", why)) << i << ":" << bit;
    }
  std::string why;
  EXPECT_FALSE(kvarc::decode_entry_header(good, "top/a c", why));
}

TEST(Format, ConsistentButImpossibleHeadersAreRefused) {
  struct Case {
    const char* name;
    std::function<void(kvarc::EntryHeader&)> bend;
  };
  const Case cases[] = {
      {"level 10", [](kvarc::EntryHeader& h) { h.level = 10; }},
      {"parity level 8", [](kvarc::EntryHeader& h) { h.parity_level = 8; }},
      {"stored without room for parity", [](kvarc::EntryHeader& h) { h.stored = h.blob; }},
      {"stored below blob", [](kvarc::EntryHeader& h) { h.stored = h.blob - 1; }},
      {"mode beyond 07777", [](kvarc::EntryHeader& h) { h.mode = 010000; }},
      {"a second's worth of nanoseconds",
       [](kvarc::EntryHeader& h) { h.mtime_nanoseconds = 1000000000; }},
      {"members above 64 MiB", [](kvarc::EntryHeader& h) { h.member_bytes = (64u << 20) + 1; }},
      {"content without members", [](kvarc::EntryHeader& h) { h.member_bytes = 0; }},
      {"blob without content", [](kvarc::EntryHeader& h) { h.original = 0; }},
      {"directory with content",
       [](kvarc::EntryHeader& h) { h.type = kvarc::EntryType::directory; }},
      {"run continued outside a run", [](kvarc::EntryHeader& h) { h.run_continues = true; }},
      {"run offset outside a run", [](kvarc::EntryHeader& h) { h.run_offset = 1; }},
      {"run entry of several members", [](kvarc::EntryHeader& h) { h.in_run = true; }},
      {"run entry with stored members",
       [](kvarc::EntryHeader& h) {
         h.in_run = true;
         h.member_bytes = std::uint32_t(h.original);
         h.stored_members = true;
       }},
      {"run beyond a member's bound",
       [](kvarc::EntryHeader& h) {
         h.in_run = true;
         h.member_bytes = std::uint32_t(h.original);
         h.run_offset = (64u << 20) - h.original + 1;
       }},
      {"stored members of an empty file",
       [](kvarc::EntryHeader& h) {
         h.original = h.blob = h.stored = h.member_bytes = 0;
         h.parity_level = 0;
         h.stored_members = true;
       }},
  };
  for (const Case& c : cases) {
    kvarc::EntryHeader h = sample_header();
    c.bend(h);
    std::string why;
    EXPECT_FALSE(kvarc::decode_entry_header(kvarc::encode_entry_header(h, "x"), "x", why))
        << c.name;
  }
}

TEST(Format, FileHeaderAndEndRecordCheckThemselves) {
  auto header = kvarc::encode_file_header();
  EXPECT_EQ(kvarc::check_file_header(header), "");
  header[4] = 4;
  EXPECT_NE(kvarc::check_file_header(header).find("version 4"), std::string::npos);
  header = kvarc::encode_file_header();
  header[7] = 1;
  EXPECT_NE(kvarc::check_file_header(header), "");
  auto end = kvarc::encode_end_record(3);
  EXPECT_EQ(kvarc::decode_end_record(end), std::optional<std::uint64_t>(3));
  end[6] = 4;
  EXPECT_FALSE(kvarc::decode_end_record(end));
}

TEST(Paths, OnlyPathsThatStayInsideAreAccepted) {
  struct Case {
    const char* path;
    bool on_posix;
    bool on_windows;
  };
  const Case cases[] = {
      {"top", true, true},
      {"top/sub/file.txt", true, true},
      {"top/-dash/it's", true, true},
      {"top/\xc3\xbc", true, true},
      {"..foo/..bar", true, true},
      {"", false, false},
      {"/etc/passwd", false, false},
      {"..", false, false},
      {"top/../../x", false, false},
      {"top/./x", false, false},
      {"top//x", false, false},
      {"top/", false, false},
      {"top\\..\\x", true, false},
      {"C:/x", true, false},
      {"C:", true, false},
      {"top/file:stream", true, false},
      {"top/x.", true, false},
      {"top/x ", true, false},
      {"top/.. ", true, false},
      {"top/NUL", true, false},
      {"top/com1.txt", true, false},
      {"top/say \"hi\"", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvarc::check_entry_path(c.path, false).empty(), c.on_posix) << c.path;
    EXPECT_EQ(kvarc::check_entry_path(c.path, true).empty(), c.on_windows) << c.path;
  }
  EXPECT_FALSE(kvarc::check_entry_path(std::string("a\0b", 3), false).empty());
  EXPECT_FALSE(kvarc::check_entry_path(std::string(4097, 'a'), false).empty());
}

TEST(Paths, TheStoredNameIsTheLastComponent) {
  struct Case {
    const char* absolute;
    bool windows;
    const char* name;
  };
  const Case cases[] = {
      {"/home/u/tree", false, "tree"}, {"/home/u/tree/", false, "tree"}, {"/", false, ""},
      {"/a\\b", false, "a\\b"},        {"C:\\u\\tree", true, "tree"},    {"C:\\", true, ""},
      {"C:/u/t/", true, "t"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvarc::top_name(c.absolute, c.windows), c.name) << c.absolute;
}

// What reaches a terminal: every control, C0, DEL or C1, raw or in UTF-8, and every byte that is
// not UTF-8 (an 8-bit terminal reads 0x9b as CSI) as \xNN; all other text as it is.
TEST(Text, EveryControlCharacterIsEscapedAndTextIsKept) {
  struct Case {
    std::string text;
    std::string shown;
    bool utf8;
  };
  // clang-format off
  const Case cases[] = {
      {"plain name.txt", "plain name.txt", true},
      {"caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x98\x80",
       true},
      {"\x1b[2J\r\n\t\x7f", "\\x1b[2J\\x0d\\x0a\\x09\\x7f", true},
      {"csi\x9b" "2J", "csi\\x9b2J", false},
      {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J", true},
      {"\xc2\x80 \xc2\x9f \xc2\xa0", "\\xc2\\x80 \\xc2\\x9f \xc2\xa0", true},
      {"caf\xe9", "caf\\xe9", false},
      {"over\xc0\xaflong", "over\\xc0\\xaflong", false},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80", false},
      {"cut \xe2\x98", "cut \\xe2\\x98", false},
      {"past \xf4\x90\x80\x80", "past \\xf4\\x90\\x80\\x80", false},
      {std::string("nul\0byte", 8), "nul\\x00byte", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(kvarc::printable(c.text), c.shown) << c.shown;
    EXPECT_EQ(kvarc::valid_utf8(c.text), c.utf8) << c.shown;
  }
}

TEST(Lzip, MembersRoundTripAtEveryLevel) {
  const auto data = kvtest::mixed_bytes(50000, 1);
  for (int level = 0; level <= 9; ++level) {
    const auto member = kvarc::compress_member(level, data);
    EXPECT_LT(member.size(), data.size()) << level;
    std::string why;
    std::vector<std::uint8_t> back = {'x'};
    const auto crc = kvarc::decompress_member(member, data.size(), &back, why);
    ASSERT_TRUE(crc) << level << ": " << why;
    EXPECT_EQ(*crc, kvarc::crc32(data)) << level;
    EXPECT_EQ(back.size(), data.size() + 1) << level;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin() + 1)) << level;
    EXPECT_EQ(kvarc::decompress_member(member, data.size(), nullptr, why), crc) << level;
  }
}

TEST(Lzip, HigherLevelsUseLzipsParameters) {
  EXPECT_EQ(kvarc::level_parameters(0).dictionary_bytes, 65535);
  EXPECT_EQ(kvarc::level_parameters(0).match_length, 16);
  EXPECT_EQ(kvarc::level_parameters(6).dictionary_bytes, 8 << 20);
  EXPECT_EQ(kvarc::level_parameters(6).match_length, 36);
  EXPECT_EQ(kvarc::level_parameters(9).dictionary_bytes, 32 << 20);
  EXPECT_EQ(kvarc::level_parameters(9).match_length, 273);
}

TEST(Lzip, AMemberThatDoesNotHoldExactlyItsShareIsRefused) {
  const auto data = kvtest::mixed_bytes(300000, 2);
  const auto member = kvarc::compress_member(1, data);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t expected;
  };
  auto flipped = member;
  flipped[member.size() / 2] ^= 0x10;
  auto doubled = member;
  doubled.insert(doubled.end(), member.begin(), member.end());
  auto trailing = member;
  trailing.push_back(0);
  const Case cases[] = {
      {"expects fewer bytes", member, data.size() - 1},
      {"expects more bytes", member, data.size() + 1},
      {"expects nothing", member, 0},
      {"cut in half",
       {member.begin(), member.begin() + std::ptrdiff_t(member.size() / 2)},
       data.size()},
      {"without its last byte", {member.begin(), member.end() - 1}, data.size()},
      {"a flipped bit", flipped, data.size()},
      {"two members", doubled, data.size()},
      {"a byte after it", trailing, data.size()},
      {"empty", {}, data.size()},
      {"not lzip", kvtest::random_bytes(1000, 3), data.size()},
  };
  for (const Case& c : cases) {
    std::string why;
    std::vector<std::uint8_t> content;
    EXPECT_FALSE(kvarc::decompress_member(c.bytes, c.expected, &content, why)) << c.name;
    EXPECT_LE(content.size(), c.expected) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(Lzip, MemberSizesComeFromTheTrailersBackwards) {
  std::vector<std::uint8_t> blob;
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 4; ++i) {
    const auto m = kvarc::compress_member(
        0, kvtest::mixed_bytes(1000 + 5000 * std::size_t(i), std::uint32_t(i)));
    blob.insert(blob.end(), m.begin(), m.end());
    sizes.push_back(m.size());
  }
  const kvarc::BlobReader read = [&](std::uint64_t at, std::span<std::uint8_t> out) {
    if (at > blob.size() || blob.size() - at < out.size()) return false;
    std::copy_n(blob.begin() + std::ptrdiff_t(at), out.size(), out.begin());
    return true;
  };
  EXPECT_EQ(kvarc::member_sizes(read, blob.size(), 4, false), std::optional(sizes));
  EXPECT_FALSE(kvarc::member_sizes(read, blob.size(), 3, false));
  EXPECT_FALSE(kvarc::member_sizes(read, blob.size(), 5, false));
  EXPECT_FALSE(kvarc::member_sizes(read, blob.size(), std::uint64_t(1) << 62, false));
  blob[blob.size() - 1] ^= 0x40;  // the last member claims to be huge
  EXPECT_FALSE(kvarc::member_sizes(read, blob.size(), 4, false));
}

// A stored member frames its data like lzip's members, so a blob of both kinds divides from
// its end the same way; the entry must say that it may hold stored members.
TEST(Lzip, StoredMembersRoundTripAndDivideABlobLikeLzipOnes) {
  const auto text = kvtest::mixed_bytes(5000, 1);
  const auto noise = kvtest::random_bytes(70000, 2);
  const auto stored = kvarc::store_member(noise);
  EXPECT_EQ(stored.size(), noise.size() + kvarc::kStoredOverheadBytes);
  std::string why;
  std::vector<std::uint8_t> back;
  EXPECT_EQ(kvarc::decompress_member(stored, noise.size(), &back, why), kvarc::crc32(noise)) << why;
  EXPECT_TRUE(back == noise);
  std::vector<std::uint8_t> blob = kvarc::compress_member(6, text);
  const std::vector<std::uint64_t> sizes = {blob.size(), stored.size()};
  blob.insert(blob.end(), stored.begin(), stored.end());
  const kvarc::BlobReader read = [&](std::uint64_t at, std::span<std::uint8_t> out) {
    if (at > blob.size() || blob.size() - at < out.size()) return false;
    std::copy_n(blob.begin() + std::ptrdiff_t(at), out.size(), out.begin());
    return true;
  };
  EXPECT_EQ(kvarc::member_sizes(read, blob.size(), 2, true), std::optional(sizes));
  EXPECT_FALSE(kvarc::member_sizes(read, blob.size(), 2, false));
  // Every field of the frame is checked: magic, data, CRC, sizes.
  for (std::size_t at : {std::size_t(0), std::size_t(4), stored.size() - 20, stored.size() - 16,
                         stored.size() - 8}) {
    auto bent = stored;
    bent[at] ^= 1;
    EXPECT_FALSE(kvarc::decompress_member(bent, noise.size(), nullptr, why)) << at;
  }
  EXPECT_FALSE(kvarc::decompress_member(stored, noise.size() - 1, nullptr, why));
  EXPECT_TRUE(kvarc::looks_incompressible(noise));
  EXPECT_FALSE(kvarc::looks_incompressible(kvtest::mixed_bytes(70000, 3)));
}

// Parts of one member: each part's bytes end where its content does, so the parts before a
// cut decode alone, and the dictionary carries across parts.
TEST(Lzip, PartsOfOneMemberDecodeUpToAnyCut) {
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<std::span<const std::uint8_t>> in;
  std::vector<std::uint64_t> expected;
  for (int i = 0; i < 5; ++i)
    contents.push_back(kvtest::mixed_bytes(300 + 1000 * std::size_t(i), 7));
  for (const auto& c : contents) {
    in.emplace_back(c);
    expected.push_back(c.size());
  }
  const auto parts = kvarc::compress_parts(6, in);
  ASSERT_EQ(parts.size(), 5u);
  std::uint64_t together = 0, alone = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    together += parts[i].size();
    alone += kvarc::compress_member(6, contents[i]).size();
  }
  EXPECT_LT(together, alone);  // the same text again costs little in one member
  std::vector<std::span<const std::uint8_t>> spans(parts.begin(), parts.end());
  for (std::size_t cut = 0; cut <= 5; ++cut) {
    std::vector<std::vector<std::uint8_t>> out(5);
    const auto crcs =
        kvarc::decompress_parts(std::span(spans).first(cut), expected, cut == 5, &out);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(crcs[i].has_value(), i < cut) << cut << " " << i;
      if (i < cut) {
        EXPECT_TRUE(out[i] == contents[i]) << cut << " " << i;
      }
    }
  }
  // A whole member must end with its trailer: without it the last part is not trusted.
  auto cut_trailer = parts;
  cut_trailer.back().resize(cut_trailer.back().size() - 20);
  std::vector<std::span<const std::uint8_t>> short_spans(cut_trailer.begin(), cut_trailer.end());
  const auto crcs = kvarc::decompress_parts(short_spans, expected, true, nullptr);
  EXPECT_TRUE(crcs[3].has_value());
  EXPECT_FALSE(crcs[4].has_value());
}

TEST(Lzip, MembersKeepEveryCoreBusyInWholeRounds) {
  struct Case {
    int level;
    std::uint64_t input;
    unsigned cores;
    std::uint64_t members;  // how many members the input makes
  };
  constexpr std::uint64_t MiB = 1 << 20;
  const Case cases[] = {
      {6, 64 * MiB, 15, 12},   // one round, larger members on four fifths of the cores
      {6, 256 * MiB, 15, 15},  // members of 17 MiB beat plzip's 16 MiB on ratio and on time
      {6, 64 * MiB, 2, 2},     // one round of 32 MiB, four dictionaries
      {6, 256 * MiB, 2, 8},    // members stop at four dictionaries, 32 MiB
      {0, 256 * MiB, 2, 64},   // level 0 members stop at 4 MiB
      {9, 1024 * MiB, 4, 16},  // 64 MiB, the largest a reader accepts
      {6, 3 * MiB, 15, 3},     // nothing below 1 MiB
  };
  for (const Case& c : cases) {
    const std::uint64_t member = kvarc::choose_member_bytes(c.level, c.input, c.cores);
    EXPECT_LE(member, kvarc::kMaxMemberBytes);
    EXPECT_EQ((c.input + member - 1) / member, c.members)
        << c.level << " " << c.input << " " << c.cores;
  }
}

}  // namespace

#include <atomic>
#include <chrono>
#include <thread>

#include "kvarc/error.hpp"
#include "kvarc/pool.hpp"

namespace {

TEST(OrderedPool, CommitsRunInSubmissionOrderWhateverFinishesFirst) {
  std::vector<int> order;
  {
    kvarc::OrderedPool pool(4, 1 << 20);
    for (int i = 0; i < 40; ++i)
      pool.submit(
          [i, &order]() -> kvarc::OrderedPool::Commit {
            // Earlier pieces take longer, so workers finish them last.
            std::this_thread::sleep_for(std::chrono::microseconds(40 * (40 - i)));
            return [i, &order] { order.push_back(i); };
          },
          1);
    pool.then([&order] { order.push_back(100); });
    pool.drain();
  }
  std::vector<int> expected(40);
  for (int i = 0; i < 40; ++i) expected[std::size_t(i)] = i;
  expected.push_back(100);
  EXPECT_EQ(order, expected);
}

TEST(OrderedPool, BytesInFlightStayWithinTheLimit) {
  std::atomic<std::uint64_t> held{0};
  std::uint64_t most = 0;
  kvarc::OrderedPool pool(8, 1000);
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t bytes = 50 + 30 * std::uint64_t(i % 7);
    held += bytes;
    most = std::max<std::uint64_t>(most, held);
    pool.submit(
        [&held, bytes]() -> kvarc::OrderedPool::Commit {
          return [&held, bytes] { held -= bytes; };
        },
        bytes);
  }
  pool.drain();
  EXPECT_EQ(held, 0u);
  EXPECT_LE(most, 1000u + 50 + 30 * 6);  // the limit plus the piece that waited for room
  EXPECT_GT(most, 500u);                 // and the limit, not one piece at a time
}

// A commit that queues more work while the budget is full must not run the commits after it
// from inside itself: they would run before it ends.
TEST(OrderedPool, ACommitQueuesWorkWithoutRunningLaterCommitsInsideIt) {
  std::vector<std::string> order;
  kvarc::OrderedPool pool(2, 10);
  pool.submit(
      [&]() -> kvarc::OrderedPool::Commit {
        return [&] {
          order.push_back("a begins");
          pool.submit([&]() -> kvarc::OrderedPool::Commit { return [&] { order.push_back("b"); }; },
                      10);
          pool.then([&] { order.push_back("c"); }, 10);
          order.push_back("a ends");
        };
      },
      8);
  pool.submit([&]() -> kvarc::OrderedPool::Commit { return [&] { order.push_back("x"); }; }, 1);
  pool.drain();
  EXPECT_EQ(order, (std::vector<std::string>{"a begins", "a ends", "x", "b", "c"}));
}

TEST(OrderedPool, AWorkersErrorSurfacesInItsPlace) {
  std::vector<int> order;
  kvarc::OrderedPool pool(4, 1 << 20);
  for (int i = 0; i < 6; ++i)
    pool.submit(
        [i, &order]() -> kvarc::OrderedPool::Commit {
          if (i == 3) throw kvarc::Error("piece 3");
          return [i, &order] { order.push_back(i); };
        },
        1);
  EXPECT_THROW(pool.drain(), kvarc::Error);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
