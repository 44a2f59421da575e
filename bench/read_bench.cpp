// Reading a data file of 2000 pairs, from the connection to end of file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "recio/connect.h"
#include "recio/input.h"
#include "tests/support/seams.h"

namespace {

using namespace zel::recio;

// Writes 2000 pairs, one per CR LF line, to a file named by the process ID; the stream closes on
// return, so the file is complete before it is read.
std::string WritePairs() {
  const std::string path = "/tmp/zel_read_bench_" + std::to_string(getpid()) + ".dat";
  std::ofstream file(path);
  // Pair i is t = 0.25i, c = 1/(1 + i mod 97); i = 97 gives 24.25 and 1.
  for (int i = 0; i < 2000; ++i) file << i * 0.25 << "  " << 1.0 / (1 + i % 97) << "\r\n";
  return path;
}

void BM_Read2000Pairs(benchmark::State& state) {
  const std::string path = WritePairs();
  for (auto _ : state) {
    // Fresh connection and input state each pass, so every pass reads the file from its first
    // pair.
    ResetConnections();
    ResetInput();
    Connect(kDataFileUnit, path);
    int n = 0;
    float t = 0, c = 0;
    while (ReadRealPair(Unit::Number(kDataFileUnit), true, t, c) == 0) ++n;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(c);
    if (n != 2000) state.SkipWithError("not every pair was read");
  }
  ResetConnections();
  std::remove(path.c_str());
}
BENCHMARK(BM_Read2000Pairs)->Unit(benchmark::kMicrosecond);

}  // namespace
