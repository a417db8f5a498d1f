#!/usr/bin/python3
"""How many glyphs text mode merges, over real fonts and letters, each
checked by tests/oracle/clean_contours.py (shapely and rsvg-convert, not
zelk's geometry): the figures of the merge of overlapping contours.

usage: tools/overlap_survey.py [ZELK]   (default: build/zelk)

Prints one row per font and set of letters: the blocks, how many the merge
changed and left as they were, the pixels that differ between the font
filled nonzero and zelk's contours filled even-odd, and any failure.
Fonts that are not installed are passed over.
"""
import os
import subprocess
import sys
import time
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "tests", "oracle", "clean_contours.py")


def marked_latin():
    """Latin letters with marks: Latin-1, Extended-A and B, and Vietnamese."""
    letters = []
    for c in list(range(0xC0, 0x250)) + list(range(0x1EA0, 0x1EFA)):
        ch = chr(c)
        d = unicodedata.decomposition(ch)
        if ch.isalpha() and d and not d.startswith("<"):
            letters.append(ch)
    return "".join(letters)


PLAIN = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&$€@%?!#*§¶"
CJK = "".join(chr(c) for c in range(0x4E00, 0x4E00 + 20902, 105))
CONJUNCTS = "क्ष त्र ज्ञ श्र द्ध द्व ह्म क्त स्त्र ङ्क ट्ट ड्ड प्र ग्र"

FONTS = [
    ("DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", []),
    ("Liberation Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", []),
    ("Noto Sans", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", []),
    ("Inter wght=400", "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", ["--variations", "wght=400"]),
    ("Inter wght=800", "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", ["--variations", "wght=800"]),
    ("Cantarell (CFF)", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", []),
    ("TeX Gyre Heros (CFF)", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf", []),
]
OTHERS = [
    ("Noto Sans CJK (CFF)", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", [], CJK, "200 CJK"),
    ("Droid Sans Fallback", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", [], CJK, "200 CJK"),
    ("Lohit Devanagari", "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf", [], CONJUNCTS,
     "conjuncts"),
]


def main():
    zelk = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "zelk")
    cases = []
    marked = marked_latin()
    for name, path, options in FONTS:
        cases.append((name, path, options, marked, "%d marked Latin" % len(marked)))
        cases.append((name, path, options, PLAIN, "%d plain" % len(PLAIN)))
    cases += OTHERS
    print("| font | letters | blocks | merged | unchanged | pixels that differ | seconds | check |")
    print("|---|---|---|---|---|---|---|---|")
    failed = False
    for name, path, options, text, what in cases:
        if not os.path.exists(path):
            continue
        start = time.time()
        r = subprocess.run(["/usr/bin/python3", CHECK, zelk, path, text] + options, capture_output=True, text=True)
        lines = r.stdout.strip().split("\n")
        figures = lines[-1].split()
        fails = [line for line in lines if line.startswith("FAIL")] + ([r.stderr.strip()] if r.stderr else [])
        failed = failed or r.returncode != 0
        if len(figures) == 8 and figures[0] == "blocks":
            print("| %s | %s | %s | %s | %s | %s | %.1f | %s |" % (name, what, figures[1], figures[3], figures[5],
                                                                figures[7], time.time() - start,
                                                                "ok" if r.returncode == 0 else "; ".join(fails)))
        else:
            print("| %s | %s | | | | | | %s |" % (name, what, "; ".join(fails) or r.stdout))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
