#!/usr/bin/env python3
"""Writes src/fxt/charset/CodePageTables.inc: the Windows ANSI code pages 874 and 1250-1258.

Each table maps all 256 bytes to distinct characters, so that any line of bytes survives the
trip to the screen or clipboard and back. The characters come from Python's codecs and are
checked against glibc's iconv; the script stops on any disagreement. Bytes that neither
defines get what Windows gives them: from 0x80 to 0x9F the C1 control of the same value,
higher up the private-use characters (and for 0xCA of 1255 the Hebrew point) of its own tables.

Lower case follows str.lower(), kept where the result is one character of the same code page.
Word characters are letters (L*, but not the spacing accents of U+02B0-U+02FF), decimal digits
(Nd) and combining marks (Mn, Mc: a mark belongs to the word of its letter).

Run it again only to change the rule; the output is committed. Usage:
    scripts/gen_codepages.py [OUTPUT]
"""

import codecs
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
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "src", "fxt", "charset", "CodePageTables.inc")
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
    with open(path, "w", encoding="ascii") as out:
        out.write("\n".join(parts) + "\n")
    print(f"wrote {path}")


if __name__ == "__main__":
    main()
