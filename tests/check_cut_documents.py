#!/usr/bin/env python3
"""The cut walk: documents cut at every byte and continued with Append.

Runs the program that writes the documents (tests/cut_documents.cpp), then
parses each continued one with html5lib, which follows the parsing
algorithm of today's browsers (with scripting on, as browsers run by
default: a noscript's text is raw text), and checks that the second run's
table is a table of the document's body, inside no other table or element,
that it holds exactly the rows of the same run written as a new document,
and that the bytes before the cut are unchanged. The documents are parsed
by as many processes as there are processors.

Without html5lib the walk is skipped with a message, unless
TABLELOG_REQUIRE_HTML5LIB=1 asks for it.
"""

import multiprocessing
import os
import re
import shutil
import subprocess
import sys

CAPTION = "Second run"
# The forms whose documents are of valid markup: OpenOptions' defaults.
VALID_FORMS = ("options", "after-empty")


def cells_of(table):
    """Every row of `table` as (tag, bgcolor, colspan, text) of each cell."""
    rows = []
    for row in table.iter("tr"):
        cells = []
        for cell in row:
            if cell.tag not in ("td", "th"):
                continue
            text = "".join(cell.itertext()).strip()
            cells.append((cell.tag, cell.get("bgcolor"), cell.get("colspan"),
                          text))
        rows.append(cells)
    return rows


def second_run_tables(document):
    """The tables captioned as the second run's, each with its ancestors."""
    parents = {child: parent for parent in document.iter() for child in parent}
    found = []
    for table in document.iter("table"):
        caption = table.find("caption")
        if caption is None or "".join(caption.itertext()).strip() != CAPTION:
            continue
        ancestors = []
        node = table
        while node in parents:
            node = parents[node]
            ancestors.append(node.tag)
        found.append((table, ancestors))
    return found


NOTE = "The run before this one ended without closing its document."


def cut_back(original, cut):
    """Where a continuation of valid markup cuts a document cut at `cut`:
    the end of its last whole row or line, before a table's opening and
    caption that no row follows, or nothing where that lies in the head."""
    cut_document = original[:cut]
    line_end = cut_document.rfind(b"\n") + 1
    row = len(cut_document)
    while True:
        row = cut_document.rfind(b"<TR", 0, row + 2)
        if row < 0 or row + 3 >= cut or cut_document[row + 3:row + 4] in b" >":
            break
        row -= 1
    kept = max(line_end, row)
    while kept > 0 and original[kept - 1:kept] == b"\n":
        line = original.rfind(b"\n", 0, kept - 1) + 1
        if original.startswith(b"<CAPTION ", line):
            kept = line
            continue
        if original.startswith(b"<TABLE ", line):
            kept = line
        break
    if not any(original.rfind(mark, 0, kept) >= 0
               for mark in (b"<BODY", b"<TABLE", b"</TABLE", b"<TR")):
        return 0
    return kept


def parse(html5lib, data):
    return html5lib.parse(data, namespaceHTMLElements=False, scripting=True)


def check(html5lib, path, original, cut, expected, valid):
    """An empty list when the continued document is right, else what is not.
    A document of valid markup is cut back to its last whole row first, and
    shows the note of the crash where its first run ended."""
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    kept = cut
    if valid:
        # A document its run closed loses only its last line.
        kept = cut_back(original, cut) if cut != len(original) else \
            cut - len(b"</BODY>\n</HTML>\n")
    if data[:kept] != original[:kept]:
        problems.append("the bytes before the cut changed")
    if valid and cut != len(original):
        note = data.find(NOTE.encode())
        if note < kept or data.count(NOTE.encode()) != 1 or \
                data.find(b"Second run") < note:
            problems.append("no one note where the first run ended")
    document = parse(html5lib, data)
    tables = second_run_tables(document)
    if len(tables) != 1:
        return problems + ["%d tables of the second run" % len(tables)]
    table, ancestors = tables[0]
    if "table" in ancestors:
        problems.append("the second run's table lies inside another table")
    elif ancestors != ["body", "html"]:
        problems.append("the second run's table lies in %s" % ancestors)
    if table.find(".//table") is not None:
        problems.append("the second run's table holds another table")
    rows = cells_of(table)
    if rows != expected:
        problems.append("its rows are %r" % rows)
    return problems


def check_form(task):
    """The problems of each cut of one form's documents, by cut."""
    directory, form, cuts = task
    import html5lib
    with open(os.path.join(directory, form + "-whole.htm"), "rb") as f:
        original = f.read()
    with open(os.path.join(directory, form + "-second.htm"), "rb") as f:
        second = parse(html5lib, f.read())
    expected = cells_of(second_run_tables(second)[0][0])
    if len(expected) != 4:
        return [(None, ["the second run alone has rows %r" % expected])]
    found = []
    for cut in cuts:
        path = os.path.join(directory, "%s-%d.htm" % (form, cut))
        problems = check(html5lib, path, original, cut, expected,
                         form in VALID_FORMS)
        if problems:
            found.append((cut, ["(...%r): " % original[max(0, cut - 30):cut]] +
                          problems))
    return found


def main():
    program, directory = sys.argv[1], sys.argv[2]
    try:
        import html5lib  # noqa: F401
    except ImportError:
        message = "html5lib not found (Debian: python3-html5lib) for " + \
            sys.executable
        if os.environ.get("TABLELOG_REQUIRE_HTML5LIB") == "1":
            print("FAILED: " + message)
            return 1
        print("SKIPPED: " + message)
        return 0

    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    subprocess.run([program, directory], check=True)

    names = os.listdir(directory)
    forms = sorted(n[:-len("-whole.htm")] for n in names
                   if n.endswith("-whole.htm"))
    tasks = []
    for form in forms:
        with open(os.path.join(directory, form + "-whole.htm"), "rb") as f:
            length = len(f.read())
        pattern = re.compile(re.escape(form) + r"-(\d+)\.htm$")
        cuts = sorted(int(m.group(1)) for m in map(pattern.match, names) if m)
        if not cuts or cuts[-1] != length:
            print("%s: no cuts up to the document's end" % form)
            return 1
        # A few tasks a form, so that the processes share the work.
        for part in range(4):
            tasks.append((directory, form, cuts[part::4]))
    with multiprocessing.Pool() as pool:
        results = pool.map(check_form, tasks)

    walked = sum(len(task[2]) for task in tasks)
    failures = 0
    for (_, form, _), found in zip(tasks, results):
        for cut, problems in sorted(found, key=lambda f: f[0] or 0):
            failures += 1
            if failures <= 10:
                print("%s, cut at byte %s %s%s" % (
                    form, cut, problems[0], "; ".join(problems[1:])))
    print("%d of %d cut documents continued wrongly" % (failures, walked))
    if failures == 0:
        shutil.rmtree(directory, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
