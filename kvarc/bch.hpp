// kvarc/bch.hpp: the binary BCH code that protects kvarc's stored data.
//
// The block layer is the textbook construction, generic in m and t: a generator polynomial
// that is the product of the distinct minimal polynomials of alpha^1 .. alpha^(2t), systematic
// encoding by division (a table-driven LFSR), syndromes, Berlekamp-Massey, Chien search.
//
// The blob layer cuts a blob into groups of kInterleave blocks of at most kBlockBytes data
// bytes each, with bytes dealt out to the group's blocks in turn so that a burst of damage is
// spread over many blocks: byte k of a group of b blocks is a data byte of block k mod b, and
// parity byte q of block j sits at q * b + j in the group's parity area. The last group of a
// blob has as many blocks as its bytes need, so a blob has ceil(size / kBlockBytes) blocks.
//
// Independent ranges: protect and repair of a blob cut at any multiples of kGroupBytes, each
// piece with the parity slice starting at parity_size(level, offset of the piece) and
// parity_size(level, size of the piece) long, give exactly the bytes and counts of the call on
// the whole blob. Pieces may therefore be processed on different threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kvarc/gf.hpp"

namespace kvarc::bch {

constexpr std::size_t kBlockBytes = 512;  // data bytes in one code block at most
constexpr std::size_t kInterleave = 64;   // blocks in one interleaved group
constexpr std::size_t kGroupBytes = kInterleave * kBlockBytes;  // data bytes one group covers
constexpr int kMaxLevel = 7;

// The archive's field: GF(2^13) from x^13 + x^4 + x^3 + x + 1.
constexpr int kFieldBits = 13;
constexpr std::uint32_t kFieldPolynomial = 0x201B;

// Widest parity register the table-driven encoder keeps, in bits.
constexpr int kMaxParityBits = 192;

// A parity register: the remainder's coefficient of x^(R-1) is bit 63 of word 0, and so on
// down; the bits below the remainder are zero.
using Register = std::array<std::uint64_t, kMaxParityBits / 64>;

// One binary BCH code: field, t, generator, tables.
struct Code {
  gf::Field field;
  int t = 0;                               // bit errors corrected per codeword
  std::vector<std::uint8_t> generator;     // coefficient of x^i at index i; size R + 1
  int parity_bits = 0;                     // R, the generator's degree
  std::size_t parity_bytes = 0;            // R rounded up to whole bytes
  std::array<Register, 256> byte_table{};  // byte_table[v] = v(x) * x^R mod g(x), top-aligned
  // Eight bytes per step: entry (k, v) is v(x) * x^(R + 8 * (7 - k)) mod g(x), top-aligned, in
  // the register's words_per_entry words, at index ((k * 256) + v) * words_per_entry.
  std::vector<std::uint64_t> slice_table;
  int words_per_entry = 0;
};

// Throws std::invalid_argument when 2t reaches the field's order or R exceeds kMaxParityBits.
Code make_code(int m, std::uint32_t primitive_polynomial, int t);

// --- block layer: codewords as bit vectors, index i holding the coefficient of x^i ---

// Systematic codeword of message bits (index i of the message is the coefficient of x^i):
// message(x) * x^R + (message(x) * x^R mod g(x)), shifted through the LFSR one bit per clock.
std::vector<std::uint8_t> encode_bits(const Code& code, std::span<const std::uint8_t> message);

// S_1 .. S_2t of a received word: S_i = r(alpha^i). Index 0 holds S_1.
std::vector<gf::Element> syndromes(const Code& code, std::span<const std::uint8_t> received);

// The shortest LFSR that generates the syndromes: the error locator
// Lambda(x) = 1 + Lambda_1 x + ... , coefficient of x^i at index i, trailing zeros removed.
std::vector<gf::Element> berlekamp_massey(const gf::Field& field,
                                          std::span<const gf::Element> syndromes);

// Error positions p < length <= 2^m - 1 with Lambda(alpha^-p) = 0, or nothing when the roots
// in that range are fewer than the locator's degree (more errors than the code can find).
std::optional<std::vector<std::uint32_t>> chien_search(const gf::Field& field,
                                                       std::span<const gf::Element> locator,
                                                       std::uint32_t length);

// Error positions of a word of `length` bits with these syndromes, checked against them, or
// nothing when the word lies beyond repair. No syndromes set: an empty list.
std::optional<std::vector<std::uint32_t>> locate_errors(const Code& code,
                                                        std::span<const gf::Element> syndromes,
                                                        std::uint32_t length);

// Corrects a received word of at most 2^m - 1 bits in place; the number of bits flipped, or
// nothing (and the word unchanged) when it lies beyond repair.
std::optional<std::size_t> decode(const Code& code, std::span<std::uint8_t> received);

// --- block layer on bytes: data bit 7 of byte 0 is the highest coefficient ---

// The remainder of data(x) * x^R mod g(x), from the tables. Zero bytes in front of
// the data leave it unchanged, which is what makes a short block a shortened codeword.
Register remainder(const Code& code, std::span<const std::uint8_t> data);

// --- blob layer: the archive's codes ---

const Code& code_for_level(int level);      // level 1..7; corrects t = 2 * level bits per block
std::size_t block_parity_bytes(int level);  // parity bytes stored per block; 0 for level 0
std::size_t parity_size(int level, std::uint64_t blob_size);  // all parity bytes for a blob

// Writes parity_size(level, blob.size()) bytes of parity for blob. Level 0 writes nothing.
// Throws std::invalid_argument for a level outside 0..7 or a parity span of the wrong size.
void protect(int level, std::span<const std::uint8_t> blob, std::span<std::uint8_t> parity);

struct RepairResult {
  std::uint64_t bits_repaired = 0;
  std::uint64_t blocks_beyond_repair = 0;
};

// Checks every block and corrects what it can, in place, in blob and parity. A block beyond
// repair is counted and left as it was. Throws like protect.
RepairResult repair(int level, std::span<std::uint8_t> blob, std::span<std::uint8_t> parity);

}  // namespace kvarc::bch
