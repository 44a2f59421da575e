/* The yardsticks' whole work on one profile file: read the pairs with stdio's
 * fscanf and sum their trapezoids, in file order. Shared by the whole-run
 * yardstick (one file a process) and the batch yardstick (every file in one
 * process), so both measure the same reading and summing. */
#ifndef ZEL_BENCH_TRAPEZOID_FILE_H
#define ZEL_BENCH_TRAPEZOID_FILE_H

#include <stdio.h>

static double TrapezoidSum(FILE *in) {
  double t0 = 0, c0 = 0, t, c, area = 0;
  int first = 1;
  while (fscanf(in, "%lf %lf", &t, &c) == 2) {
    if (!first) area += (t - t0) * (c + c0) / 2;
    t0 = t;
    c0 = c;
    first = 0;
  }
  return area;
}

#endif
