// SHA-256 of a byte string, for the report's record of what a run read.
//
//   Sha256 hash;  hash.Update(part1);  hash.Update(part2);  hash.HexDigest()
//
// Update may be called any number of times with pieces of any size; the
// digest is that of the pieces joined. HexDigest ends the hash: it is called
// once, as the last step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel::app {

class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  std::array<std::uint8_t, 32> Digest();
  std::string HexDigest();  // 64 lower-case hexadecimal digits

 private:
  void Compress(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t filled_ = 0;      // bytes waiting in block_
  std::uint64_t length_ = 0;    // bytes hashed so far
};

// Bytes as lower-case hexadecimal digits, two per byte.
std::string HexText(std::string_view bytes);

// The hexadecimal digest of one byte string.
std::string Sha256Hex(std::string_view bytes);

}  // namespace zel::app
