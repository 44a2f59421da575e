/* The yardstick for the batch benchmark: one process that reads every file
 * of a list with stdio's fscanf and sums its trapezoids, the least any batch
 * can do with the same files. Names come on standard input, one a line; it
 * prints the number of files read and the sum of their areas. */
#include <stdio.h>
#include <string.h>

#include "trapezoid_file.h"

int main(void) {
  char name[4096];
  long files = 0;
  double total = 0;
  while (fgets(name, sizeof name, stdin) != NULL) {
    name[strcspn(name, "\r\n")] = '\0';
    FILE *in = fopen(name, "r");
    if (in == NULL) continue;
    total += TrapezoidSum(in);
    fclose(in);
    ++files;
  }
  printf("%ld files, areas sum to %.7g\n", files, total);
  return 0;
}
