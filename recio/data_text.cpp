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

// Reads start small (most data files are a few kilobytes: a run touches as
// few pages as it can) and double from there.
constexpr std::size_t kFirstRead = 4096;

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
  for (;;) {
    const std::size_t size = file.bytes.size();
    const std::size_t want = std::min(std::max(size, kFirstRead), limit + 1 - size);
    file.bytes.resize(size + want);
    const long count = platform::Read(stream->handle, file.bytes.data() + size, want);
    file.bytes.resize(size + static_cast<std::size_t>(std::max(count, 0L)));
    if (count < 0) file.refused = true;
    if (count <= 0) break;
    if (file.bytes.size() > limit) {
      file.too_large = true;
      file.bytes.resize(limit);
      break;
    }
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
