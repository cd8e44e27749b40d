#!/usr/bin/env python3
"""Documents every reader accepts.

Runs the program that writes the documents (tests/valid_documents.cpp) and
gives each, and the documents named after its directory (the spdlog sink's),
to readers that no one here wrote:

- onsgmls, an SGML parser, validates it against the DTD its doctype names,
  through the catalog of Debian's sgml-data, with no error allowed;
- html5lib parses it as browsers do, with no error but the legacy
  doctype's unknown-doctype;
- pandas reads its tables, every row of each as a row, none left empty.

The cut walk's documents also keep every row of the first run but the one
the cut went through, and show the note of the crash right after them.
The documents of escaped texts ("utf8.htm", "utf8-cut.htm") show each
text as Python's own UTF-8 decoder reads its bytes, with the log's
pictures of control bytes, codes of C1 controls and U+FFFD for
noncharacters, in every place and wherever a cap cut it.

Without onsgmls, html5lib or pandas the check is skipped with a message,
unless TABLELOG_REQUIRE_VALIDATORS=1 asks for them.
"""

import io
import os
import re
import shutil
import subprocess
import sys

CATALOG = "/usr/share/sgml/html/dtd/catalog"
NOTE = "The run before this one ended without closing its document."


def onsgmls_errors(path):
    env = dict(os.environ, SP_CHARSET_FIXED="YES", SP_ENCODING="utf-8")
    run = subprocess.run(["onsgmls", "-s", "-c", CATALOG, path], env=env,
                         capture_output=True, text=True)
    return [line for line in run.stderr.splitlines() if line.strip()] or \
        ([] if run.returncode == 0 else ["onsgmls exit %d" % run.returncode])


def html5lib_errors(html5lib, data):
    parser = html5lib.HTMLParser(strict=False, namespaceHTMLElements=False)
    tree = parser.parse(data)
    errors = [code for _, code, _ in parser.errors if code != "unknown-doctype"]
    return tree, errors


def rows_of(tree):
    """The texts of each row of each table, as html5lib reads them."""
    tables = []
    for table in tree.iter("table"):
        rows = []
        for row in table.iter("tr"):
            rows.append(["".join(cell.itertext()) for cell in row
                         if cell.tag in ("td", "th")])
        tables.append(rows)
    return tables


def pandas_problems(pandas, data, tables):
    """What pandas reads otherwise than html5lib does: a table left out, a
    row lost or one of nothing but empty cells."""
    read = pandas.read_html(io.StringIO(data.decode("utf-8")), header=None,
                            keep_default_na=False)
    problems = []
    if len(read) != len(tables):
        problems.append("pandas reads %d tables of %d" %
                        (len(read), len(tables)))
    for frame, rows in zip(read, tables):
        # A leading row of header cells becomes the frame's column names.
        named = frame.columns.dtype == object
        if len(frame) + named != len(rows):
            problems.append("pandas reads %d rows of %d" %
                            (len(frame) + named, len(rows)))
        empty = sum(all(str(value) == "" for value in row)
                    for _, row in frame.iterrows())
        if empty != sum(not "".join(row).strip() for row in rows[named:]):
            problems.append("pandas reads %d rows without text" % empty)
    return problems


def first_run_rows(tree):
    """The rows of the first run's tables: those before the note."""
    rows = []
    for table in tree.iter("table"):
        texts = rows_of_table(table)
        if texts and texts[0] == [NOTE]:
            return rows, True
        rows += texts
    return rows, False


def rows_of_table(table):
    return [["".join(cell.itertext()) for cell in row
             if cell.tag in ("td", "th")] for row in table.iter("tr")]


def shown(data):
    """What an escaped log text shows of the bytes `data`: each maximal
    subpart of ill-formed UTF-8 a U+FFFD, as Python decodes it, then the
    control bytes' pictures, the C1 controls' codes and U+FFFD for each
    noncharacter."""
    out = []
    for char in data.decode("utf-8", "replace"):
        code = ord(char)
        if (code < 0x20 and char not in "\t\n\r") or code == 0x7F:
            out.append(chr(0x2400 + code) if code < 0x20 else "\u2421")
        elif 0x80 <= code <= 0x9F:
            out.append("[U+%04X]" % code)
        elif 0xFDD0 <= code <= 0xFDEF or (code & 0xFFFE) == 0xFFFE:
            out.append("\ufffd")
        else:
            out.append(char)
    return "".join(out)


def cells_of(table):
    """The texts of a table's rows, without the space and line feed that
    end each row."""
    return [[cell.rstrip(" \n") for cell in row]
            for row in rows_of_table(table)]


def escaped_texts(directory):
    with open(os.path.join(directory, "utf8-texts.txt")) as f:
        return [bytes.fromhex(line.strip()) for line in f if line.strip()]


def check_escaped_texts(directory, tree):
    """utf8.htm: the title of all the texts, then for each a table whose
    caption and cells show it (but the number), then the preformatted
    table's rows."""
    texts = escaped_texts(directory)
    problems = []
    title = "".join(tree.find(".//title").itertext())
    if title != "|".join(shown(text) for text in texts):
        problems.append("title %r" % title)
    tables = list(tree.iter("table"))
    if len(tables) != len(texts) + 1:
        return problems + ["%d tables for %d texts" % (len(tables), len(texts))]
    for text, table in zip(texts, tables):
        s = shown(text)
        caption = "".join(table.find("caption").itertext())
        expected = [[s, s]] * 5 + [[s], [s, "12"]]
        if caption != s or cells_of(table) != expected:
            problems.append("%r shows as %r, %r" %
                            (text, caption, cells_of(table)))
    expected = [[shown(text), shown(text)] for text in texts]
    if cells_of(tables[-1]) != expected:
        problems.append("preformatted rows %r" % cells_of(tables[-1]))
    return problems


def cut_problem(cell, data):
    """A cell of `data` under the cap: what it shows of the bytes it kept
    is what those bytes show uncut, a start of what all of them show, and
    its note counts the bytes left out."""
    note = re.match(r"(.*) \[(\d+) bytes left out\]$", cell, re.S)
    if note is None:
        return None if cell == shown(data) else "%r shows as %r" % (data, cell)
    kept = len(data) - int(note.group(2))
    if not (0 < kept < len(data) and note.group(1) == shown(data[:kept]) and
            shown(data).startswith(note.group(1))):
        return "%r cut shows as %r" % (data, cell)
    return None


def check_cut_texts(directory, tree):
    """utf8-cut.htm: each text after 0 to 14 bytes of ASCII, and alone."""
    rows = cells_of(next(tree.iter("table")))
    texts = escaped_texts(directory)
    given = [[b"x" * before + text, text] for text in texts
             for before in range(15)]
    if len(rows) != len(given):
        return ["%d rows for %d" % (len(rows), len(given))]
    problems = [cut_problem(cell, data) for row, datas in zip(rows, given)
                for cell, data in zip(row, datas)]
    return [problem for problem in problems if problem]


def check_cut(html5lib, directory, name, tree):
    """The cut walk: the first run's rows are those of the whole first run,
    less only the one the cut went through, and the note follows them."""
    cut = int(re.match(r"cut-(\d+)\.htm$", name).group(1))
    with open(os.path.join(directory, "cut-row.txt")) as f:
        first, next_row = map(int, f.read().split())
    with open(os.path.join(directory, "cut-whole.htm"), "rb") as f:
        whole = f.read()
    kept = whole[:first] if cut < next_row else whole[:next_row]
    expected = [rows for table in rows_of(html5lib.parse(
        kept, namespaceHTMLElements=False)) for rows in table]
    rows, noted = first_run_rows(tree)
    problems = []
    if rows != expected:
        problems.append("first run's rows %r, not %r" % (rows[-3:],
                                                          expected[-3:]))
    if not noted:
        problems.append("no note after the first run's rows")
    return problems


def main():
    program, directory = sys.argv[1], sys.argv[2]
    others = sys.argv[3:]
    missing = []
    try:
        import html5lib
    except ImportError:
        missing.append("html5lib (Debian: python3-html5lib)")
    try:
        import pandas
    except ImportError:
        missing.append("pandas (Debian: python3-pandas, python3-lxml)")
    if shutil.which("onsgmls") is None or not os.path.exists(CATALOG):
        missing.append("onsgmls and the HTML DTDs (Debian: opensp, sgml-data)")
    if missing:
        message = "not found for %s: %s" % (sys.executable, ", ".join(missing))
        if os.environ.get("TABLELOG_REQUIRE_VALIDATORS") == "1":
            print("FAILED: " + message)
            return 1
        print("SKIPPED: " + message)
        return 0

    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    subprocess.run([program, directory], check=True)
    names = sorted(n for n in os.listdir(directory)
                   if n.endswith(".htm") and n != "cut-whole.htm")
    paths = [os.path.join(directory, n) for n in names] + others
    failures = 0
    for path in paths:
        name = os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        problems = ["onsgmls: " + e for e in onsgmls_errors(path)]
        tree, errors = html5lib_errors(html5lib, data)
        problems += ["html5lib: " + e for e in errors]
        tables = [rows for rows in rows_of(tree) if rows]
        problems += pandas_problems(pandas, data, tables)
        if name.startswith("cut-"):
            problems += check_cut(html5lib, directory, name, tree)
        elif name == "utf8.htm":
            problems += check_escaped_texts(directory, tree)
        elif name == "utf8-cut.htm":
            problems += check_cut_texts(directory, tree)
        if problems:
            failures += 1
            if failures <= 10:
                print("%s: %s" % (name, "; ".join(problems[:5])))
    print("%d passed, %d failed" % (len(paths) - failures, failures))
    if failures == 0:
        shutil.rmtree(directory, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
