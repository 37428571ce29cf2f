#!/usr/bin/env python3
"""Prints which source folder includes which, from the #include lines, and checks the layers.

Each quoted include is resolved to the folder that holds a file of that name; a Qt header
(<QWidget>, <QtGlobal>) counts as the folder "Qt". An edge from a folder to one in a higher
layer, or to Qt from below src/app, is an error: with --check the script then exits 1.

    scripts/include_graph.py            # the edges, one a line
    scripts/include_graph.py --count    # with how many includes make each edge
    scripts/include_graph.py --check    # failing on an edge against the layers
"""

import argparse
import collections
import pathlib
import re
import sys

# Lowest first. A folder may include its own layer's headers and those of the layers below.
LAYERS = [
    ["src/fxt/codec", "src/fxt/charset"],
    ["src/fxt/io"],
    ["src/fxt/file"],
    ["src/editor"],
    ["src/app"],
    ["programs/fxtconv", "programs/tessary"],
]
QT = "Qt"
SOURCES = {".h", ".cpp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def layer_of(folder):
    for rank, folders in enumerate(LAYERS):
        if folder in folders:
            return rank
    return None


def edges(root):
    folders = [f for layer in LAYERS for f in layer]
    # A library's headers are named by their path from src/; a name without a folder is one of
    # the including folder's own (programs/fxtconv has a Commands.h too).
    homes = collections.defaultdict(list)
    for folder in folders:
        for path in (root / folder).rglob("*"):
            if path.suffix in SOURCES:
                homes[path.name].append(folder)
    counts = collections.Counter()
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCES:
                continue
            for kind, name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                if kind == "<":
                    target = QT if re.match(r"Qt?[A-Z]", name.split("/")[0]) else None
                elif "/" in name and (root / "src" / name).is_file():
                    # A library header is named by its path from src/ (editor/Commands.h).
                    full = "src/" + name
                    target = max((f for f in folders if full.startswith(f + "/")), key=len,
                                 default=None)
                else:
                    found = homes.get(pathlib.PurePosixPath(name).name, [])
                    if folder in found:
                        target = folder
                    elif len(found) > 1:
                        sys.exit(f"{path}: {name} is in {', '.join(found)}; which one is meant?")
                    else:
                        target = found[0] if found else None
                if target and target != folder:
                    counts[(folder, target)] += 1
    return counts


def against_layers(source, target):
    if target == QT:
        return layer_of(source) < layer_of("src/app")
    return layer_of(target) > layer_of(source)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="exit 1 on an edge against the layers")
    parser.add_argument("--count", action="store_true", help="show the includes behind each edge")
    parser.add_argument("--doc", type=pathlib.Path,
                        help="also fail when this document's copy of the edges differs")
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path, help="the source tree (default: this script's)")
    args = parser.parse_args()

    counts = edges(args.root)
    wrong = []
    for (source, target), n in sorted(counts.items(), key=lambda e: (layer_of(e[0][0]), e[0])):
        bad = against_layers(source, target)
        print(f"{source} -> {target}" + (f" ({n})" if args.count else "")
              + ("  AGAINST THE LAYERS" if bad else ""))
        if bad:
            wrong.append((source, target))
    if args.check and wrong:
        print(f"{len(wrong)} include edge(s) point up the layers", file=sys.stderr)
        return 1
    if args.doc:
        # The document shows the edges as one block of "a -> b" lines, in this order.
        text = args.doc.read_text(encoding="utf-8")
        shown = [line for line in text.splitlines() if re.fullmatch(r"\S+ -> \S+", line)]
        actual = [f"{s} -> {t}" for (s, t), _ in sorted(
            counts.items(), key=lambda e: (layer_of(e[0][0]), e[0]))]
        if shown != actual:
            print(f"{args.doc} shows other include edges than the sources have; they are:\n"
                  + "\n".join(actual), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
