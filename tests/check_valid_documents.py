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
