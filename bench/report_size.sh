#!/usr/bin/env bash
# The batch report at size: FILES generated profiles of PAIRS pairs each on
# ascending times, different for every file: every other one a smooth peak
# (the integration ends ok, so its plot is shaded, as most in a real batch),
# the rest a noisy peak (most of these fail, and are not shaded); one batch
# with a report; prints the page's size and how long headless Chromium takes to
# load it and lay it out (--dump-dom) and to load, lay out and paint the
# first screen (--screenshot), best of three each. Needs GNU time
# (/usr/bin/time) for the processor seconds.
#
# Usage: bench/report_size.sh [PROGRAM]   (default: build/test/app/zelvantor)
#        ZEL_BENCH_FILES (2000) and ZEL_BENCH_PAIRS (2000) set the size.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/test/app/zelvantor}")
files=${ZEL_BENCH_FILES:-2000} pairs=${ZEL_BENCH_PAIRS:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk -v files="$files" -v pairs="$pairs" 'BEGIN {
  srand(19)
  for (f = 1; f <= files; f++) {
    name = sprintf("p%04d.dat", f)
    t = rand()
    smooth = f % 2 == 1
    centre = smooth ? 7 + 6 * rand() : 10
    width = smooth ? 4 + 8 * rand() : 8
    for (i = 1; i <= pairs; i++) {
      t += (0.5 + rand()) * 20 / pairs
      printf "%.6f %.6f\n", t, exp(-((t - centre) ^ 2) / width) + (smooth ? 0 : 0.01 * rand()) > name
    }
    close(name)
  }
}'
start=$(date +%s.%N)
"$program" --batch --report report.html --time-unit min --conc-unit mg/L p*.dat > rows.csv || [ $? -eq 1 ]
end=$(date +%s.%N)
echo "batch of $files files x $pairs pairs: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s;" \
  "page $(wc -c < report.html) bytes; rows: $(cut -d, -f7 rows.csv | sort | uniq -c | tr -s ' \n' ' ')"
# Best of three runs of headless Chromium with "$@": wall-clock seconds and
# the processor seconds (user + system, all of its processes), which do not
# grow when other work shares the machine.
browse() {
  local best= best_cpu=
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %U %S' -o "$work/time" chromium --headless --no-sandbox --disable-gpu --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$work/profile" \
      "$@" "file://$work/report.html" > /dev/null 2>&1
    read -r wall user system < <(tail -n 1 "$work/time")
    best=$(awk -v t="$wall" -v best="$best" 'BEGIN { print (best == "" || t < best) ? t : best }')
    best_cpu=$(awk -v u="$user" -v s="$system" -v best="$best_cpu" 'BEGIN { t = u + s; print (best == "" || t < best) ? t : best }')
  done
  printf '%.1f s (processor %.1f s)' "$best" "$best_cpu"
}
echo "chromium: load and lay out (--dump-dom) $(browse --dump-dom);" \
  "load, lay out, paint the first screen (--screenshot) $(browse --window-size=1100,1400 --screenshot="$work/shot.png");" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
