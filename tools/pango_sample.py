#!/usr/bin/python3
"""Random paragraphs set by zelk and by Pango, compared glyph by glyph.

usage: pango_sample.py ZELK [--seed N] [--cases N] [--shrink] [--only KIND] [--sort] [--markup]
       pango_sample.py ZELK --case 'FAMILY|OPTION,...|TEXT'

Each case draws a family among those installed, one to four sentences of
one or two scripts from the corpus below (with double spaces, tabs,
no-break and zero-width spaces, soft hyphens and long words), a width of
2 to 13.5 em in sixteenths, an alignment, sometimes justification, a wrap
mode and a line spacing, and compares the two layouts with
tests/oracle/pango_fallback.py: every glyph's font and its first point
within 1/1000 em (lines may stand lower in Pango's layout by its rounding
to whole pixels: the oracle's pixel-lines). A case that differs is sorted by kind (line pitch,
break, within a line, glyph count, font) and, with --shrink, cut down to
the shortest text and the fewest options that still differ the same way;
with --sort, replayed without each of the characters the generator adds
(tabs, soft hyphens, zero-width, double and no-break spaces) to say which
of them it differs by, and whether Pango's own layout is wider than its
box.

With --markup, each case's text is Pango markup: one to four of its words
(or runs of them) in spans drawn from SPANS (bold, italic, sizes, colours,
underlines, strikethroughs, superscripts, subscripts, another family,
letter spacing, rises), compared with `pango-view --markup` (the oracle's
markup: sizes, colours and the lines' rectangles too); the option
`markup` in a --case line says so.

Prints one line per case that differs and a table of kinds; exits 0.
The same seed gives the same cases (given the same installed fonts).
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ORACLE = os.path.join(HERE, "..", "tests", "oracle", "pango_fallback.py")

FAMILIES = ["DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans", "Liberation Serif",
            "FreeSans", "FreeSerif", "Noto Sans", "Noto Serif", "Open Sans", "Lato", "Cantarell",
            "TeX Gyre Pagella", "STIX", "Inter", "JetBrains Mono", "Fira Code", "Noto Sans CJK SC",
            "Droid Sans Fallback", "WenQuanYi Zen Hei"]

# Ordinary sentences, a few per script; the special characters are added
# by the generator.
CORPUS = {
    "latin": ["Voilà, le café est prêt à être servi.", "Zażółć gęślą jaźń, powiedział.",
              "Tiếng Việt có nhiều dấu thanh.", "The quick brown fox jumps over the lazy dog."],
    "german": ["Donaudampfschifffahrtsgesellschaftskapitän ist ein langes Wort.",
               "Die Straßenbahnhaltestelle liegt gegenüber."],
    "url": ["Siehe https://example.org/pfad/zur/datei.html?x=1&y=2 dort.",
            "Die Datei liegt in /usr/share/fonts/truetype/dejavu/ bereit."],
    "quotes": ["«Bonjour», dit-il (en riant) — [voir note 3].", "„Ja“, sagte sie: ‚nein‘!"],
    "greek": ["Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.", "Η γλώσσα μου έδωσαν ελληνική."],
    "cyrillic": ["Съешь же ещё этих мягких французских булок.", "Широкая электрификация южных губерний."],
    "hebrew": ["שלום עולם, מה שלומך היום?", "בְּרֵאשִׁית בָּרָא אֱלֹהִים אֵת הַשָּׁמַיִם."],
    "arabic": ["مرحبا بالعالم، كيف حالك اليوم؟", "رقم الهاتف 305 و 1200 ريال."],
    "persian": ["سلام دنیا، امروز ۱۴۰۲ است.", "کتاب‌های زیادی خواندم."],
    "devanagari": ["नमस्ते दुनिया, आप कैसे हैं?", "हिन्दी एक सुंदर भाषा है।"],
    "bengali": ["বাংলাদেশের রাজধানী ঢাকা।", "আমি বাংলায় গান গাই।"],
    "tamil": ["வணக்கம் உலகம், நீங்கள் எப்படி இருக்கிறீர்கள்?"],
    "thai": ["วันนี้อากาศดีมากจะไปเที่ยวทะเล", "ภาษาไทยไม่มีช่องว่างระหว่างคำ"],
    "khmer": ["ភាសាខ្មែរជាភាសាផ្លូវការ", "សួស្តីពិភពលោក"],
    "cjk": ["東京タワーは、夜になると美しく光ります。", "カタカナとひらがなと漢字を混ぜて書く。",
            "我们今天去公园散步，好吗？", "价格是100円（税込）。"],
    "hangul": ["다람쥐 헌 쳇바퀴에 타고파.", "한국어 문장을 씁니다."],
    "georgian": ["ქართული ენა ძალიან ლამაზია."],
    "armenian": ["Բարև աշխարհ, ինչպես ես։"],
}

SPECIALS = ["  ", "\t", "\u00a0", "\u200b", "\u00ad"]


def installed_families():
    out = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        names.update(name.strip() for name in line.split(","))
    return [family for family in FAMILIES if family in names]


def make_case(rng, families):
    scripts = rng.sample(sorted(CORPUS), rng.choice([1, 1, 2]))
    pieces = [rng.choice(CORPUS[rng.choice(scripts)]) for _ in range(rng.randint(1, 3))]
    text = " ".join(pieces)
    if rng.random() < 0.5:
        # Specials between words, and a soft hyphen or two inside them.
        words = text.split(" ")
        for _ in range(rng.randint(1, 3)):
            i = rng.randrange(len(words))
            special = rng.choice(SPECIALS)
            if special == "\u00ad" and len(words[i]) > 3:
                cut = rng.randrange(1, len(words[i]) - 1)
                words[i] = words[i][:cut] + special + words[i][cut:]
            elif i > 0:
                words[i] = special.strip(" ") + words[i] if special != "  " else " " + words[i]
        text = " ".join(words)
    options = ["width=%g" % (rng.randint(32, 216) / 16)]
    wrap = rng.choice(["", "", "char", "word-char"])
    if wrap:
        options.append("wrap=" + wrap)
    align = rng.choice(["", "center", "right"])
    if align:
        options.append("align=" + align)
    if rng.random() < 0.25:
        options.append("justify")
    if rng.random() < 0.25:
        options.append("line-spacing=%g" % rng.choice([0.8, 1.2, 1.42, 2]))
    return rng.choice(families), options, text


# Spans the markup cases draw from.
SPANS = [("<b>", "</b>"), ("<i>", "</i>"), ("<big>", "</big>"), ("<small>", "</small>"),
         ("<span size='x-large'>", "</span>"), ("<span size='150%'>", "</span>"),
         ("<span foreground='#cc0000'>", "</span>"), ("<u>", "</u>"), ("<s>", "</s>"),
         ("<span underline='double'>", "</span>"), ("<sup>", "</sup>"), ("<sub>", "</sub>"),
         ("<span font_family='DejaVu Serif'>", "</span>"), ("<span font_family='DejaVu Sans Mono'>", "</span>"),
         ("<span letter_spacing='20480'>", "</span>"), ("<span rise='40960'>", "</span>"),
         ("<span weight='light' style='oblique'>", "</span>")]


def marked_up(rng, text):
    """`text` as markup: escaped, one to four runs of its words in spans."""
    words = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").split(" ")
    taken = set()  # spans do not overlap: the markup stays well formed
    for _ in range(rng.randint(1, 4)):
        i = rng.randrange(len(words))
        j = min(len(words), i + rng.choice([1, 1, 2, 3]))
        if taken.intersection(range(i, j)):
            continue
        taken.update(range(i, j))
        opening, closing = rng.choice(SPANS)
        words[i] = opening + words[i]
        words[j - 1] = words[j - 1] + closing
    return " ".join(words)


def kind_of(message):
    if message.startswith("zelk drew"):
        return "glyph count"
    if "draws it from" in message or "a font zelk does not use" in message:
        return "font"
    m = re.search(r"first point \(([-\d.]+), ([-\d.]+)\), Pango's \(([-\d.]+), ([-\d.]+)\)", message)
    if m:
        zx, zy, px, py = map(float, m.groups())
        if abs(zy - py) > 1e-3:
            # Half a line or more: the glyph is on another line.
            return "break" if abs(zy - py) > 0.5 else "line pitch"
        return "within a line"
    if "no installed font" in message:
        return "no font"
    if "rectangles of lines" in message or "zelk's line" in message:
        return "lines"
    if "colour" in message:
        return "colour"
    return "other"


def compare(zelk, family, options, text):
    """The kind and message of the first difference, or None."""
    r = subprocess.run(["/usr/bin/python3", ORACLE, zelk, family, text, ""] + options + ["pixel-lines"],
                       capture_output=True, text=True)
    if r.returncode == 0:
        return None
    lines = [line for line in (r.stdout + r.stderr).splitlines() if line.startswith("FAIL ")]
    message = lines[-1][5:] if lines else (r.stderr.strip().splitlines() or ["?"])[-1]
    return kind_of(message), message


def pango_outside_box(family, options, text):
    """Whether Pango's own layout is wider than its box (by 1/1000 em), the
    spaces that end the text left out (Pango's last line counts them, and
    zelk with it; not a tab, which stops further on)."""
    text = text.rstrip(" ")
    width = next((float(o[6:]) for o in options if o.startswith("width=")), None)
    if width is None:
        return False
    args = ["pango-view", "-q", "--dpi=72", "--margin=0", "--hinting=none", "--hint-metrics=off",
            "--subpixel-positions", "--font=%s 2048px" % family]
    for option in options:
        key, _, value = option.partition("=")
        args.append("--" + key + ("=" + ("%g" % (float(value) * 2048) if key == "width" else value) if value else ""))
    with tempfile.TemporaryDirectory() as work:
        layout = os.path.join(work, "p.json")
        subprocess.run(args + ["--serialize-to=" + layout, "-o", os.path.join(work, "p.svg"), "--text=" + text],
                       check=True)
        drawn = json.load(open(layout))["output"]["width"] / 1024 / 2048
    return drawn > width + 1e-3


def shrink(zelk, family, options, text, kind):
    """The shortest text and fewest options that still differ as `kind`."""
    def still(opts, t):
        got = compare(zelk, family, opts, t) if t.strip() else None
        return got is not None and got[0] == kind

    # Options other than the width go one at a time.
    for option in list(options):
        if not option.startswith("width=") and option != "markup" and option in options:
            trial = [o for o in options if o != option]
            if still(trial, text):
                options = trial
    # Then the text: words, then characters, from the ends and the middle.
    chunk = max(1, len(text) // 2)
    while chunk >= 1:
        i = 0
        cut = False
        while i < len(text):
            trial = text[:i] + text[i + chunk:]
            if still(options, trial):
                text = trial
                cut = True
            else:
                i += chunk
        if not cut:
            chunk //= 2
    return options, text


# What a case's text may be left without, each a character the generator
# adds: a case that agrees once it is gone differs by it.
WITHOUT = [("tabs", lambda t: t.replace("\t", " ")), ("soft hyphens", lambda t: t.replace("\u00ad", "")),
           ("zero-width spaces", lambda t: t.replace("\u200b", "")),
           ("double spaces", lambda t: re.sub(" {2,}", " ", t)),
           ("no-break spaces", lambda t: t.replace("\u00a0", " "))]


def differs_by(zelk, family, options, text):
    """The added characters without which the case agrees, comma-separated."""
    found = []
    for name, without in WITHOUT:
        trial = without(text)
        if trial != text and compare(zelk, family, options, trial) is None:
            found.append(name)
    return ", ".join(found)


def case_text(family, options, text):
    return "%s|%s|%s" % (family, ",".join(options), text.encode("unicode_escape").decode())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zelk")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--shrink", action="store_true")
    parser.add_argument("--only", help="shrink only cases of this kind")
    parser.add_argument("--sort", action="store_true",
                        help="say of each case that differs which added characters it differs by")
    parser.add_argument("--case", help="one case, as the lines printed give it")
    parser.add_argument("--markup", action="store_true", help="cases of Pango markup")
    args = parser.parse_args()

    if args.case:
        family, options, text = args.case.split("|", 2)
        text = text.encode().decode("unicode_escape")
        options = [o for o in options.split(",") if o]
        got = compare(args.zelk, family, options, text)
        print("agrees" if got is None else "%s: %s" % got)
        if got is not None and args.shrink:
            print("shrunk: " + case_text(family, *shrink(args.zelk, family, options, text, got[0])))
        return
    families = installed_families()
    rng = random.Random(args.seed)
    kinds = {}
    causes = {}
    agreed = 0
    for n in range(args.cases):
        family, options, text = make_case(rng, families)
        if args.markup:
            text = marked_up(rng, text)
            options.append("markup")
        got = compare(args.zelk, family, options, text)
        if got is None:
            agreed += 1
            continue
        kind, message = got
        kinds[kind] = kinds.get(kind, 0) + 1
        line = "case %d: %s: %s\n  %s" % (n, kind, message, case_text(family, options, text))
        if args.sort:
            by = differs_by(args.zelk, family, options, text)
            line += "\n  differs by: " + (by or "none of the added characters")
            if pango_outside_box(family, options, text):
                line += "; Pango's layout is wider than its box"
                by = (by + ", " if by else "") + "Pango outside its box"
            causes[by or "none"] = causes.get(by or "none", 0) + 1
        if args.shrink and (args.only is None or args.only == kind):
            small_options, small_text = shrink(args.zelk, family, options, text, kind)
            line += "\n  shrunk: " + case_text(family, small_options, small_text)
        print(line, flush=True)
    print("\n%d cases, %d agree with Pango" % (args.cases, agreed))
    for kind, count in sorted(kinds.items(), key=lambda item: -item[1]):
        print("  %-14s %d" % (kind, count))
    if causes:
        print("differing by:")
        for cause, count in sorted(causes.items(), key=lambda item: -item[1]):
            print("  %-30s %d" % (cause, count))


if __name__ == "__main__":
    main()
