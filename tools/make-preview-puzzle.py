#!/usr/bin/env python3
"""Writes Vantrel/App/Resources/Preview.puz: the 5 x 5 puzzle the settings window shows as its colour sample.

The grid is a word square of our own (STARE, TAPER, APNEA, REEDS, ERASE read the same across and down) with our
own clues. It is part-solved so that the sample shows each check mark: a corrected square, a revealed square and an
incorrect letter. The file is an Across Lite 1.3 file with every checksum and a GEXT section for the marks.

Run it from anywhere; it writes beside the program's other resources:
    python3 tools/make-preview-puzzle.py
"""

import os
import struct

WIDTH = HEIGHT = 5
SOLUTION = ["STARE", "TAPER", "APNEA", "REEDS", "ERASE"]
# What the sample shows entered; "-" is an empty square.
FILL = ["STARE", "TAPER", "APO--", "RE---", "E----"]
# GEXT marks: 0x10 corrected (was incorrect), 0x20 incorrect, 0x40 revealed.
MARKS = {(0, 2): 0x10, (1, 4): 0x40, (2, 2): 0x20}
TITLE = "Preview"
AUTHOR = "Vantrel"
COPYRIGHT = "Vantrel sample puzzle"
NOTES = ""
CLUES = {
    (1, "A"): "Look long and hard",
    (1, "D"): "Gaze without blinking",
    (2, "D"): "Grow narrower toward one end",
    (3, "D"): "A pause in breathing during sleep",
    (4, "D"): "Oboe parts",
    (5, "D"): "Wipe clean",
    (6, "A"): "Thin candle",
    (7, "A"): "What a sleep study may find",
    (8, "A"): "Marsh grasses",
    (9, "A"): "Rub out",
}


def checksum(data, value=0):
    for byte in data:
        value = (value >> 1) | 0x8000 if value & 1 else value >> 1
        value = (value + byte) & 0xFFFF
    return value


def text_checksum(value):
    for text in (TITLE, AUTHOR, COPYRIGHT):
        if text:
            value = checksum(text.encode("latin-1") + b"\0", value)
    for key in sorted(CLUES, key=lambda k: (k[0], k[1])):
        value = checksum(CLUES[key].encode("latin-1"), value)
    if NOTES:
        value = checksum(NOTES.encode("latin-1") + b"\0", value)
    return value


def main():
    for row in range(HEIGHT):
        for column in range(WIDTH):
            assert SOLUTION[row][column] == SOLUTION[column][row], "the square reads the same across and down"
    solution = "".join(SOLUTION).encode("latin-1")
    fill = "".join(FILL).encode("latin-1")
    clues = [CLUES[key] for key in sorted(CLUES, key=lambda k: (k[0], k[1]))]

    cib = struct.pack("<BBHHH", WIDTH, HEIGHT, len(clues), 1, 0)
    cib_sum = checksum(cib)
    overall = text_checksum(checksum(fill, checksum(solution, cib_sum)))
    parts = [cib_sum, checksum(solution), checksum(fill), text_checksum(0)]
    low = bytes(ord(c) ^ (p & 0xFF) for c, p in zip("ICHE", parts))
    high = bytes(ord(c) ^ (p >> 8) for c, p in zip("ATED", parts))

    header = struct.pack("<H12sH4s4s4sH H12s", overall, b"ACROSS&DOWN\0", cib_sum, low, high, b"1.3\0", 0, 0, b"\0" * 12) + cib
    assert len(header) == 0x34
    strings = b"".join(s.encode("latin-1") + b"\0" for s in [TITLE, AUTHOR, COPYRIGHT] + clues + [NOTES])

    flags = bytearray(WIDTH * HEIGHT)
    for (row, column), mark in MARKS.items():
        flags[row * WIDTH + column] = mark
    gext = b"GEXT" + struct.pack("<HH", len(flags), checksum(flags)) + bytes(flags) + b"\0"

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Vantrel", "App", "Resources", "Preview.puz")
    with open(path, "wb") as file:
        file.write(header + solution + fill + strings + gext)
    print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
