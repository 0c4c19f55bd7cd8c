#!/usr/bin/env python3
"""Checks every #include "..." of the sources under ROOT against the layer table.

Usage: check-layers.py ROOT TABLE

Prints one line per include the table does not allow, naming the file, the include and the
rule it breaks, and exits with 1 if there was any; exits with 0 when every include is allowed.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
# The checker's own fixtures break the rules on purpose; build folders hold no sources of ours.
SKIPPED = ("tests/layers", ".git")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            layer, arrow, allowed = line.partition("->")
            if not arrow or not layer.strip():
                sys.exit(f"{path}:{number}: expected 'LAYER -> LAYERS', found '{line}'")
            table[layer.strip()] = allowed.split()
    # Layers are folders side by side: one inside another would give its files two layers.
    for inner in table:
        for outer in table:
            if inner != outer and inner.startswith(outer + "/"):
                sys.exit(f"{path}: layer {inner} lies inside layer {outer}")
    return table


def layer_of(path, table):
    """The layer whose folder holds path (relative to the root, with /), or None."""
    for layer in table:
        if path.startswith(layer + "/"):
            return layer
    return None


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        rel = "" if rel == "." else rel
        dirs[:] = sorted(
            d for d in dirs
            if not d.startswith("build")
            and (f"{rel}/{d}" if rel else d) not in SKIPPED
        )
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield f"{rel}/{name}" if rel else name


def check(root, table):
    faults = []
    for path in sources(root):
        layer = layer_of(path, table)
        if layer is None:
            continue
        allowed = table[layer]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quote, name = m.groups()
                where = f"{path}:{number}: #include {quote}{name}{'>' if quote == '<' else quote}"
                if quote == "<":
                    if (name.startswith("SDL") and path.endswith((".h", ".hpp"))
                            and layer != "platform/sdl"):
                        faults.append(f"{where}: only headers in platform/sdl may include SDL")
                    continue
                # A quoted include names a path from the root, or one beside the file.
                target = name
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                if (layer_of(name, table) is None
                        and os.path.exists(os.path.join(root, beside))):
                    target = beside.replace(os.sep, "/")
                to = layer_of(target, table)
                if "*" in allowed or to == layer or to in allowed:
                    continue
                if to is None:
                    faults.append(f"{where}: {layer} may include only {' '.join(allowed)}, "
                                  f"and this header is in no layer")
                else:
                    faults.append(f"{where}: {layer} -> {to} is not allowed "
                                  f"({layer} may include only {' '.join(allowed)})")
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check-layers.py ROOT TABLE")
    root, table_path = sys.argv[1], sys.argv[2]
    faults = check(root, read_table(table_path))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
