/*
 * The peer zelk is measured against: the same scene text, produced through
 * FreeType. Used by bench/bench.py only.
 *
 *   ft_extract FONT [STRING] [CHAR_OFFSET]
 *
 * The face is opened with FT_New_Face and its first charmap; each glyph is
 * loaded with FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE | FT_LOAD_NO_HINTING and
 * kept in a 256-slot table per character code. FreeType moves an unscaled
 * outline in x by (header xMin - left side bearing); that shift is undone
 * with the glyph header and hmtx, read through FT_Load_Sfnt_Table, so the
 * points are the font's own. Everything is printed with one printf call per
 * piece, in single precision, in zelk's order.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* What is known of one character code. The outline is valid only when has_outline is set, which
   happens after every step of fetch has succeeded. */
typedef struct {
    int fetched;
    int has_outline;
    int composite;
    short xMin, xMax;
    FT_Outline outline; /* a copy, font units, shift undone */
} Slot;

/* Filled in by main before the first fetch and kept until the process ends. */
static FT_Library library;
static FT_Face face;
static unsigned char* loca;
static FT_ULong loca_length;
static unsigned char* hmtx;
static FT_ULong hmtx_length;
static int long_loca;
static unsigned short number_of_hmetrics;

static unsigned char* load_table(FT_ULong tag, FT_ULong* length) {
    *length = 0;
    /* With no buffer and a length of 0, FreeType reports the table's size; the second call reads
       that many bytes. A table the font lacks gives NULL and length 0. */
    if (FT_Load_Sfnt_Table(face, tag, 0, NULL, length) != 0) return NULL;
    unsigned char* bytes = malloc(*length ? *length : 1);
    if (bytes == NULL || FT_Load_Sfnt_Table(face, tag, 0, bytes, length) != 0) exit(1);
    return bytes;
}

static unsigned be16(const unsigned char* p) { return (unsigned)(p[0] << 8 | p[1]); }
static unsigned long be32(const unsigned char* p) { return (unsigned long)be16(p) << 16 | be16(p + 2); }

static int glyph_header(FT_UInt index, short* xMin, short* xMax) {
    FT_ULong start, end;
    if (long_loca) {
        /* A glyph's data lies between entries index and index + 1, so both must be inside the
           table: glyph 3 in the long form needs (3 + 2) * 4 = 20 bytes. The short form stores
           offsets halved. */
        if ((index + 2) * 4UL > loca_length) return 0;
        start = be32(loca + index * 4);
        end = be32(loca + index * 4 + 4);
    } else {
        if ((index + 2) * 2UL > loca_length) return 0;
        start = be16(loca + index * 2) * 2UL;
        end = be16(loca + index * 2 + 2) * 2UL;
    }
    /* Equal offsets mean a glyph without data, such as a space. */
    if (start >= end) return 0;
    unsigned char header[10];
    FT_ULong length = sizeof header;
    if (FT_Load_Sfnt_Table(face, TTAG_glyf, start, header, &length) != 0) return 0;
    *xMin = (short)be16(header + 2);
    *xMax = (short)be16(header + 6);
    return 1;
}

static short left_side_bearing(FT_UInt index) {
    if (index < number_of_hmetrics) return (short)be16(hmtx + index * 4 + 2);
    /* The first number_of_hmetrics records hold an advance and a bearing, 4 bytes; later glyphs
       have a 2-byte bearing alone. With 3 records, glyph 5 is at 3 * 4 + 2 * 2 = 16. */
    FT_ULong at = number_of_hmetrics * 4UL + (index - number_of_hmetrics) * 2UL;
    return at + 2 <= hmtx_length ? (short)be16(hmtx + at) : 0;
}

static void fetch(Slot* slot, unsigned char code) {
    /* Set before anything can fail, so a code that yields no outline is not loaded again. */
    slot->fetched = 1;
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE | FT_LOAD_NO_HINTING) != 0) return;
    FT_GlyphSlot g = face->glyph;
    /* FT_LOAD_NO_RECURSE makes FreeType hand over a composite as such instead of assembling its
       parts. */
    if (g->format == FT_GLYPH_FORMAT_COMPOSITE) {
        slot->composite = 1;
        return;
    }
    if (g->format != FT_GLYPH_FORMAT_OUTLINE || g->outline.n_contours <= 0) return;
    if (!glyph_header(index, &slot->xMin, &slot->xMax)) return;
    /* The face's glyph slot is overwritten by the next load, so the points need a copy of their
       own. */
    if (FT_Outline_New(library, (FT_UInt)g->outline.n_points, g->outline.n_contours, &slot->outline) != 0) exit(1);
    FT_Outline_Copy(&g->outline, &slot->outline);
    /* With xMin 50 and bearing 30, FreeType has moved the points left by 20; adding 20 restores
       them. */
    FT_Outline_Translate(&slot->outline, slot->xMin - left_side_bearing(index), 0);
    slot->has_outline = 1;
}

static void write_block(const Slot* slot, unsigned char code, float x_offset, float units) {
    const FT_Outline* o = &slot->outline;
    printf("object { // Char: '%c'\n", code);
    printf("   glyph %u\n", (unsigned)(unsigned short)o->n_contours);
    int start = 0;
    for (int c = 0; c < o->n_contours; ++c) {
        /* FreeType stores the index of each contour's last point: ends 3 and 7 make two contours
           of 4 points. */
        int end = o->contours[c];
        int count = end - start + 1;
        printf("      contour %d, ", count);
        for (int j = 0; j < count; ++j) {
            const FT_Vector* p = &o->points[start + j];
            float x = (float)p->x / units;
            float y = (float)p->y / units;
            /* Divided first and offset afterwards, each step in float; another order could round
               to different digits. */
            float printed_x = x + x_offset;
            /* Tag bit 0 marks a point on the curve, printed as 0; control points print as 1. */
            printf("<%f, %f, %c>", (double)printed_x, (double)y, (o->tags[start + j] & 1) ? '0' : '1');
            if (j == count - 1) {
                printf("\n");
            } else {
                printf(", ");
                /* Breaks after points 5, 10 and so on, counted from 0: the first row holds six
                   points, later full rows five. */
                if (j >= 1 && j % 5 == 0) printf("\n");
            }
        }
        start = end + 1;
    }
    printf("   }\n");
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: ft_extract FONT [STRING] [CHAR_OFFSET]\n");
        return 2;
    }
    const char* text = argc >= 3 ? argv[2] : "X";
    const size_t length = strlen(text);
    const float char_offset = argc >= 4 ? (float)atof(argv[3]) : 0.0f;

    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        fprintf(stderr, "Can't open font file: '%s'\n", argv[1]);
        return 1;
    }
    /* Replaces the charmap FreeType chose on opening, so character codes are looked up in the
       font's first one. */
    if (face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
    TT_Header* head = FT_Get_Sfnt_Table(face, FT_SFNT_HEAD);
    TT_HoriHeader* hhea = FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
    if (head == NULL || hhea == NULL) return 1;
    long_loca = head->Index_To_Loc_Format != 0;
    number_of_hmetrics = hhea->number_Of_HMetrics;
    loca = load_table(TTAG_loca, &loca_length);
    hmtx = load_table(TTAG_hmtx, &hmtx_length);
    const float units = (float)head->Units_Per_EM;

    static Slot slots[256];
    /* One past the last character that has an outline. The whole text is fetched before printing
       because a block is followed by "+" only if another comes later: with outlines at 0 and 2
       this is 3, so block 0 gets one and block 2 does not. */
    size_t blocks_end = 0;
    for (size_t i = 0; i < length; ++i) {
        Slot* slot = &slots[(unsigned char)text[i]];
        if (!slot->fetched) fetch(slot, (unsigned char)text[i]);
        if (slot->has_outline) blocks_end = i + 1;
    }

    printf("// Font: '%s'\n", argv[1]);
    if (length > 1) printf("object {\n");
    float pen_x = 0.0f;
    for (size_t i = 0; i < length; ++i) {
        unsigned char code = (unsigned char)text[i];
        const Slot* slot = &slots[code];
        if (slot->composite) printf("Can't handle multiple component glyphs\n");
        if (!slot->has_outline) {
            /* Without an outline the pen moves by char_offset alone; the font's advance width is
               not used. */
            pen_x = pen_x + char_offset;
            continue;
        }
        /* Puts the outline's left edge at the pen. With 1000 units, xMin 100, xMax 600 and no
           offset, a pen at 0 goes to -0.1, the edge prints at 0, and the width of 0.5 takes the
           pen to 0.4. */
        float shift = (float)slot->xMin / units;
        pen_x = pen_x - shift;
        write_block(slot, code, pen_x, units);
        if (i + 1 < blocks_end) printf("+\n");
        /* The width wraps to 16 bits: xMin -20000 and xMax 20000 give -25536, not 40000. */
        float width = (float)(short)(unsigned short)(slot->xMax - slot->xMin) / units;
        float advance = width + char_offset;
        pen_x = pen_x + advance;
    }
    if (length > 1) printf("   }\n");
    return 0;
}
