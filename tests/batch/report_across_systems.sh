#!/bin/sh
# The same batch report from two builds of the program (the Linux build and
# the Windows build run under Wine): byte for byte the same page once the
# record's time and working folder are masked. The profiles span many
# magnitudes, so that ticks, labels, logarithmic positions and summary
# figures all come from arithmetic that must round alike on both systems.
# Usage: report_across_systems.sh LINUX_PROGRAM WINDOWS_RUNNER WINDOWS_PROGRAM
set -eu
linux=$1 runner=$2 windows=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN {
  srand(19)
  for (f = 1; f <= 24; f++) {
    name = sprintf("p%02d.dat", f)
    scale = 10 ^ (int(rand() * 24) - 12); shift = (f % 3) * 10 ^ (int(rand() * 8) - 2)
    n = 3 + int(rand() * (f % 4 == 0 ? 2500 : 40))
    for (i = 0; i < n; i++) {
      t = shift + i * scale * (0.5 + rand())
      c = exp(-((i - n / 3) ^ 2) / (n + 1)) * 10 ^ (int(rand() * 3)) * scale - (f % 5 == 0 ? 0.3 * scale : 0)
      printf "%.7g %.7g\n", t, c > name
    }
    close(name)
  }
}'
printf '3 1\n1 4\n1 2\n5 0\n' > unsorted.dat
files=$(ls ./*.dat | sed 's|^\./||')
mask() { sed -e 's|<time>[^<]*</time>|<time>TIME</time>|' -e 's|<code class="cwd">[^<]*</code>|<code class="cwd">FOLDER</code>|' "$1"; }
# shellcheck disable=SC2086
"$linux" --batch --report report.html --time-unit h --conc-unit 'ng/mL' $files missing.dat > linux.csv || [ $? -eq 1 ]
mask report.html > linux.masked
# shellcheck disable=SC2086
"$runner" "$windows" --batch --report report.html --time-unit h --conc-unit 'ng/mL' $files missing.dat > windows.csv || [ $? -eq 1 ]
mask report.html > windows.masked
if ! cmp -s linux.masked windows.masked; then
  echo "the reports differ between the systems:"
  diff linux.masked windows.masked | cut -c1-300 | head -n 20
  exit 1
fi
echo "report: the same $(wc -c < report.html) bytes from both systems"
