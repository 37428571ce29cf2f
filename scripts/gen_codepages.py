#!/usr/bin/env python3
"""Writes src/fxt/charset/CodePageTables.inc: the Windows ANSI code pages 874 and 1250-1258,
and src/fxt/charset/CodePageDecompositions.inc: how characters a code page has no byte for are
written as a sequence it has.

Each table maps all 256 bytes to distinct characters, so that any line of bytes survives the
trip to the screen or clipboard and back. The characters come from Python's codecs and are
checked against glibc's iconv; the script stops on any disagreement. Bytes that neither
defines get what Windows gives them: from 0x80 to 0x9F the C1 control of the same value,
higher up the private-use characters (and for 0xCA of 1255 the Hebrew point) of its own tables.

Lower case follows str.lower(), kept where the result is one character of the same code page.
Word characters are letters (L*, but not the spacing accents of U+02B0-U+02FF), decimal digits
(Nd) and combining marks (Mn, Mc: a mark belongs to the word of its letter).

A character with no byte of its own is written as the shortest sequence of the code page's
characters that is canonically equivalent to it (the same NFD): the base letter and combining
marks of Vietnamese in 1258, a Hebrew letter with its points in 1255. It is never longer in bytes
than the character is in UTF-8, so a UTF-8 reader's output never outgrows its input. Where glibc's
iconv converts such a character it must give the same bytes, except where its bytes are not
canonically equivalent (GLIBC_NOT_EQUIVALENT).

Run it again only to change the rule; the output is committed. Usage:
    scripts/gen_codepages.py [TABLES [DECOMPOSITIONS]]
"""

import codecs
import itertools
import os
import subprocess
import sys
import unicodedata

CODE_PAGES = [874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258]

# Undefined in both sources; the characters MultiByteToWideChar gives them.
WINDOWS_EXTRAS = {
    874: {0xDB: 0xF8C1, 0xDC: 0xF8C2, 0xDD: 0xF8C3, 0xDE: 0xF8C4,
          0xFC: 0xF8C5, 0xFD: 0xF8C6, 0xFE: 0xF8C7, 0xFF: 0xF8C8},
    1253: {0xAA: 0xF8F9, 0xD2: 0xF8FA, 0xFF: 0xF8FB},
    1255: {0xCA: 0x05BA, 0xD9: 0xF88D, 0xDA: 0xF88E, 0xDB: 0xF88F, 0xDC: 0xF890, 0xDD: 0xF891,
           0xDE: 0xF892, 0xDF: 0xF893, 0xFB: 0xF894, 0xFC: 0xF895, 0xFF: 0xF896},
    1257: {0xA1: 0xF8FC, 0xA5: 0xF8FD},
}


# Characters glibc writes as a sequence that is not canonically equivalent to them: it puts the
# acute before the tilde, or keeps the precomposed O with acute and adds a tilde, which reads as
# another letter.
GLIBC_NOT_EQUIVALENT = {1258: {0x1E4C, 0x1E4D, 0x1E4E, 0x1E4F, 0x1E78, 0x1E79}}


def fail(message):
    sys.exit(f"gen_codepages: {message}")


def iconv_name(cp):
    # glibc knows 874 as CP874 and WINDOWS-874 alike; the others by their CP names.
    return f"WINDOWS-{cp}" if cp == 874 else f"CP{cp}"


def from_python(cp):
    table = {}
    for b in range(256):
        try:
            table[b] = bytes([b]).decode(f"cp{cp}")
        except UnicodeDecodeError:
            pass
    return table


def from_iconv(cp):
    """Each byte on a line of its own, so a byte iconv rejects costs only its line."""
    table = {}
    for b in range(256):
        if b in (0x0A, 0x0D):
            table[b] = chr(b)
            continue
        run = subprocess.run(["iconv", "-f", iconv_name(cp), "-t", "UTF-8"],
                             input=bytes([b]), capture_output=True, check=False)
        if run.returncode == 0:
            table[b] = run.stdout.decode("utf-8")
    return table


def unicode_table(cp):
    python, iconv = from_python(cp), from_iconv(cp)
    if python.keys() != iconv.keys():
        fail(f"{cp}: Python and iconv define different bytes: "
             f"{sorted(python.keys() ^ iconv.keys())}")
    for b, c in python.items():
        if iconv[b] != c:
            fail(f"{cp}: byte 0x{b:02X} is {c!r} to Python, {iconv[b]!r} to iconv")
    table = []
    extras = WINDOWS_EXTRAS.get(cp, {})
    for b in range(256):
        if b in python:
            if b in extras:
                fail(f"{cp}: byte 0x{b:02X} is defined now; drop it from WINDOWS_EXTRAS")
            c = python[b]
            if len(c) != 1:
                fail(f"{cp}: byte 0x{b:02X} decodes to {len(c)} characters")
            table.append(ord(c))
        elif b in extras:
            table.append(extras[b])
        elif 0x80 <= b < 0xA0:
            table.append(b)
        else:
            fail(f"{cp}: byte 0x{b:02X} has no character")
    if table[:128] != list(range(128)):
        fail(f"{cp}: the lower half is not ASCII")
    if len(set(table)) != 256:
        fail(f"{cp}: two bytes share a character")
    if max(table) > 0xFFFF:
        fail(f"{cp}: a character lies beyond the Basic Multilingual Plane")
    return table


def is_word(c):
    category = unicodedata.category(chr(c))
    if category[0] == "L":
        return not 0x02B0 <= c <= 0x02FF
    return category in ("Nd", "Mn", "Mc")


def lower_table(unicode):
    byte_of = {c: b for b, c in enumerate(unicode)}
    lower = []
    for b, c in enumerate(unicode):
        low = chr(c).lower()
        lower.append(byte_of.get(ord(low), b) if len(low) == 1 else b)
    for b in range(256):
        if lower[lower[b]] != lower[b]:
            fail(f"byte 0x{b:02X} lowers twice")
    return lower


def nfd(text):
    return unicodedata.normalize("NFD", text)


def decompositions(cp, unicode):
    """{character: its bytes} for the characters of the BMP the code page writes as a sequence."""
    byte_of = {c: b for b, c in enumerate(unicode)}
    chars = [chr(c) for c in unicode[0x20:] if c != 0x7F and not 0x80 <= c < 0xA0]
    marks = [c for c in chars if unicodedata.combining(c) or unicodedata.category(c) in ("Mn", "Mc")]
    shortest = {}
    for count in range(3):
        for base in chars:
            for tail in itertools.product(marks, repeat=count):
                shortest.setdefault(nfd(base + "".join(tail)), base + "".join(tail))
    out = {}
    for c in range(0xA0, 0x10000):
        if c in byte_of or 0xD800 <= c < 0xE000:
            continue
        key = nfd(chr(c))
        if key != chr(c) and key in shortest:
            seq = bytes(byte_of[ord(x)] for x in shortest[key])
            if len(seq) > len(chr(c).encode("utf-8")):
                fail(f"{cp}: U+{c:04X} takes more bytes than its UTF-8")
            out[c] = seq
    check_decompositions_with_iconv(cp, unicode, out)
    return out


def check_decompositions_with_iconv(cp, unicode, ours):
    direct = set(unicode)
    candidates = [c for c in range(0xA0, 0x10000) if c not in direct and not 0xD800 <= c < 0xE000]
    # One character a line and -c: a character iconv cannot write leaves its line empty.
    run = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", iconv_name(cp)],
                         input="\n".join(chr(c) for c in candidates).encode("utf-8"),
                         capture_output=True, check=False)
    lines = run.stdout.split(b"\n")
    if len(lines) != len(candidates):
        fail(f"{cp}: iconv gave {len(lines)} lines for {len(candidates)} characters")
    skip = GLIBC_NOT_EQUIVALENT.get(cp, set())
    for c, theirs in zip(candidates, lines):
        if theirs and c not in skip and ours.get(c) != theirs:
            fail(f"{cp}: U+{c:04X} is {theirs.hex()} to iconv, "
                 f"{ours[c].hex() if c in ours else 'nothing'} here")


def emit_decompositions(cp, table):
    rows = []
    for c, seq in sorted(table.items()):
        padded = ", ".join(f"0x{b:02X}" for b in seq + bytes(3 - len(seq)))
        rows.append(f"  {{{cp}, 0x{c:04X}, {len(seq)}, {{{padded}}}}},")
    return "\n".join(rows)


def emit(cp, unicode, lower, word):
    def rows(values, per_row, fmt):
        out = []
        for i in range(0, len(values), per_row):
            chunk = ", ".join(fmt(v) for v in values[i:i + per_row])
            out.append(f"      {chunk},  // 0x{i:02X}")
        return "\n".join(out)

    bits = [0] * 8
    for b in range(256):
        if word[b]:
            bits[b // 32] |= 1 << (b % 32)
    return "\n".join([
        "  {",
        f"    {cp},",
        "    {",
        rows(unicode, 8, lambda v: f"0x{v:04X}"),
        "    },",
        "    {",
        rows(lower, 8, lambda v: f"0x{v:02X}"),
        "    },",
        "    {",
        rows(bits, 4, lambda v: f"0x{v:08X}").replace("// 0x", "// word "),
        "    },",
        "  },",
    ])


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    charset = os.path.join(root, "src", "fxt", "charset")
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(charset, "CodePageTables.inc")
    decomposition_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        charset, "CodePageDecompositions.inc")
    decomposition_parts = [
        "// Generated by scripts/gen_codepages.py from Python's unicodedata, checked against",
        "// glibc's iconv. Do not edit; change the script and run it again.",
        "// Per row: the code page, a character it has no byte for, and the bytes of the shortest",
        "// canonically equivalent sequence it has (their count, then up to three).",
    ]
    parts = [
        "// Generated by scripts/gen_codepages.py from Python's codecs, checked against glibc's",
        "// iconv. Do not edit; change the script and run it again.",
        "// Per code page: its number, the character of each byte, the byte each byte lowers to,",
        "// and the word characters as 256 bits, byte b at bit b % 32 of word b / 32.",
    ]
    for cp in CODE_PAGES:
        codecs.lookup(f"cp{cp}")
        unicode = unicode_table(cp)
        lower = lower_table(unicode)
        word = [is_word(c) for c in unicode]
        parts.append(emit(cp, unicode, lower, word))
        rows = emit_decompositions(cp, decompositions(cp, unicode))
        if rows:
            decomposition_parts.append(rows)
    with open(path, "w", encoding="ascii") as out:
        out.write("\n".join(parts) + "\n")
    print(f"wrote {path}")
    with open(decomposition_path, "w", encoding="ascii") as out:
        out.write("\n".join(decomposition_parts) + "\n")
    print(f"wrote {decomposition_path}")


if __name__ == "__main__":
    main()
