// The data file read whole, the reads of unit 4 served from memory, and the
// reader of double pairs over the same free-form scanner as the reads.
#include "recio/data_text.h"

#include <algorithm>
#include <cstring>

#include "recio/freeform.h"
#include "recio/stream.h"
#include "runtime/platform.h"

namespace zel::recio {
namespace {

// Most data files fit the first block: it is read into a buffer whose pages
// are touched only as far as bytes come, and copied once at its size. Larger
// files grow the text by doubling.
constexpr std::size_t kFirstBlock = 64 * 1024;
char g_first_block[kFirstBlock];

// Bytes handed to a stream as a handle would hand them: whole blocks, then
// end of input (or a refused read).
struct MemorySource {
  std::string_view text;
  std::size_t delivered = 0;
  bool refused = false;
};

long ReadMemory(void* context, char* buffer, std::size_t size) {
  auto& source = *static_cast<MemorySource*>(context);
  const std::size_t count = std::min(size, source.text.size() - source.delivered);
  if (count == 0) return source.refused ? -1 : 0;
  std::memcpy(buffer, source.text.data() + source.delivered, count);
  source.delivered += count;
  return static_cast<long>(count);
}

// The source unit 4 reads once its file has been read whole.
MemorySource g_data_file_source;

void AttachSource(ByteStream& stream, MemorySource& source) {
  stream.read = ReadMemory;
  stream.read_context = &source;
}

// Where the text that stopped the reading begins: the token the scanner
// was collecting, found just before the stream's position (the byte that
// ended it may have been taken too), or else the byte taken last.
std::size_t FailureStart(std::string_view text, std::size_t offset, std::string_view token) {
  offset = std::min(offset, text.size());
  for (std::size_t back = 0; back <= 1 && back <= offset; ++back) {
    const std::size_t end = offset - back;
    if (!token.empty() && end >= token.size() && text.substr(end - token.size(), token.size()) == token) {
      return end - token.size();
    }
  }
  return offset > 0 ? offset - 1 : 0;
}

}  // namespace

DataText ReadDataFileWhole(std::int32_t unit, std::size_t limit) {
  DataText file;
  const ByteStream* stream = ConnectedInput(unit);
  if (stream == nullptr) return file;
  // Reads into `buffer` until it is full or the input ends; false when the
  // input ended (or a read was refused).
  std::size_t size = 0;
  auto fill = [&](char* buffer, std::size_t capacity) {
    while (size < capacity) {
      const long count = platform::Read(stream->handle, buffer + size, capacity - size);
      if (count < 0) file.refused = true;
      if (count <= 0) return false;
      size += static_cast<std::size_t>(count);
    }
    return true;
  };
  const std::size_t first = std::min(kFirstBlock, limit + 1);
  const bool more = fill(g_first_block, first);
  file.bytes.assign(g_first_block, size);
  while (more && size <= limit) {
    file.bytes.resize(std::min(2 * size, limit + 1));
    if (!fill(file.bytes.data(), file.bytes.size())) break;
  }
  file.bytes.resize(size);
  if (size > limit) {
    file.too_large = true;
    file.bytes.resize(limit);
  }
  return file;
}

void ReadDataFileFrom(std::int32_t unit, std::string_view text, bool refused) {
  ByteStream* stream = ConnectedInput(unit);
  if (stream == nullptr) return;
  g_data_file_source = MemorySource{text, 0, refused};
  ResetStream(*stream);
  AttachSource(*stream, g_data_file_source);
}

DoublePairs ReadDoublePairs(std::string_view text) {
  MemorySource source{text};
  ByteStream stream;
  AttachSource(stream, source);
  FreeFormState state;
  DoublePairs read;
  // A pair per line, as a rule: one allocation instead of a doubling series.
  read.pairs.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (;;) {
    StartStatement(state);
    DoublePair pair;  // a value left out stays 0, as in the table
    int status = ScanReal(stream, state, pair.t);
    if (status == 0) status = ScanReal(stream, state, pair.c);
    if (status == 0) status = FinishRecord(stream, state, read.text_ignored);
    if (status == kEndOfFile) break;  // an incomplete last pair is not counted
    if (status != 0) {
      read.status = status;
      const std::size_t offset = source.delivered - (stream.end - stream.position);
      read.failure_at = FailureStart(text, offset, {state.token, state.token_size});
      break;
    }
    read.pairs.push_back(pair);
  }
  return read;
}

bool IsRealToken(std::string_view token) { return IsReal(token); }

}  // namespace zel::recio
