#!/bin/sh
# Renders a batch report in headless Chromium and reads the DOM it built:
# the record block (program version, one SHA-256 per file read), both views
# of each plot, the unit labels, and hostile file names and unit texts shown
# as text, not as markup.
# Usage: report_in_browser.sh PROGRAM VERSION
set -eu
program=$1 version=$2
browser=$(command -v chromium || true)
[ -n "$browser" ] || { echo "chromium is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
hostile='<img src=x onerror=alert(1)>.dat'
printf '2 0\n4 1\n6 1\n' > p.dat
printf '0 0\n1 2\n3 0\n' > "$hostile"
printf '0 1\n3 2\n2 0\n' > u.dat
"$program" --batch --report report.html --time-unit 'min<script>' --conc-unit '<b>mg</b>/L' \
  p.dat "$hostile" missing.dat u.dat > rows.csv || [ $? -eq 1 ]
"$browser" --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" \
  --dump-dom "file://$work/report.html" > dom.html 2> browser.log
fail() { echo "report check failed: $1"; exit 1; }
[ "$(grep -o '<svg class="lin"' dom.html | wc -l)" -eq 3 ] || fail "a linear view per file with pairs"
[ "$(grep -o '<svg class="log"' dom.html | wc -l)" -eq 3 ] || fail "a semi-logarithmic view per file with pairs"
[ "$(grep -o '<input type="radio"' dom.html | wc -l)" -eq 6 ] || fail "a switch between the views per plot"
[ "$(grep -o '<svg class="none"' dom.html | wc -l)" -eq 1 ] || fail "the file without pairs says so"
grep -q "<td>zelvantor $version</td>" dom.html || fail "the program and its version in the record"
grep -q '<time>[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z</time>' dom.html || fail "the time"
[ "$(grep -o '<td class="h">[0-9a-f]\{64\}</td>' dom.html | wc -l)" -eq 3 ] || fail "one SHA-256 per file read"
grep -q "<td class=\"h\">$(sha256sum u.dat | cut -c1-64)</td>" dom.html || fail "the SHA-256 of the bytes read"
grep -q 'time t (min&lt;script&gt;)' dom.html || fail "the time unit on the axis, as text"
grep -q 'concentration c (&lt;b&gt;mg&lt;/b&gt;/L)' dom.html || fail "the concentration unit on the axis, as text"
grep -q 'last time (min&lt;script&gt;)</th>' dom.html || fail "the time unit in the table header"
! grep -q '<script\|<b>' dom.html || fail "a unit text became an element"
grep -q '&lt;img src=x onerror=alert(1)&gt;\.dat' dom.html || fail "the hostile name shown as text"
! grep -q '<img' dom.html || fail "the hostile name became an element"
grep -q '1 time out of order' dom.html || fail "times out of order flagged"
grep -q '<li><code>times-not-ascending</code> a time is below the one before it in the file</li>' dom.html ||
  fail "the row's flags in words"
grep -q '<tr><td>rows with an exact area</td><td>auc_trapezoid</td><td class="n">3</td>' dom.html ||
  fail "the summary of the exact areas"
grep -q 'run-time error F6416' dom.html || fail "the error row's message"

# Laid out by the browser, with both views shown: a long concentration unit
# (given alone) keeps the rotated axis title along the plot, clear of the
# legend and the tick labels, and every legend line inside the picture;
# the concentration headers carry that unit, the time headers none.
printf '0 2\n1 5\n2 -1\n3 4\n4 0.001\n' > dips.dat
"$program" --batch --report long.html --conc-unit 'micrograms per millilitre of plasma' p.dat dips.dat > /dev/null
sed 's|</body>|<style>.plot svg.log{display:block !important}</style><script>\
const bad = [];\
const overlap = (a, b) => a.left < b.right \&\& b.left < a.right \&\& a.top < b.bottom \&\& b.top < a.bottom;\
for (const svg of document.querySelectorAll("svg.lin, svg.log")) {\
  const box = svg.getBoundingClientRect(), frame = svg.querySelector("rect.frame").getBoundingClientRect();\
  const title = svg.querySelector("text.at[transform]").getBoundingClientRect();\
  if (title.top < frame.top - 1 \|\| title.bottom > frame.bottom + 1 \|\| title.left < box.left) bad.push("the axis title runs past the plot");\
  for (const t of svg.querySelectorAll("text.lg, text.yt")) {\
    const r = t.getBoundingClientRect();\
    if (overlap(r, title)) bad.push("the axis title runs into " + t.getAttribute("class"));\
    if (r.right > box.right + 1) bad.push("a legend line runs out of the picture");\
  }\
}\
document.body.setAttribute("data-layout", bad.length ? bad.join(", ") : "fits");\
</script></body>|' long.html > measured.html
"$browser" --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" \
  --dump-dom "file://$work/measured.html" > measured_dom.html 2>> browser.log
grep -q 'data-layout="fits"' measured_dom.html ||
  fail "layout: $(grep -o 'data-layout="[^"]*"' measured_dom.html || echo 'not measured')"
grep -q '<th>cmax (micrograms per millilitre of plasma) at tmax</th>' measured_dom.html ||
  fail "the concentration unit alone in the concentration headers"
grep -q '<th>last time</th>' measured_dom.html || fail "no time unit in the time headers when none is given"
echo "report rendered: record, both views, units, names and units escaped, a long unit laid out"
