#!/usr/bin/env python3
"""Prints the cells of every table row of an HTML document as an HTML5
parser (html5lib, what a conforming browser does) reads it, one line a cell:

    row<TAB>tag<TAB>bgcolor<TAB>child elements<TAB>text

with backslash, tab and line feed in the text written as \\\\, \\t and \\n.
Exits with 77 when html5lib is missing.
"""
import sys

try:
    import html5lib
except ImportError:
    print("html5lib is missing: install python3-html5lib", file=sys.stderr)
    sys.exit(77)


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(path):
    with open(path, "rb") as document:
        tree = html5lib.parse(document, treebuilder="etree",
                              namespaceHTMLElements=False)
    out = []
    for number, row in enumerate(tree.iter("tr")):
        for cell in row:
            if cell.tag not in ("td", "th"):
                continue
            fields = [str(number), cell.tag, cell.get("bgcolor", "-"),
                      str(len(list(cell))), escaped("".join(cell.itertext()))]
            out.append("\t".join(fields) + "\n")
    sys.stdout.buffer.write("".join(out).encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1])
