// Feeds arbitrary bytes to the free-form pair reader, as a data file and as
// redirected console input, in blocks of varying size. Every input must end
// cleanly: pairs, then end of file or a run-time error number. And the
// values taken straight from the buffer, and whole records of two plain
// numbers taken at once, must be those taken byte by byte (a record limit
// that no record reaches sends every byte through Next), with the stream
// left alike after every pair.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recio/freeform.h"
#include "recio/stream.h"
#include "runtime/error_table.h"

namespace {

using namespace zel::recio;

struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t chunk;
  std::size_t at = 0;
  static long Read(void* context, char* buffer, std::size_t size) {
    auto& s = *static_cast<Source*>(context);
    const std::size_t n = std::min({size, s.chunk, s.size - s.at});
    std::copy_n(s.data + s.at, n, buffer);
    s.at += n;
    return static_cast<long>(n);
  }
};

// A failure of the reader must be one of the table's read errors.
bool KnownStatus(int status) {
  const zel::runtime::RuntimeErrorEntry* entry = zel::runtime::FindRuntimeError('F', status);
  return entry != nullptr && entry->statement == zel::runtime::Statement::kRead;
}

enum class Way { kBuffered, kByteByByte, kWholeRecord };

// The statuses, value bits and stream states of every pair read, in order.
std::vector<std::uint64_t> ReadAll(const std::uint8_t* data, std::size_t size, Way way) {
  // The first byte chooses the connection and how many bytes a read gives.
  const std::uint8_t mode = data[0];
  Source source{data + 1, size - 1, static_cast<std::size_t>(mode & 0x3f) + 1};
  if ((mode & 0x40) == 0) source.chunk = kFileBlock;  // whole blocks, as a file gives them
  ByteStream stream;
  stream.read = &Source::Read;
  stream.read_context = &source;
  const bool console = (mode & 0x80) != 0;
  stream.console = console;
  stream.block = console ? kConsoleBlock : kFileBlock;
  if (way == Way::kByteByByte) stream.longest_record = static_cast<std::size_t>(-1);

  std::vector<std::uint64_t> seen;
  // Each statement takes at least one byte or ends the loop, so this ends.
  for (;;) {
    FreeFormState state;
    float t = 0.0f, c = 0.0f;
    int status = 0;
    if (way != Way::kWholeRecord || !TakePlainPair(stream, t, c)) {
      status = ScanReal(stream, state, t);
      if (status == 0) status = ScanReal(stream, state, c);
      if (status == 0) status = FinishRecord(stream, state);
    }
    seen.push_back((std::uint64_t{std::bit_cast<std::uint32_t>(t)} << 32) | std::bit_cast<std::uint32_t>(c));
    seen.push_back(static_cast<std::uint64_t>(status));
    seen.push_back((stream.record_length << 1) | (stream.after_cr ? 1 : 0));
    if (status == kEndOfFile) break;
    if (status != 0) {
      if (!KnownStatus(status)) std::abort();
      break;
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint64_t> byte_by_byte = ReadAll(data, size, Way::kByteByByte);
  if (ReadAll(data, size, Way::kBuffered) != byte_by_byte) std::abort();
  if (ReadAll(data, size, Way::kWholeRecord) != byte_by_byte) std::abort();
  return 0;
}
