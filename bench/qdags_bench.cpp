// QDAGS on a few typical integrands, with the program's tolerances: smooth
// (one rule application), kinked and singular (bisection and
// extrapolation), and the piecewise-linear profile of a 2000-point table
// as the peak-area program integrates it.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/peak_area.h"
#include "errors/errors.h"
#include "integration/integration.h"
#include "tests/support/seams.h"

namespace {

using zel::integration::Integrand;

long g_evaluations = 0;

float Smooth(float x) {
  ++g_evaluations;
  return std::exp(-x) * std::cos(x);
}
float Kinked(float x) {
  ++g_evaluations;
  return std::fabs(x - 1.0f / 3.0f);
}
float SqrtSingularity(float x) {
  ++g_evaluations;
  return x > 0.0f ? 1.0f / std::sqrt(x) : 0.0f;
}
float Profile(float x) {
  ++g_evaluations;
  return zel::app::FPROF(x);
}

void Integrate(benchmark::State& state, Integrand f, float a, float b) {
  zel::errors::ResetService();
  g_evaluations = 0;
  float result = 0.0f, absest = 0.0f;
  for (auto _ : state) {
    zel::integration::QDAGS(f, a, b, 0.0f, 1.0e-4f, result, absest);
    benchmark::DoNotOptimize(result);
  }
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(g_evaluations), benchmark::Counter::kAvgIterations);
}

// The adaptive core alone, for integrands that reach the subinterval limit
// (QDAGS would report that as a fatal error and stop the program).
void IntegrateCore(benchmark::State& state, Integrand f, float a, float b) {
  constexpr int kLimit = 500;
  std::array<float, kLimit> lo{}, hi{}, area{}, error{};
  std::array<std::int32_t, kLimit> order{};
  g_evaluations = 0;
  float result = 0.0f, absest = 0.0f;
  std::int32_t calls = 0, parts = 0;
  zel::integration::Outcome outcome{};
  for (auto _ : state) {
    zel::integration::QCORE(f, a, b, 0.0f, 1.0e-4f, kLimit, result, absest, calls, outcome, lo, hi, area, error,
                            order, parts);
    benchmark::DoNotOptimize(result);
  }
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(g_evaluations), benchmark::Counter::kAvgIterations);
  state.counters["subintervals"] = parts;
}

void BM_Smooth(benchmark::State& state) { Integrate(state, Smooth, 0.0f, 2.0f); }
void BM_Kinked(benchmark::State& state) { Integrate(state, Kinked, 0.0f, 1.0f); }
void BM_SqrtSingularity(benchmark::State& state) { Integrate(state, SqrtSingularity, 0.0f, 1.0f); }

// A Gaussian peak sampled at 2000 times over [0, 20).
void BM_Profile2000(benchmark::State& state) {
  zel::app::ResetTable();
  zel::app::Table& table = zel::app::ProfileTable();
  for (int i = 0; i < zel::app::kMaxPairs; ++i) {
    const float t = static_cast<float>(i) * 0.01f;
    table.t[static_cast<std::size_t>(i)] = t;
    table.c[static_cast<std::size_t>(i)] = std::exp(-(t - 7.0f) * (t - 7.0f));
  }
  table.n = zel::app::kMaxPairs;
  zel::app::NoteTableChanged();
  Integrate(state, Profile, table.t[0], table.t[zel::app::kMaxPairs - 1]);
}

// The whole-run benchmark's noisy profile: the peak exp(-(t-5)^2/2) over
// [0, 10] with noise of 2 % of its height, as printed to its file (four and
// six decimals) and read back. It runs all 500 subintervals.
void BM_Profile2000Noisy(benchmark::State& state) {
  zel::app::ResetTable();
  zel::app::Table& table = zel::app::ProfileTable();
  std::mt19937 random(zel::app::kMaxPairs);
  std::normal_distribution<double> noise(0.0, 0.02);
  for (int i = 0; i < zel::app::kMaxPairs; ++i) {
    const double t = 10.0 * i / (zel::app::kMaxPairs - 1);
    const double c = std::exp(-(t - 5.0) * (t - 5.0) / 2.0) + noise(random);
    char text[64];
    std::snprintf(text, sizeof text, "%.4f %.6f", t, c);
    char* rest = nullptr;
    table.t[static_cast<std::size_t>(i)] = std::strtof(text, &rest);
    table.c[static_cast<std::size_t>(i)] = std::strtof(rest, nullptr);
  }
  table.n = zel::app::kMaxPairs;
  zel::app::NoteTableChanged();
  IntegrateCore(state, Profile, table.t[0], table.t[zel::app::kMaxPairs - 1]);
}

BENCHMARK(BM_Smooth);
BENCHMARK(BM_Kinked);
BENCHMARK(BM_SqrtSingularity);
BENCHMARK(BM_Profile2000);
BENCHMARK(BM_Profile2000Noisy);

}  // namespace
