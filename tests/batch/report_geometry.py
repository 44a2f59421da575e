#!/usr/bin/env python3
"""The report's geometry, read back from the page the program writes.

Writes a set of profiles, runs a batch with a report, parses the page with a
strict XML parser (so every element must be closed) and checks, per plot:
every drawn vertex and mark maps back to its pair, as the file's text reads
in double precision, within half a pixel through the axis ticks (also for
rows without legacy numbers: too many pairs, a value beyond single
precision); the shaded polygon's area equals the trapezoid area of the
pairs in time order within what rounding the drawing to tenths of a pixel
allows; the rings and boxes sit on the pairs whose time is below the one
before it in the file and whose time repeats, as the row's flags say; the
ticks lie inside the axis, are evenly spaced at 1, 2 or 5 times a power of
ten, and their labels read back to their positions. The record block gives
each file's size and SHA-256 as read, standard input and a named pipe too.

Usage: report_geometry.py PROGRAM
"""
import csv
import hashlib
import io
from collections import Counter
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ET
from decimal import Decimal
from fractions import Fraction

SVG = "{http://www.w3.org/2000/svg}"
failures = []


def fail(where, what):
    failures.append(f"{where}: {what}")


def profiles():
    rng = random.Random(23)
    sets = {}
    t = [0.5 + i * 0.7 for i in range(40)]
    sets["peak.dat"] = [(x, 10 * math.exp(-((x - 12) ** 2) / 20)) for x in t]
    sets["below.dat"] = [(i * 0.25, math.sin(i / 3) * 4 - 1) for i in range(30)]
    sets["unsorted.dat"] = [(3, 1), (1, 4), (2, 2), (2, 5), (5, 0.5), (4, 3), (0, 0)]
    sets["huge.dat"] = [(i * 37500.0, 2.5e7 * (1 + math.cos(i / 4))) for i in range(60)]
    sets["long.dat"] = [(i * 0.01, rng.random() + (40 if i % 97 == 0 else 0)) for i in range(2000)]
    sets["spiky.dat"] = [(i * 0.05, 100 * math.exp(-((i * 0.05 - 20) ** 2) / 30) + rng.random() + (80 if i % 97 == 0 else 0))
                         for i in range(2000)]
    sets["tiny.dat"] = [(i * 1e-4, 3e-6 * rng.random()) for i in range(25)]
    sets["single.dat"] = [(2, 3)]
    sets["flat.dat"] = [(0, 2), (1, 2), (4, 2)]
    sets["overflow.dat"] = [(0, 3e38), (1e38, 3e38), (3e38, 3e38)]  # read, then a trap: no area to shade
    sets["random.dat"] = [(rng.uniform(-5, 50), rng.uniform(0, 9)) for _ in range(150)]
    # Times apart in double precision, equal in single: no repeated time.
    sets["near.dat"] = [(0, 0), (1.00000001, 2), (1.00000002, 3), (2, 0)]
    # No legacy numbers, yet the exact reading is plotted.
    sets["many.dat"] = [(i * 0.01, math.exp(-((i - 5000) / 1500) ** 2) + (0.5 if i % 331 == 0 else 0))
                        for i in range(10000)]
    sets["beyond_single.dat"] = [(0, 0), (1, 1e39), (2, 4e38), (3, 0)]
    # A value beyond what a plot shows is left out; the summary of areas
    # near the largest double and an axis of steps below 1e-308 are written
    # (the batch computes with the traps on).
    sets["largest.dat"] = [(0, 0), (1, 1.7e308), (2, 3), (3, 1)]
    sets["largest_too.dat"] = [(0, 0), (1, 1.6e308), (2, 0)]
    sets["tiny_span.dat"] = [(1e-300, 1), (1.0000000001e-300, 2), (1.0000000002e-300, 0.5)]
    return sets


def plotted(value):
    """The values a plot shows: zero, or between 1e-300 and 1e300 in size."""
    return value == 0 or 1e-300 < abs(value) < 1e300


def number(text):
    return float(Decimal(text))


def path_points(d):
    """Absolute vertices of a path made of M, V, H and (implicit) l commands."""
    tokens = re.findall(r"[MVHLl]|-?\d+(?:\.\d+)?", d)
    points, x, y, command, i = [], 0.0, 0.0, None, 0
    while i < len(tokens):
        if tokens[i] in "MVHLl":
            command = tokens[i]
            i += 1
        if command in ("M", "L"):
            x, y = float(tokens[i]), float(tokens[i + 1])
            i += 2
        elif command == "l":
            x, y = round(x + float(tokens[i]), 1), round(y + float(tokens[i + 1]), 1)
            i += 2
        elif command == "V":
            y = float(tokens[i])
            i += 1
        elif command == "H":
            x = float(tokens[i])
            i += 1
        points.append((x, y))
    return points


def axis_map(where, ticks, low, high, log):
    """Fits pixel = a + b * value through the ticks; checks the ticks."""
    if len(ticks) < 2:
        fail(where, f"{len(ticks)} ticks")
        return None
    values = [Decimal(label) for label, _ in ticks]
    pixels = [p for _, p in ticks]
    for p in pixels:
        if not (min(low, high) - 0.05 <= p <= max(low, high) + 0.05):
            fail(where, f"tick at {p} outside the axis {low}..{high}")
    if log:
        exponents = [v.adjusted() for v in values]
        if any(v != Decimal(1).scaleb(e) for v, e in zip(values, exponents)):
            fail(where, f"log ticks not decades: {values}")
        keys = [float(e) for e in exponents]
    else:
        steps = {values[i + 1] - values[i] for i in range(len(values) - 1)}
        if len(steps) != 1:
            fail(where, f"ticks not evenly spaced: {values}")
        step = steps.pop()
        if step.normalize().as_tuple().digits not in ((1,), (2,), (5,)):
            fail(where, f"tick step {step} is not 1, 2 or 5 times a power of ten")
        keys = [float(v) for v in values]
    b = (pixels[-1] - pixels[0]) / (keys[-1] - keys[0])
    a = pixels[0] - b * keys[0]
    for key, p in zip(keys, pixels):
        if abs(a + b * key - p) > 0.15:
            fail(where, f"label {key} does not read back to its position {p}")
    return a, b


def check_flag_marks(where, svg, pairs, flags, to_pixel):
    """Rings on the pairs whose time is below the one before it in the file,
    boxes on the times repeated in time order: as the row's flags say."""
    in_order = sorted(pairs, key=lambda p: p[0])
    rings = [(float(c.get("cx")), float(c.get("cy"))) for c in svg.iter(f"{SVG}circle") if c.get("class") == "oo"]
    boxes = [(float(r.get("x")) + 6, float(r.get("y")) + 6) for r in svg.iter(f"{SVG}rect") if r.get("class") == "rp"]
    for flag, marks, chosen in (("times-not-ascending", rings, [p for i, p in enumerate(pairs) if i and p[0] < pairs[i - 1][0]]),
                                ("repeated-time", boxes, [p for i, p in enumerate(in_order) if i and p[0] == in_order[i - 1][0]])):
        wanted = [to_pixel(t, c) for t, c in chosen]
        if bool(marks) != (flag in flags) or len(marks) != min(len(wanted), 200) or not all(
                any(abs(mx - ex) <= 0.5 and abs(my - ey) <= 0.5 for ex, ey in wanted) for mx, my in marks):
            fail(where, f"{len(marks)} marks for {len(wanted)} pairs of {flag}, flags '{flags}'")


def check_view(where, svg, pairs, log, area=None, flags="", moved=None):
    frame = svg.find(f".//{SVG}rect[@class='frame']")
    left, top = float(frame.get("x")), float(frame.get("y"))
    right, bottom = left + float(frame.get("width")), top + float(frame.get("height"))
    # Everything fits: the legend's lines above the plotting area, the axis
    # title inside the picture.
    height = float(svg.get("viewBox").split()[3])
    legend = [float(t.get("y")) for t in svg.iter(f"{SVG}text") if t.get("class") == "lg"]
    if not legend or max(legend) + 4 > top:
        fail(where, f"legend lines at {legend} run into the plot at {top}")
    titles = [float(t.get("y")) for t in svg.iter(f"{SVG}text") if t.get("class") == "at" and t.get("y")]
    if not titles or max(titles) + 4 > height:
        fail(where, f"the time axis title at {titles} is outside the picture of height {height}")
    xt = [(t.text, float(t.get("x"))) for t in svg.iter(f"{SVG}text") if t.get("class") == "xt"]
    yt = [(t.text, float(t.get("y"))) for t in svg.iter(f"{SVG}text") if t.get("class") == "yt"]
    xm = axis_map(where + " x", xt, left, right, False)
    ym = axis_map(where + " y", yt, bottom, top, log)
    if not xm or not ym:
        return
    shown = sorted(((t, c) for t, c in pairs if not log or c > 0), key=lambda p: p[0])
    to_pixel = lambda t, c: (xm[0] + xm[1] * t, ym[0] + ym[1] * (math.log10(c) if log else c))
    if not log:
        check_flag_marks(where, svg, pairs, flags, to_pixel)
    # In the linear view, the first pair moved to t = 0 is drawn dashed
    # from (0, its c) to the pair the run integrated to next (the second in
    # file order; itself when it is alone).
    t0 = svg.find(f".//{SVG}path[@class='t0']") if not log else None
    if (t0 is not None) != (moved is not None and not log):
        fail(where, f"a dashed t = 0 line {t0 is not None} where the first pair moved {moved is not None}")
    elif t0 is not None:
        got = path_points(t0.get("d"))
        want = [to_pixel(0.0, moved[0][1]), to_pixel(*moved[1])]
        if any(abs(g - w) > 0.5 for a, b in zip(got, want) for g, w in zip(a, b)):
            fail(where, f"the dashed t = 0 line {got} is not {want}")
    expected = [to_pixel(t, c) for t, c in shown]
    path = svg.find(f".//{SVG}defs/{SVG}path")
    vertices = path_points(path.get("d")) if path is not None else []
    shaded = svg.find(f".//{SVG}use[@class='area']") is not None
    if area is not None and shaded != (area is not False):
        fail(where, f"shaded {shaded}, expected {area is not False}")
    # The line draws the curve only: with a shaded area it is the same path
    # clipped to the times strictly between the first and the last, so that
    # the edges down to c = 0 are not stroked, and at most a pixel and a half
    # of the curve is lost at either end.
    line = svg.find(f".//{SVG}use[@class='line']")
    clip = re.fullmatch(r"url\(#(.+)\)", line.get("clip-path", ""))
    rect = svg.find(f".//{SVG}clipPath[@id='{clip.group(1)}']/{SVG}rect") if clip else None
    if shaded != (rect is not None):
        fail(where, f"shaded {shaded}, the line clipped {rect is not None}")
    elif rect is not None and vertices[-1][0] - vertices[0][0] > 4:
        x0, x1 = float(rect.get("x")), float(rect.get("x")) + float(rect.get("width"))
        if not (vertices[0][0] + 0.8 <= x0 <= vertices[0][0] + 1.5 and vertices[-1][0] - 1.5 <= x1 <= vertices[-1][0] - 0.8):
            fail(where, f"the line is clipped to {x0}..{x1}, the curve runs {vertices[0][0]}..{vertices[-1][0]}")
    # The log view breaks the line where pairs at or below zero are left out:
    # one piece per run of positive pairs in time order.
    in_time_order = sorted(pairs, key=lambda p: p[0])
    runs = sum(1 for i, (_, c) in enumerate(in_time_order) if c > 0 and (i == 0 or in_time_order[i - 1][1] <= 0))
    if log and path.get("d").count("M") != runs:
        fail(where, f"the line has {path.get('d').count('M')} pieces for {runs} runs of positive pairs")
    # A long unit wraps the axis title onto at most three lines of at most
    # 30 characters, whole ones (the parser has read them), cut with an ellipsis.
    title = ["".join(line.itertext()) for line in next(t for t in svg.iter(f"{SVG}text") if t.get("transform"))]
    if len(title) != 3 or any(len(line) > 30 for line in title) or not title[2].endswith("\u2026"):
        fail(where, f"the axis title's lines {title}")
    base = ym[0]
    if shaded:
        for vertex in (vertices[0], vertices[-1]):
            if abs(vertex[1] - base) > 0.06:
                fail(where, f"shaded polygon does not close on c = 0 at {vertex}")
        curve = vertices[1:-1]
    else:
        curve = vertices
    # The pairs in time order, vertex by vertex; a long profile is thinned
    # out, and then each vertex is one of its pairs, in time order.
    if len(curve) == len(expected):
        for (vx, vy), (ex, ey) in zip(curve, expected):
            if abs(vx - ex) > 0.5 or abs(vy - ey) > 0.5:
                fail(where, f"vertex ({vx}, {vy}) is not its pair at ({ex:.2f}, {ey:.2f})")
    else:
        crowded = max(Counter(int((ex - left) // 4) for ex, _ in expected).values())
        if crowded <= 2 or len(curve) > len(expected):
            fail(where, f"{len(curve)} vertices for {len(expected)} pairs")
        at = 0
        for vx, vy in curve:
            while at < len(expected) and not (abs(vx - expected[at][0]) <= 0.5 and abs(vy - expected[at][1]) <= 0.5):
                at += 1
            if at == len(expected):
                fail(where, f"vertex ({vx}, {vy}) is none of the pairs in time order")
                break
        area = None
    marks = [(float(c.get("cx")), float(c.get("cy"))) for c in svg.iter(f"{SVG}circle") if c.get("class") == "pt"]
    if marks and len(marks) != len(expected):
        fail(where, f"{len(marks)} marks for {len(expected)} pairs")
    for (mx, my), (ex, ey) in zip(marks, expected):
        if abs(mx - ex) > 0.5 or abs(my - ey) > 0.5:
            fail(where, f"mark ({mx}, {my}) is not its pair at ({ex:.2f}, {ey:.2f})")
    if shaded and area is not None:
        polygon = [vertices[0]] + curve + [vertices[-1]]
        twice = sum(polygon[i][0] * polygon[i + 1][1] - polygon[i + 1][0] * polygon[i][1] for i in range(len(polygon) - 1))
        twice += polygon[-1][0] * polygon[0][1] - polygon[0][0] * polygon[-1][1]
        # Pixel y grows downwards: the area above c = 0 is the negative of the
        # shoelace sum; per data unit squared, divide by both scales.
        drawn = twice / 2 / (xm[1] * -ym[1])
        perimeter = sum(math.dist(polygon[i], polygon[i - 1]) for i in range(len(polygon)))
        allowance = (0.1 * perimeter + 0.1) / abs(xm[1] * ym[1]) + 1e-6 * abs(area)
        if abs(drawn - area) > allowance:
            fail(where, f"shaded area {drawn} differs from the row's area {area} by more than {allowance}")


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        data = profiles()
        for name, pairs in data.items():
            text = "".join(f"{t!r} {c!r}\n" for t, c in pairs)
            with open(name, "w") as f:
                f.write(text)
        # Standard input and a named pipe are read as any file: their bytes
        # are in the record too.
        streamed = {"-": b"0 0\n1 4\n2 0\n", "pipe.fifo": b"0 1\n2 3\r\n5 0\n"}
        os.mkfifo("pipe.fifo")

        def feed():
            with open("pipe.fifo", "wb") as pipe:
                pipe.write(streamed["pipe.fifo"])

        threading.Thread(target=feed, daemon=True).start()
        names = list(data) + ["missing.dat", "-", "pipe.fifo"]
        unit = "nanograms ng/mL per millilitre of plasma " + "\u00b5" * 40  # ng/mL just does not fit the first line
        run = subprocess.run([program, "--batch", "--report", "report.html", "--time-unit", "h", "--conc-unit",
                              unit, *names], input=streamed["-"], capture_output=True)
        if run.returncode not in (0, 1):
            print(run.stderr.decode())
            sys.exit("the batch failed")
        rows = {row[0]: row for row in list(csv.reader(io.StringIO(run.stdout.decode())))[1:]}
        try:
            page = ET.parse("report.html").getroot()
        except ET.ParseError as error:
            sys.exit(f"report check failed: the page is not well-formed: {error}")
        # Nothing stray between the page's parts.
        stray = [page.text] + [part.tail for part in page]
        for part in (e for e in page.iter() if e.tag in ("table", "thead", "tbody", "tr")):
            stray += [part.text] + [cell.tail for cell in part]
        if any(text and text.strip() for text in stray):
            fail("the page", f"text outside head and body, or between table cells: {stray}")
        # The record shows the command as given, options first.
        command = "".join(next(c for c in page.iter("code") if c.get("class") == "cmd").itertext())
        if not command.startswith("zelvantor --batch --report report.html --time-unit h --conc-unit "):
            fail("the record", f"command {command!r}")
        digests = {}
        for row in page.iter("tr"):
            cells = [c for c in row if c.tag == "td"]
            if len(cells) == 4 and cells[3].get("class") == "h":
                digests["".join(cells[1].itertext())] = (cells[2].text, cells[3].text)
        for name in data:
            with open(name, "rb") as f:
                content = f.read()
            if digests.get(name) != (str(len(content)), hashlib.sha256(content).hexdigest()):
                fail(name, f"record {digests.get(name)} is not the file's size and SHA-256")
        if digests.get("missing.dat") != (None, "not read"):
            fail("missing.dat", f"record {digests.get('missing.dat')}")
        for name, content in streamed.items():
            if digests.get(name) != (str(len(content)), hashlib.sha256(content).hexdigest()):
                fail(name, f"record {digests.get(name)} is not the size and SHA-256 of the bytes sent")
        statuses = set()
        for row in page.find(".//table[@class='rows']/tbody"):
            cells = ["".join(c.itertext()) for c in row]
            statuses.add(cells[8])
            # The page's figures are the table's: pairs, area under, last time,
            # area above, exact area.
            csv_row = rows.get(cells[1])
            if csv_row and [cells[2], cells[3], cells[4], cells[6], cells[7]] != [csv_row[k] for k in (1, 2, 3, 5, 9)]:
                fail(cells[1], f"figures {cells[2:8]} are not the table's {csv_row[1:10]}")
            # A run that never got to its area says nothing about t = 0.
            if (cells[3] == "") != (cells[5] == ""):
                fail(cells[1], f"t=0 added '{cells[5]}' beside area under '{cells[3]}'")
        if not {"ok", "failed", "error", "too-many-points"} <= statuses:
            fail("the rows", f"statuses {statuses} do not cover ok, failed, error and too-many-points")
        for i, name in enumerate(names, 1):
            section = page.find(f".//section[@id='f{i}']")
            # The section's exact figures are the table's too.
            figures = {}
            for tr in section.iter("tr"):
                cells = list(tr)
                for th, td in zip(cells[::2], cells[1::2]):
                    figures[re.sub(r" \([^)]*\)", "", "".join(th.itertext()))] = "".join(td.itertext())
            if name in rows and rows[name][9]:
                r = rows[name]
                want = {"exact area": r[9], "cmax at tmax": f"{r[10]} at {r[11]}",
                        "clast at tlast": f"{r[12]} at {r[13]}" if r[12] else ""}
                got = {k: figures.get(k) for k in want}
                if got != want:
                    fail(name, f"section figures {got} are not the table's {want}")
            # The plot draws the pairs as the file's text reads in double.
            all_pairs = data.get(name)
            if not all_pairs:
                continue
            pairs = [(t, c) for t, c in all_pairs if plotted(t) and plotted(c)]
            left_out = len(all_pairs) - len(pairs)
            said = "".join(section.itertext())
            # The legend says why there is no area exactly when the row has none for that reason.
            for status, words in (("too-many-points", "no area: over 2000 pairs"),
                                  ("failed", "no area: the integration failed")):
                if (rows[name][6] == status) != (words in said):
                    fail(name, f"a {rows[name][6]} row and the legend's '{words}'")
            if left_out and f"{left_out} pair{'s' if left_out > 1 else ''} of 1e300 or more" not in said:
                fail(name, f"{left_out} pairs left out of the plot without a word")
            in_order = sorted(pairs, key=lambda p: p[0])
            # The row's exact area, which the shaded polygon must match.
            trapezoid = float(rows[name][9])
            if left_out:
                continue
            # A single time, or a span beyond what the check's floats can
            # scale: the views are checked, the area is not.
            measured = in_order[-1][0] - in_order[0][0] >= 1e-290
            exact = float(sum((Fraction(b[0]) - Fraction(a[0])) * (Fraction(a[1]) + Fraction(b[1])) / 2
                              for a, b in zip(in_order, in_order[1:])))
            if measured and abs(trapezoid - exact) > 1e-6 * abs(exact) + 1e-300:
                fail(name, f"auc_trapezoid {trapezoid} is not the area of the pairs {exact}")
            has_area = rows[name][2] != "" and rows[name][6] != "failed"
            lin = section.find(f".//{SVG}svg[@class='lin']")
            log = section.find(f".//{SVG}svg[@class='log']")
            if lin is None or log is None:
                fail(name, "a view is missing")
                continue
            moved = None
            if rows[name][4] == "yes":
                moved = (all_pairs[0], all_pairs[1] if len(all_pairs) > 1 else all_pairs[0])
            area = (trapezoid if has_area else False) if measured else None
            check_view(name + " linear", lin, pairs, False, area, rows[name][14], moved)
            if any(c > 0 for _, c in pairs):
                check_view(name + " log", log, pairs, True)
            if has_area and len(in_order) > 1:
                legacy = float(rows[name][2])
                scale = sum(abs(float((b[0] - a[0]) * (a[1] + b[1]) / 2)) for a, b in zip(in_order, in_order[1:]))
                if in_order == pairs and abs(legacy - trapezoid) > 2e-4 * scale + 1e-6 * abs(trapezoid):
                    fail(name, f"area_under {legacy} is not the trapezoid area {trapezoid}")
    if failures:
        print("report check failed:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print(f"report geometry: {len(data)} profiles, both views, record digests")


main()
