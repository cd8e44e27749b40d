#!/usr/bin/env python3
"""Prints the outline of each HTML document named on the command line as
an HTML5 parser (html5lib, what a conforming browser does) reads it: a line
"document<TAB>path", then one line an element, in document order:

    table<TAB>parent tag
    tr<TAB>the tags of its cells, joined by spaces
    a<TAB>href

Exits with 77 when html5lib is missing.
"""
import sys

try:
    import html5lib
except ImportError:
    print("html5lib is missing: install python3-html5lib", file=sys.stderr)
    sys.exit(77)


def outline(path, out):
    with open(path, "rb") as document:
        tree = html5lib.parse(document, treebuilder="etree",
                              namespaceHTMLElements=False)
    parents = {child: parent for parent in tree.iter() for child in parent}
    out.append("document\t" + path)
    for element in tree.iter():
        if element.tag == "table":
            out.append("table\t" + parents[element].tag)
        elif element.tag == "tr":
            cells = [cell.tag for cell in element if cell.tag in ("td", "th")]
            out.append("tr\t" + " ".join(cells))
        elif element.tag == "a":
            out.append("a\t" + element.get("href", ""))


def main(paths):
    out = []
    for path in paths:
        outline(path, out)
    sys.stdout.buffer.write("".join(line + "\n" for line in out)
                            .encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1:])
