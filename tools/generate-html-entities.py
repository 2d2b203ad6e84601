#!/usr/bin/env python3
"""Writes the named character reference table that KTFoundation's markup helpers load.

The table comes from Python's copy of the HTML5 named character references. Only the
names that end in ";" are kept (without the ";"): the decoder reads names between "&"
and ";". The output is a JSON array of [name, text] pairs whose order matters: the
encoder takes the first name it meets for a character, so the familiar HTML 4 names come
first, then the rest, shortest first.

Usage: tools/generate-html-entities.py [output]  (default: KTFoundation/Markup/Resources/html-entities.json)
"""

import html.entities
import json
import os
import sys


def ordered_entries():
    html4 = set(html.entities.name2codepoint)
    entries = []
    for key, text in html.entities.html5.items():
        if not key.endswith(";"):
            continue
        name = key[:-1]
        entries.append((0 if name in html4 else 1, len(name), name, text))
    entries.sort()
    return [[name, text] for _, _, name, text in entries]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    default = os.path.join(root, "KTFoundation", "Markup", "Resources", "html-entities.json")
    output = sys.argv[1] if len(sys.argv) > 1 else default
    entries = ordered_entries()
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write("[\n")
        f.write(",\n".join(json.dumps(e, ensure_ascii=False, separators=(",", ":")) for e in entries))
        f.write("\n]\n")
    print(f"wrote {len(entries)} entities to {output}")


if __name__ == "__main__":
    main()
