#!/usr/bin/env python3
"""Checks that the documents say what the code does, where they repeat a table of it.

  check-docs.py ROOT lines [--manual FILE] [--doc FILE] [--program FILE]
      The script language: every form of a line in the parser's table of words
      (headless/Script.cpp: "wait N polls"), every held key's name (console/HeldKeyNames.cpp)
      and every named escape of a quoted text (console/TextEscapes.h) must be in the reference
      (docs/scripting.md, its table of lines) and in the manual page's SCRIPTS section
      (packaging/zorbling.6), and neither may show a form the table does not have; every word
      the parser compares with must be in a form of the table.
      With --program, the "Script lines:" of its --help must name the table's words in order.
  check-docs.py ROOT layers [--doc FILE]
      The layer table in docs/architecture.md must be the rules of tests/layers/allowed.txt.
  check-docs.py ROOT links
      Every relative link of README.md and docs/*.md must lead to a file of the tree and, with
      a #fragment, to a heading of that file; a page's list of contents (the links to its own
      headings before its first section) must name its sections, in their order.

Prints one line for each thing missing or extra, naming the file, and ends with status 1 if
there is any; with status 2 if a source no longer has the shape this check reads.
"""
import argparse
import pathlib
import re
import subprocess
import sys


class ShapeError(Exception):
    pass


def section(text, start, end, name, where):
    """The text from the line matching start up to the next line matching end."""
    m = re.search(start, text, re.M)
    if not m:
        raise ShapeError(f"{where}: no {name} section")
    rest = text[m.end():]
    n = re.search(end, rest, re.M)
    return rest[: n.start()] if n else rest


def parser_words(root):
    """The table of words that drives the parser (headless/Script.cpp): each word a line starts
    with and the forms of its lines ("wait N polls"); and the other words the parser compares
    with, which must be among the forms' words."""
    text = (root / "headless/Script.cpp").read_text()
    table = re.search(r"kWords\[\] = \{(.*?)^\};", text, re.S | re.M)
    if not table:
        raise ShapeError("headless/Script.cpp: found no kWords table")
    quoted = r'"(?:[^"\\]|\\.)*"'
    entry = r'\{\{"([a-z]+)",\s*\{((?:\s*' + quoted + r',?)*)\s*\}\}'
    words = []
    forms = []
    for word, after in re.findall(entry, table.group(1)):
        words.append(word)
        for f in re.findall(quoted, after):
            f = re.sub(r"\\(.)", r"\1", f[1:-1])
            forms.append(f"{word} {f}" if f else word)
    if not words or len(words) != table.group(1).count("[](LineParser&"):
        raise ShapeError('headless/Script.cpp: not every entry of kWords reads as '
                         '{{"word", {"form", ...}}, [](LineParser& ...')
    others = set(re.findall(r'\b\w+ [!=]= "([a-z]+)"', text))
    return words, forms, others


def held_key_names(root):
    text = (root / "console/HeldKeyNames.cpp").read_text()
    names = re.findall(r'\{"([a-z]+)", k\w+\}', text)
    if not names:
        raise ShapeError("console/HeldKeyNames.cpp: found no {\"name\", kBit} entries")
    return names


def named_escapes(root):
    """The letters of the named escapes of a quoted text, and x of \\xHH."""
    text = (root / "console/TextEscapes.h").read_text()
    table = re.search(r"kNamedEscapes\[\] = \{(.*?)\};", text, re.S)
    if not table:
        raise ShapeError("console/TextEscapes.h: found no kNamedEscapes table")
    found = re.findall(r"\{'(\\\\|[^'\\])',", table.group(1))
    letters = ["\\" if c == "\\\\" else c for c in found]
    if not letters:
        raise ShapeError("console/TextEscapes.h: found no {'letter', byte} entries")
    return letters + ["x"]


def reference_lines(path, where):
    """docs/scripting.md: the first cells of the table of lines, and the section's text."""
    body = section(path.read_text(), r"^## The lines$", r"^## ", '"The lines"', where)
    forms = []
    for row in re.findall(r"^\| *(.*?) *\|", body, re.M):
        forms += re.findall(r"`([^`]+)`", row)
    if not forms:
        raise ShapeError(f"{where}: no table of lines under \"The lines\"")
    return forms, body


def troff_text(line):
    """The text a man-page macro line shows: the words of .B/.I joined by blanks, those of the
    alternating macros (.BI, .BR, ...) joined without, font changes and escapes undone."""
    m = re.match(r"\.([A-Z]{1,2})\s+(.*)", line)
    if not m:
        return line
    words = [w[1:-1] if w.startswith('"') else w for w in re.findall(r'"[^"]*"|\S+', m.group(2))]
    text = (" " if len(m.group(1)) == 1 else "").join(words)
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.replace(r"\(dq", '"').replace(r"\-", "-").replace(r"\e", "\\")


def manual_lines(path, where):
    """The SCRIPTS section of the manual page: the tag of each .TP, and the section's text."""
    body = section(path.read_text(), r"^\.SH SCRIPTS$", r"^\.SH ", "SCRIPTS", where)
    lines = body.splitlines()
    forms = []
    for i, line in enumerate(lines[:-1]):
        if line.strip() == ".TP":
            forms += [f.strip() for f in troff_text(lines[i + 1]).split(", ")]
    if not forms:
        raise ShapeError(f"{where}: no .TP tags in the SCRIPTS section")
    return forms, body


def check_help(program, words):
    """The program's --help names the script lines in one line, "Script lines: a, b, ..."."""
    out = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    m = re.search(r"^Script lines: (.*)$", out, re.M)
    if not m:
        return [f"{program} --help: no 'Script lines:' line"]
    named = [w.strip() for w in m.group(1).split(",")]
    if named == words:
        return []
    return [f"{program} --help: names the lines {', '.join(named)}, not those of the parser's "
            f"table, {', '.join(words)}"]


def check_lines(root, manual, doc, program):
    words, table_forms, others = parser_words(root)
    keys = held_key_names(root)
    escapes = named_escapes(root)
    faults = []
    # A word the parser compares with must be shown in a form of its table.
    shown = {w for f in table_forms for w in f.split()}
    for w in sorted(others - shown):
        faults.append(f"headless/Script.cpp: the parser takes the word '{w}', which no form of "
                      "its table of words shows")
    # How each source shows a held key and an escape: Markdown code, or bold troff where the
    # backslash itself is written \e.
    for where, path, read, shown_key, shown_escape in (
        (doc, root / doc, reference_lines, lambda k: f"`{k}`", lambda e: f"`\\{e}"),
        (manual, root / manual, manual_lines, lambda k: rf"\fB{k}\f",
         lambda e: r"\e" + (r"\e" if e == "\\" else e)),
    ):
        forms, body = read(path, where)
        for f in [f for f in table_forms if f not in forms]:
            faults.append(f"{where}: no line '{f}', which the parser takes")
        for f in [f for f in forms if f not in table_forms]:
            faults.append(f"{where}: a line '{f}', which the parser does not take")
        for k in keys:
            if shown_key(k) not in body:
                faults.append(f"{where}: the held key '{k}' is not named")
        for e in escapes:
            if shown_escape(e) not in body:
                faults.append(f"{where}: the escape \\{e} of a quoted text is not shown")
    if program:
        faults += check_help(program, words)
    return faults


def check_layers(root, doc):
    rule = re.compile(r"^(\S+)\s+->\s+(.*\S)\s*$")
    want = []
    for line in (root / "tests/layers/allowed.txt").read_text().splitlines():
        m = rule.match(line)
        if m and not line.startswith("#"):
            want.append((m.group(1), m.group(2).split()))
    body = section((root / doc).read_text(), r"^## The layers$", r"^## ", '"The layers"', doc)
    found = []
    for line in body.splitlines():
        m = rule.match(line)
        if m and not m.group(1).startswith("zorbling"):
            found.append((m.group(1), m.group(2).split()))
    faults = []
    for layer, allowed in want:
        if (layer, allowed) not in found:
            faults.append(f"{doc}: the layer table lacks '{layer} -> {' '.join(allowed)}'")
    for layer, allowed in found:
        if (layer, allowed) not in want:
            faults.append(f"{doc}: the layer table has '{layer} -> {' '.join(allowed)}', "
                          "which tests/layers/allowed.txt does not")
    return faults


def anchor(heading):
    """The fragment a heading is reached by: lower case, punctuation dropped, blanks as '-'."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def check_links(root):
    faults = []
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    for page in pages:
        where = page.relative_to(root)
        text = re.sub(r"^```.*?^```", "", page.read_text(), flags=re.M | re.S)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, fragment = target.partition("#")
            dest = (page.parent / path).resolve() if path else page
            if not dest.exists():
                faults.append(f"{where}: the link {target} leads to no file")
                continue
            if fragment and dest.suffix == ".md":
                headings = re.findall(r"^#+ (.*)$", dest.read_text(), re.M)
                if fragment not in {anchor(h) for h in headings}:
                    faults.append(f"{where}: the link {target} leads to no heading")
        text = page.read_text()
        first = re.search(r"^## ", text, re.M)
        head = text[: first.start()] if first else ""
        contents = re.findall(r"^- \[[^\]]*\]\(#([^)]*)\)$", head, re.M)
        sections = [anchor(h) for h in re.findall(r"^## (.*)$", text, re.M)]
        if contents and contents != sections:
            missing = [a for a in sections if a not in contents]
            faults.append(f"{where}: the list of contents does not follow the sections"
                          + (f" (it lacks {', '.join(missing)})" if missing else " (their order)"))
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root", type=pathlib.Path)
    ap.add_argument("what", choices=["lines", "layers", "links"])
    ap.add_argument("--manual", default="packaging/zorbling.6")
    ap.add_argument("--doc")
    ap.add_argument("--program")
    a = ap.parse_args()
    try:
        if a.what == "lines":
            faults = check_lines(a.root, a.manual, a.doc or "docs/scripting.md", a.program)
        elif a.what == "layers":
            faults = check_layers(a.root, a.doc or "docs/architecture.md")
        else:
            faults = check_links(a.root)
    except ShapeError as e:
        print(e)
        return 2
    except OSError as e:
        print(f"{e.filename}: {e.strerror}")
        return 2
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
