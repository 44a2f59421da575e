// The list of subintervals in decreasing order of their error estimates,
// refiled after each bisection.
#include <algorithm>

#include "integration/internal.h"
#include "integration/integration.h"

namespace zel::integration {
namespace {

// Where the larger half goes among positions [from, to) of the list: the
// first position whose error is at most its own (in front of equal errors),
// or `to` when there is none.
std::int32_t PlaceOfLarger(OneBased<const float> suberr, OneBased<const std::int32_t> errord, std::int32_t from,
                           std::int32_t to, float larger, Filing filing) {
  const auto goes_here = [&](std::int32_t p) { return larger >= suberr(errord(p)); };
  if (filing == Filing::kScan) {
    while (from < to && !goes_here(from)) ++from;
    return from;
  }
  while (from < to) {
    const std::int32_t middle = from + (to - from) / 2;
    if (goes_here(middle)) to = middle;
    else from = middle + 1;
  }
  return from;
}

// Where the new half goes among positions [from, to): just below the last
// position whose error is strictly larger (in front of equal errors), or
// `from` when there is none. The scan looks upwards from the bottom.
std::int32_t PlaceOfSmaller(OneBased<const float> suberr, OneBased<const std::int32_t> errord, std::int32_t from,
                            std::int32_t to, float smaller, Filing filing) {
  const auto stays_above = [&](std::int32_t p) { return smaller < suberr(errord(p)); };
  if (filing == Filing::kScan) {
    for (std::int32_t p = to - 1; p >= from; --p) {
      if (stays_above(p)) return p + 1;
    }
    return from;
  }
  while (from < to) {
    const std::int32_t middle = from + (to - from) / 2;
    if (stays_above(middle)) from = middle + 1;
    else to = middle;
  }
  return from;
}

}  // namespace

std::int32_t MaintainedLength(std::int32_t maxsub, std::int32_t nparts) {
  // Once more than half of the limit is used, every further bisection can
  // only be followed by fewer bisections: only that many leading positions
  // can still be asked for, so only they are kept in order.
  return nparts > maxsub / 2 + 2 ? maxsub + 3 - nparts : nparts;
}

void QORDER(std::int32_t maxsub, std::int32_t nparts, std::int32_t& maxidx, float& errbig,
            std::span<const float> suberr_elements, std::span<std::int32_t> errord_elements, std::int32_t& ordpos,
            Filing filing) {
  const OneBased<const float> suberr(suberr_elements);
  const OneBased<std::int32_t> errord(errord_elements);
  const OneBased<const std::int32_t> order(errord_elements);
  // Moves positions [from, to) of the list by `by` (one up or one down).
  const auto move = [&](std::int32_t from, std::int32_t to, std::int32_t by) {
    if (from >= to) return;
    const auto first = errord_elements.begin() + (from - 1), last = errord_elements.begin() + (to - 1);
    if (by < 0) std::copy(first, last, first + by);
    else std::copy_backward(first, last, last + by);
  };

  if (nparts <= 2) {
    // The core keeps the larger half at index 1.
    errord(1) = 1;
    errord(2) = 2;
  } else {
    const float larger = suberr(maxidx);
    const std::int32_t bisected = maxidx;

    // In the extrapolation phase the bisected subinterval came from a
    // position below the head: let it climb over entries with smaller
    // errors (an equal one stays in front).
    if (ordpos != 1) {
      const std::int32_t steps = ordpos - 1;
      for (std::int32_t step = 0; step < steps; ++step) {
        const std::int32_t above = errord(ordpos - 1);
        if (suberr(above) >= larger) break;
        errord(ordpos) = above;
        --ordpos;
      }
    }

    const std::int32_t j_last = MaintainedLength(maxsub, nparts);
    const float smaller = suberr(nparts);

    // File the larger half downwards from ordpos + 1; the entries it passes
    // move up by one.
    const std::int32_t i = PlaceOfLarger(suberr, order, ordpos + 1, j_last, larger, filing);
    move(ordpos + 1, i, -1);
    if (i > j_last - 1) {
      // No place within the maintained part: both halves go last.
      errord(j_last - 1) = bisected;
      errord(j_last) = nparts;
    } else {
      errord(i - 1) = bisected;
      // File the new subinterval below it; the entries it passes move down
      // by one, the last maintained one beyond the maintained part.
      const std::int32_t k = PlaceOfSmaller(suberr, order, i, j_last, smaller, filing);
      move(k, j_last, 1);
      errord(k) = nparts;
    }
  }

  maxidx = errord(ordpos);
  errbig = suberr(maxidx);
}

}  // namespace zel::integration
