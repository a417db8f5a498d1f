#!/usr/bin/python3
"""zelk's benchmark: wall time against a FreeType-based extractor and a floor,
or instruction counts.

usage: bench/bench.py [time|instructions|text|scaling|paragraphs|overlaps|markup] [--zelk PATH] [--rounds N]

time          Builds the peers (bench/ft_extract.c against libfreetype-dev,
              bench/floor.c, bench/argv_shell.c), checks that zelk and the
              extractor print the same bytes on every workload, then runs
              the workloads with hyperfine: in each round every workload
              once, with zelk, the extractor, the floor and `true` side by
              side (2 runs each, 3 warm-ups in the first round), and W2
              through text mode (--text) beside the default mode. The machine
              is shared and noisy, so what counts is the ratio of zelk to
              the extractor within a round; the table gives the median of
              those ratios beside the goals.
text          Text mode against HarfBuzz's own hb-shape on the same font and
              text, side by side in each round (hyperfine, 5 runs each): T1,
              one character of the CJK collection NotoSansCJK-Regular.ttc
              (face 0), in time and in peak memory; T2, W2's 100,000 letters;
              and real text in lines, read with --text-file (hb-shape's
              --text-file): T3, the GNU GPL 3 (common-licenses/GPL-3) 30
              times over, 1 MB in 20,220 lines; T4, W2's letters in lines of
              some 80 characters with a Hebrew word each, 1 MB. T3 and T4 are
              also run ten times over (10 MB, one run each), where the goal is
              the peak memory: within twice hb-shape's, as at 1 MB.
scaling       W2's letters 1, 10 and 100 times over (100 kB to 10 MB), read
              with --text-file, in the default mode and in text mode, as one
              line and in lines of some 80 characters with a Hebrew word
              each (text mode), beside hb-shape on the same file: time and
              peak memory, and the time of each size over the first's.
overlaps      Text mode with overlapping contours merged (the default) against
              --keep-overlaps, side by side in each round: O1, the GPL 3
              three times over in Inter at wght=700; O2, French, Polish and
              Vietnamese lines in DejaVu Sans (119 kB); O3, 3,000 distinct
              CJK characters in Droid Sans Fallback, 50 a line. Goals: 1.10,
              1.10 and 1.5 (a merge is made once per glyph and kept).
markup        Rich text (--markup) against the same text without markup, side
              by side in each round: M1, the GPL 3 thirty times with a span
              (bold, red, italic, underlined in turn) every ten words; M2,
              with a span on one word in three or four; M3, M1 set in a box
              40 em wide. Goal: 1.3 each; peak memory beside.
instructions  User-space instructions of one zelk run per workload
              (valgrind --tool=callgrind), which do not move with the load
              of the machine, beside the most each may take.

W1 typical      DejaVu Sans, the 95 printable ASCII characters, char offset 0.05
W2 output-heavy DejaVu Sans, 100,000 letters, char offset 0.05
W3 big font     DroidSansFallbackFull, the bytes 1-255 as one string
W4 start-up     DejaVu Sans, "X"
W5 big start-up DroidSansFallbackFull (4 MB), "X"
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DROID = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"

LOREM = ("Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua")
LETTERS = "".join(c for c in LOREM if c.isalpha())

# name, font, string, char offset (None: none given)
WORKLOADS = [
    ("W1", DEJAVU, bytes(range(32, 127)), "0.05"),
    ("W2", DEJAVU, (LETTERS * (100000 // len(LETTERS) + 1))[:100000].encode(), "0.05"),
    ("W3", DROID, bytes(range(1, 256)), None),
    ("W4", DEJAVU, b"X", None),
    ("W5", DROID, b"X", None),
]

# zelk / extractor, median of the per-round ratios
RATIO_GOALS = {"W1": 0.60, "W2": 0.05, "W3": 0.70, "W4": 0.60, "W5": 0.60}
W2_FLOOR_GOAL = 3.0  # zelk's W2 at most three times the floor's
W5_W4_GOAL = 1.15    # zelk's own W5 / W4
TEXT_MODE_WORKLOAD = "W2"  # also run through text mode (--text) ...
TEXT_MODE_GOAL = 2.0       # ... at most twice the default mode's time

NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
# name, font, text; zelk --text / hb-shape in time (median of the rounds'
# ratios), and in peak memory where given.
GPL3 = "/usr/share/common-licenses/GPL-3"


def lines_of_80(times):
    """W2's letters in lines of some 80 characters, a Hebrew word in each."""
    w2 = WORKLOADS[1][2].decode()
    line = (LETTERS * 2)[:70] + " \u05e9\u05dc\u05d5\u05dd abc"
    return ("\n".join([line] * (len(w2) // len(line))) + "\n").encode() * times


def gpl3(times):
    with open(GPL3, "rb") as f:
        return f.read() * times


TEXT_WORKLOADS = [
    ("T1", NOTO_CJK, "\u4e2d".encode(), 1.0, 2.0),
    ("T2", DEJAVU, WORKLOADS[1][2], 1.0, None),
]
# name, font, text, time goal, memory goal; read with --text-file. The
# ten-times texts are run once per round's end, for their memory.
TEXT_FILE_WORKLOADS = [
    ("T3", DEJAVU, lambda: gpl3(30), 1.0, 2.0),
    ("T4", DEJAVU, lambda: lines_of_80(10), 1.0, 2.0),
]
TEN_TIMES = [
    ("T3 10 MB", DEJAVU, lambda: gpl3(300), None, 2.0),
    ("T4 10 MB", DEJAVU, lambda: lines_of_80(100), None, 2.0),
]

# The instruction counts zelk had before its reader was rebuilt: none may rise.
INSTRUCTION_GOALS = {"W1": 1868094, "W2": 946755974, "W3": 3540442, "W4": 168119, "W5": 168119}


def fail(message):
    sys.exit("bench: " + message)


def build_peers(work):
    cc = shutil.which("cc") or shutil.which("gcc") or fail("no C compiler")
    try:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "freetype2"], check=True,
                               capture_output=True, text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        fail("libfreetype-dev (pkg-config freetype2) is needed for the extractor")
    tools = {}
    for name, extra in (("ft_extract", flags), ("floor", []), ("argv_shell", ["-static"])):
        tools[name] = os.path.join(work, name)
        cflags = [f for f in extra if f.startswith("-I")]
        libs = [f for f in extra if not f.startswith("-I")]
        subprocess.run([cc, "-O2", *cflags, os.path.join(HERE, name + ".c"), "-o", tools[name], *libs],
                       check=True)
    return tools


def argv_of(program, font, text, offset):
    return [program, font, text] + ([offset] if offset is not None else [])


def check_outputs(zelk, tools, work):
    """zelk and the extractor print the same bytes; the floor gets a copy."""
    expected = {}
    for name, font, text, offset in WORKLOADS:
        ours = subprocess.run(argv_of(zelk, font, text, offset), capture_output=True)
        theirs = subprocess.run(argv_of(tools["ft_extract"], font, text, offset), capture_output=True)
        if ours.returncode != 0 or theirs.returncode != 0:
            fail("%s: zelk exited %d, the extractor %d" % (name, ours.returncode, theirs.returncode))
        if ours.stdout != theirs.stdout:
            fail("%s: zelk and the extractor print different bytes" % name)
        expected[name] = os.path.join(work, name + ".expected")
        with open(expected[name], "wb") as f:
            f.write(ours.stdout)
        print("%s: zelk and the extractor print the same %d bytes" % (name, len(ours.stdout)))
    return expected


def command(program, font, text_file, offset):
    parts = [program, font, "@" + text_file]
    return " ".join(parts + ([offset] if offset is not None else []))


def time_mode(zelk, rounds):
    if not shutil.which("hyperfine"):
        fail("hyperfine is needed (Debian's hyperfine package)")
    work = tempfile.mkdtemp(prefix="zelk-bench-")
    try:
        tools = build_peers(work)
        expected = check_outputs(zelk, tools, work)
        # A zelk from before text mode is measured without it.
        text_mode = subprocess.run([zelk, "--text", DEJAVU, "X"], capture_output=True).returncode == 0
        contenders = ["zelk", "FreeType", "floor", "true", "zelk --text"]
        times = {name: {c: [] for c in contenders} for name, *_ in WORKLOADS}
        for name, font, text, offset in WORKLOADS:
            with open(os.path.join(work, name + ".text"), "wb") as f:
                f.write(text)
        true_path = shutil.which("true")
        for r in range(rounds):
            for name, font, text, offset in WORKLOADS:
                text_file = os.path.join(work, name + ".text")
                commands = [command(zelk, font, text_file, offset),
                            command(tools["ft_extract"], font, text_file, offset),
                            " ".join([tools["floor"], font, expected[name]]),
                            true_path]
                if name == TEXT_MODE_WORKLOAD and text_mode:
                    commands.append(command(zelk + " --text", font, text_file, offset))
                out = os.path.join(work, "round.json")
                subprocess.run(["hyperfine", "--shell=" + tools["argv_shell"], "--runs", "2",
                                "--warmup", "3" if r == 0 else "0", "--style", "none",
                                "--export-json", out, *commands],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                with open(out) as f:
                    results = json.load(f)["results"]
                for contender, result in zip(contenders, results):
                    times[name][contender].append(statistics.mean(result["times"]))
            print("round %d of %d done" % (r + 1, rounds), file=sys.stderr)
        report(times, rounds, text_mode)
    finally:
        shutil.rmtree(work)


def report(times, rounds, text_mode):
    def ms(values):
        return "%.2f" % (statistics.median(values) * 1000)

    def ratio(a, b):
        return statistics.median(x / y for x, y in zip(a, b))

    print()
    print("| workload | zelk ms | FreeType-based ms | floor ms | `true` ms | zelk / FreeType | goal | met |")
    print("|---|---|---|---|---|---|---|---|")
    all_met = True
    for name, *_ in WORKLOADS:
        t = times[name]
        r = ratio(t["zelk"], t["FreeType"])
        met = r <= RATIO_GOALS[name]
        goal = "<= %.2f" % RATIO_GOALS[name]
        if name == "W2":
            to_floor = ratio(t["zelk"], t["floor"])
            met = met and to_floor <= W2_FLOOR_GOAL
            goal += ", zelk / floor %.2f <= %.0f" % (to_floor, W2_FLOOR_GOAL)
        if name == "W5":
            own = ratio(t["zelk"], times["W4"]["zelk"])
            met = met and own <= W5_W4_GOAL
            goal += ", zelk W5 / W4 %.2f <= %.2f" % (own, W5_W4_GOAL)
        all_met = all_met and met
        print("| %s | %s | %s | %s | %s | %.3f | %s | %s |" % (
            name, ms(t["zelk"]), ms(t["FreeType"]), ms(t["floor"]), ms(t["true"]), r, goal,
            "yes" if met else "NO"))
    if text_mode:
        t = times[TEXT_MODE_WORKLOAD]
        r = ratio(t["zelk --text"], t["zelk"])
        met = r <= TEXT_MODE_GOAL
        all_met = all_met and met
        print("| %s --text | %s | | | | zelk --text / zelk %.3f | <= %.1f | %s |" % (
            TEXT_MODE_WORKLOAD, ms(t["zelk --text"]), r, TEXT_MODE_GOAL, "yes" if met else "NO"))
    print()
    print("medians of %d rounds; ratios are medians of the per-round ratios" % rounds)
    sys.exit(0 if all_met else 1)


def peak_kb(argv):
    """The peak resident memory of one run, in kB, as GNU time reports it:
    a child of Python's would count the interpreter's pages it was forked
    with."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *argv], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1])


def text_mode(zelk, rounds):
    if not shutil.which("hyperfine") or not shutil.which("hb-shape") or not os.path.exists("/usr/bin/time"):
        fail("hyperfine, hb-shape (libharfbuzz-bin) and GNU time (time) are needed")
    for path in (NOTO_CJK, GPL3):
        if not os.path.exists(path):
            fail("missing %s (fonts-noto-cjk, base-files)" % path)
    hb_shape = shutil.which("hb-shape")
    work = tempfile.mkdtemp(prefix="zelk-bench-")
    try:
        tools = build_peers(work)
        # Each workload's two commands, and the two as GNU time runs them.
        commands = {}
        for name, font, text, _, _ in TEXT_WORKLOADS:
            path = os.path.join(work, name + ".text")
            with open(path, "wb") as f:
                f.write(text)
            commands[name] = ([zelk, "--text", font, "@" + path], [hb_shape, "--text-file=" + path, font],
                              [zelk, "--text", font, text.decode()])
        for name, font, make_text, _, _ in TEXT_FILE_WORKLOADS + TEN_TIMES:
            path = os.path.join(work, name.replace(" ", "_") + ".text")
            with open(path, "wb") as f:
                f.write(make_text())
            ours = [zelk, "--text", "--text-file", path, font]
            commands[name] = (ours, [hb_shape, "--text-file=" + path, font], ours)
        timed = TEXT_WORKLOADS + TEXT_FILE_WORKLOADS
        memory = {}
        for name, *_ in timed + TEN_TIMES:
            memory[name] = (peak_kb(commands[name][2]), peak_kb(commands[name][1]))
        ratios = {name: [] for name, *_ in timed + TEN_TIMES}
        ms = {name: ([], []) for name, *_ in timed + TEN_TIMES}

        def run(name, runs, warmup):
            out = os.path.join(work, "round.json")
            subprocess.run(["hyperfine", "--shell=" + tools["argv_shell"], "--runs", str(runs),
                            "--warmup", str(warmup), "--style", "none", "--export-json", out,
                            " ".join(commands[name][0]), " ".join(commands[name][1])],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(out) as f:
                ours, theirs = (statistics.mean(result["times"]) for result in json.load(f)["results"])
            ratios[name].append(ours / theirs)
            ms[name][0].append(ours * 1000)
            ms[name][1].append(theirs * 1000)

        for r in range(rounds):
            for name, *_ in timed:
                run(name, 5 if name in ("T1", "T2") else 2, 3 if r == 0 else 0)
            print("round %d of %d done" % (r + 1, rounds), file=sys.stderr)
        for name, *_ in TEN_TIMES:
            run(name, 1, 0)
        print()
        print("| workload | zelk --text ms | hb-shape ms | time ratio | goal | zelk --text kB | hb-shape kB "
              "| memory ratio | goal | met |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        all_met = True
        for name, font, text, time_goal, memory_goal in timed + TEN_TIMES:
            ratio = statistics.median(ratios[name])
            ours_kb, theirs_kb = memory[name]
            met = (time_goal is None or ratio <= time_goal) and \
                (memory_goal is None or ours_kb / theirs_kb <= memory_goal)
            all_met = all_met and met
            print("| %s | %.2f | %.2f | %.3f | %s | %d | %d | %.2f | %s | %s |" % (
                name, statistics.median(ms[name][0]), statistics.median(ms[name][1]), ratio,
                "<= %.1f" % time_goal if time_goal else "", ours_kb, theirs_kb, ours_kb / theirs_kb,
                "<= %.1f" % memory_goal if memory_goal else "", "yes" if met else "NO"))
        print()
        print("medians of %d rounds (the 10 MB texts: one run); ratios are medians of the per-round ratios"
              % rounds)
        sys.exit(0 if all_met else 1)
    finally:
        shutil.rmtree(work)


def ratio_rows(goals, ratios, ms):
    """For each name of `goals` (name: goal), in order: the name, the
    median milliseconds of ours and theirs, the median ratio, the goal and
    whether it is met."""
    for name, goal in goals.items():
        ratio = statistics.median(ratios[name])
        yield name, statistics.median(ms[name][0]), statistics.median(ms[name][1]), ratio, goal, ratio <= goal


def print_ratio_table(header, goals, ratios, ms, rounds, row):
    """Prints a table of side-by-side medians under `header` (a Markdown
    header line), a row for each name of `goals` (name: goal) from
    row(name, ours_ms, theirs_ms, ratio, goal, met) (its cells after the
    name), then the rounds' line, and exits 0 where every goal is met,
    else 1."""
    print()
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    all_met = True
    for name, ours_ms, theirs_ms, ratio, goal, met in ratio_rows(goals, ratios, ms):
        all_met = all_met and met
        print("| %s | %s |" % (name, " | ".join(row(name, ours_ms, theirs_ms, ratio, goal, met))))
    print()
    print("medians of %d rounds; ratios are medians of the per-round ratios" % rounds)
    sys.exit(0 if all_met else 1)


def side_by_side(tools, work, ours, theirs, runs, warmup):
    """Mean seconds of `ours` and `theirs` (argument lists), run by hyperfine
    in turn, `runs` times each after `warmup` runs."""
    out = os.path.join(work, "round.json")
    subprocess.run(["hyperfine", "--shell=" + tools["argv_shell"], "--runs", str(runs), "--warmup", str(warmup),
                    "--style", "none", "--export-json", out, " ".join(ours), " ".join(theirs)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        a, b = (statistics.mean(result["times"]) for result in json.load(f)["results"])
    return a, b


def rounds_side_by_side(tools, work, commands, rounds, runs, warmup):
    """For each name of `commands` (name: (ours, theirs)), the per-round
    ratios of ours to theirs and the per-round milliseconds of each, over
    `rounds` rounds (every command once a round; `warmup` runs in the
    first)."""
    ratios = {name: [] for name in commands}
    ms = {name: ([], []) for name in commands}
    for r in range(rounds):
        for name, (ours, theirs) in commands.items():
            a, b = side_by_side(tools, work, ours, theirs, runs, warmup if r == 0 else 0)
            ratios[name].append(a / b)
            ms[name][0].append(a * 1000)
            ms[name][1].append(b * 1000)
        print("round %d of %d done" % (r + 1, rounds), file=sys.stderr)
    return ratios, ms


def paragraphs_mode(zelk, rounds):
    """P1: the GPL 3 thirty times set in a box 40 em wide, centred and
    justified, against the same text unset (goal: 1.2); P2: one GPL 3 so
    set, against pango-view setting it into SVG (goal: a quarter)."""
    if not shutil.which("hyperfine") or not shutil.which("pango-view"):
        fail("hyperfine and pango-view (pango1.0-tools) are needed")
    work = tempfile.mkdtemp(prefix="zelk-bench-")
    try:
        tools = build_peers(work)
        thirty = os.path.join(work, "gpl30.text")
        with open(thirty, "wb") as f:
            f.write(gpl3(30))
        box = ["--width", "40", "--align", "center", "--justify"]
        # The font's name has spaces, which the argument shell splits at:
        # it comes from a file. At 20 pixels to the em, 40 em is 800.
        font_argument = os.path.join(work, "font.argument")
        with open(font_argument, "w") as f:
            f.write("--font=DejaVu Sans 20px")
        pairs = {
            "P1": ([zelk, "--text", *box, "--text-file", thirty, DEJAVU], [zelk, "--text", "--text-file", thirty, DEJAVU],
                   "zelk unset", 1.2),
            "P2": ([zelk, "--text", *box, "--text-file", GPL3, DEJAVU],
                   [shutil.which("pango-view"), "-q", "--dpi=72", "--margin=0", "@" + font_argument, "--width=800",
                    "--align=center", "--justify", "-o", os.path.join(work, "p.svg"), GPL3], "pango-view", 0.25),
        }
        ratios, ms = rounds_side_by_side(tools, work, {name: pair[:2] for name, pair in pairs.items()}, rounds, 2, 1)
        print_ratio_table(
            "| workload | zelk --width ms | against | its ms | time ratio | goal | met |",
            {name: pair[3] for name, pair in pairs.items()}, ratios, ms, rounds,
            lambda name, ours_ms, theirs_ms, ratio, goal, met: [
                "%.2f" % ours_ms, pairs[name][2], "%.2f" % theirs_ms, "%.3f" % ratio, "<= %.2f" % goal,
                "yes" if met else "NO"])
    finally:
        shutil.rmtree(work)


def marked_up(text, every):
    """`text` (bytes) as Pango markup, escaped, with a span about every
    `every`-th word: bold, red, italic and underlined in turn; every=0: the
    dense mix of a span on one word in three or four (bold every 7th,
    red every 11th, italic every 13th, underlined every 17th)."""
    escaped = text.decode().replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    spans = [("<b>", "</b>"), ('<span foreground="#cc0000">', "</span>"), ("<i>", "</i>"), ("<u>", "</u>")]
    out = []
    k = 0
    for token in re.split(r"(\s+)", escaped):
        if not token or token.isspace():
            out.append(token)
            continue
        k += 1
        span = None
        if every:
            if k % every == 0:
                span = spans[(k // every) % 4]
        else:
            for n, candidate in zip((7, 11, 13, 17), spans):
                if k % n == 0:
                    span = candidate
                    break
        out.append(span[0] + token + span[1] if span else token)
    return "".join(out).encode()


def markup_mode(zelk, rounds):
    """M1: the GPL 3 thirty times as markup with a span every ten words,
    against the same text without markup (goal: 1.3); M2: the same with a
    span on one word in three or four; M3: M1 set in a box 40 em wide,
    against the plain text so set."""
    if not shutil.which("hyperfine"):
        fail("hyperfine is needed")
    work = tempfile.mkdtemp(prefix="zelk-bench-")
    try:
        tools = build_peers(work)
        plain = os.path.join(work, "gpl30.text")
        light = os.path.join(work, "gpl30-light.markup")
        dense = os.path.join(work, "gpl30-dense.markup")
        text = gpl3(30)
        for path, data in ((plain, text), (light, marked_up(text, 10)), (dense, marked_up(text, 0))):
            with open(path, "wb") as f:
                f.write(data)
        box = ["--width", "40"]
        pairs = {
            "M1": ([zelk, "--text", "--markup", "--text-file", light, DEJAVU],
                   [zelk, "--text", "--text-file", plain, DEJAVU], 1.3),
            "M2": ([zelk, "--text", "--markup", "--text-file", dense, DEJAVU],
                   [zelk, "--text", "--text-file", plain, DEJAVU], 1.3),
            "M3": ([zelk, "--text", "--markup", *box, "--text-file", light, DEJAVU],
                   [zelk, "--text", *box, "--text-file", plain, DEJAVU], 1.3),
        }
        ratios, ms = rounds_side_by_side(tools, work, {name: pair[:2] for name, pair in pairs.items()}, rounds, 3, 1)
        print_ratio_table(
            "| workload | zelk --markup ms | zelk plain ms | time ratio | goal | met | markup kB | plain kB |",
            {name: pair[2] for name, pair in pairs.items()}, ratios, ms, rounds,
            lambda name, ours_ms, theirs_ms, ratio, goal, met: [
                "%.2f" % ours_ms, "%.2f" % theirs_ms, "%.3f" % ratio, "<= %.2f" % goal, "yes" if met else "NO",
                "%d" % peak_kb(pairs[name][0]), "%d" % peak_kb(pairs[name][1])])
    finally:
        shutil.rmtree(work)


def scaling_mode(zelk, rounds):
    if not shutil.which("hyperfine") or not shutil.which("hb-shape") or not os.path.exists("/usr/bin/time"):
        fail("hyperfine, hb-shape (libharfbuzz-bin) and GNU time (time) are needed")
    w2 = WORKLOADS[1][2].decode()
    line = (LETTERS * 2)[:70] + " \u05e9\u05dc\u05d5\u05dd abc"
    lines = "\n".join([line] * (len(w2) // len(line))) + "\n"
    work = tempfile.mkdtemp(prefix="zelk-bench-")
    try:
        print("| text | size | command | ms | / 1x | peak kB |")
        print("|---|---|---|---|---|---|")
        for kind, unit in (("W2 letters, one line", w2), ("W2 in lines of 80", lines)):
            for label, args in (("zelk", []), ("zelk --text", ["--text"]), ("hb-shape", None)):
                if kind != "W2 letters, one line" and label == "zelk":
                    continue
                first = None
                for times in (1, 10, 100):
                    path = os.path.join(work, "%d.txt" % times)
                    with open(path, "w") as f:
                        f.write(unit * times)
                    if args is None:
                        argv = [shutil.which("hb-shape"), "--text-file=" + path, DEJAVU]
                    else:
                        argv = [zelk] + args + ["--text-file", path, DEJAVU, "0.05"]
                    out = os.path.join(work, "scaling.json")
                    subprocess.run(["hyperfine", "-N", "--runs", str(max(3, rounds // 5)), "--warmup", "1",
                                    "--style", "none", "--output", "null", "--export-json", out, " ".join(argv)],
                                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    with open(out) as f:
                        ms = statistics.median(json.load(f)["results"][0]["times"]) * 1000
                    first = first or ms
                    print("| %s | %dx (%d kB) | %s | %.1f | %.2f | %d |" % (
                        kind, times, os.path.getsize(path) // 1000, label, ms, ms / first, peak_kb(argv)))
    finally:
        shutil.rmtree(work)


def instructions_mode(zelk):
    if not shutil.which("valgrind"):
        fail("valgrind is needed")
    all_met = True
    for name, font, text, offset in WORKLOADS:
        with tempfile.NamedTemporaryFile() as log:
            subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                            "--log-file=" + log.name, *argv_of(zelk, font, text, offset)],
                           check=True, stdout=subprocess.DEVNULL)
            text_log = open(log.name).read()
        count = int(text_log.split("Collected : ")[1].split()[0])
        met = count <= INSTRUCTION_GOALS[name]
        all_met = all_met and met
        print("%-3s %15s instructions  at most %15s  %s" % (
            name, format(count, ","), format(INSTRUCTION_GOALS[name], ","), "ok" if met else "OVER"))
    sys.exit(0 if all_met else 1)


INTER = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"
EUROPEAN_LINES = [
    "Le cœur déçu mais l'âme plutôt naïve, Louÿs rêva de crapaüter en canoë au delà des îles, "
    "près du mälström où brûlent les novæ.",
    "Pchnąć w tę łódź jeża lub ośm skrzyń fig. Zażółć gęślą jaźń, Źdźbło ściółki żądło.",
    "Tiếng Việt có dấu: Chữ Quốc ngữ được viết bằng những ký tự của bảng chữ cái Latinh, ợ ự ộ ệ ớ ứ.",
]


def overlaps_mode(zelk, rounds):
    if not shutil.which("hyperfine"):
        fail("hyperfine is needed")
    work = tempfile.mkdtemp(prefix="zelk-bench-")
    try:
        tools = build_peers(work)
        texts = {
            "O1": gpl3(3),
            "O2": (("\n".join(EUROPEAN_LINES) + "\n") * 300).encode(),
            "O3": "\n".join("".join(chr(0x4E00 + i + j) for j in range(50)) for i in range(0, 3000, 50)).encode(),
        }
        cases = {"O1": (INTER, ["--variations", "wght=700"], 1.10), "O2": (DEJAVU, [], 1.10),
                 "O3": (DROID, [], 1.5)}
        commands = {}
        for name, text in texts.items():
            path = os.path.join(work, name + ".text")
            with open(path, "wb") as f:
                f.write(text)
            font, options, _ = cases[name]
            commands[name] = ([zelk, "--text"] + options + ["--text-file", path, font],
                              [zelk, "--text", "--keep-overlaps"] + options + ["--text-file", path, font])
        ratios, ms = rounds_side_by_side(tools, work, commands, rounds, 3, 2)
        print_ratio_table(
            "| workload | merged ms | --keep-overlaps ms | time ratio | goal | met |",
            {name: case[2] for name, case in cases.items()}, ratios, ms, rounds,
            lambda name, ours_ms, theirs_ms, ratio, goal, met: [
                "%.2f" % ours_ms, "%.2f" % theirs_ms, "%.3f" % ratio, "<= %.2f" % goal, "yes" if met else "NO"])
    finally:
        shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser(description="zelk's benchmark")
    parser.add_argument("mode", nargs="?", default="time",
                        choices=["time", "instructions", "text", "scaling", "paragraphs", "overlaps", "markup"])
    parser.add_argument("--zelk", default=os.path.join(HERE, "..", "build", "zelk"))
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    zelk = os.path.abspath(args.zelk)
    for path in (DEJAVU, DROID, zelk):
        if not os.path.exists(path):
            fail("missing %s (fonts-dejavu-core, fonts-droid-fallback, a build of zelk)" % path)
    if args.mode == "time":
        time_mode(zelk, args.rounds)
    elif args.mode == "text":
        text_mode(zelk, args.rounds)
    elif args.mode == "scaling":
        scaling_mode(zelk, args.rounds)
    elif args.mode == "paragraphs":
        paragraphs_mode(zelk, args.rounds)
    elif args.mode == "overlaps":
        overlaps_mode(zelk, args.rounds)
    elif args.mode == "markup":
        markup_mode(zelk, args.rounds)
    else:
        instructions_mode(zelk)


if __name__ == "__main__":
    main()
