#!/usr/bin/env python3
"""Writes the small hand-made puzzle files the format tests read (run from this folder; output is checked in).

Each file stands for a shape of file that other programs and publishers write: a diagramless grid marking
black squares with ".", a user-rebus section holding a key table, a grid of blank answers, files cut short,
a scrambled grid with a rebus square and its key, a withheld solution, a stopped timer, and documents the
readers must refuse with a reason.
"""

import json
import struct

SCRAMBLE_KEY = [4, 3, 2, 1]  # the key 4321


def checksum(data, value=0):
    for byte in data:
        value = ((value >> 1) | ((value & 1) << 15)) & 0xFFFF
        value = (value + byte) & 0xFFFF
    return value


def text_checksum(title, author, copyright, clues, notes, value=0):
    for text in (title, author, copyright):
        if text:
            value = checksum(text + b"\0", value)
    for clue in clues:
        value = checksum(clue, value)
    if notes:
        value = checksum(notes + b"\0", value)
    return value


def section(tag, content):
    return tag + struct.pack("<HH", len(content), checksum(content)) + content + b"\0"


def puz(width, height, solution, fill, clues, title=b"Title", author=b"Author", copyright=b"(c)", notes=b"",
        sections=b"", diagramless=False, solution_tag=0, scrambled_checksum=0, version=b"1.4"):
    assert len(solution) == width * height and len(fill) == width * height
    cib = struct.pack("<BBHBBH", width, height, len(clues), 1, 4 if diagramless else 0, solution_tag)
    c_cib = checksum(cib)
    c_file = text_checksum(title, author, copyright, clues, notes, checksum(fill, checksum(solution, c_cib)))
    c_sol, c_fill = checksum(solution), checksum(fill)
    c_text = text_checksum(title, author, copyright, clues, notes)
    masked = bytes([(c_cib & 0xFF) ^ 0x49, (c_sol & 0xFF) ^ 0x43, (c_fill & 0xFF) ^ 0x48, (c_text & 0xFF) ^ 0x45,
                    (c_cib >> 8) ^ 0x41, (c_sol >> 8) ^ 0x54, (c_fill >> 8) ^ 0x45, (c_text >> 8) ^ 0x44])
    header = (struct.pack("<H", c_file) + b"ACROSS&DOWN\0" + struct.pack("<H", c_cib) + masked + version.ljust(4, b"\0")
              + b"\0\0" + struct.pack("<H", scrambled_checksum) + b"\0" * 12 + cib)
    strings = b"".join(s + b"\0" for s in [title, author, copyright] + clues + [notes])
    return header + solution + fill + strings + sections


def clue_texts(count):
    return [b"Clue %d" % (i + 1) for i in range(count)]


def letters_by_columns(solution, width, height):
    return bytes(solution[r * width + c] for c in range(width) for r in range(height) if solution[r * width + c] not in b".:")


def scramble(letters, key):
    """The format's scrambling of the solution letters (read column by column) with a four-digit key."""
    text = list(letters)
    for k in key:
        text = [(((t - 65) + key[i % 4]) % 26) + 65 for i, t in enumerate(text)]
        text = text[k:] + text[:k]
        mid = len(text) // 2
        shuffled = []
        for a, b in zip(text[mid:], text[:mid]):
            shuffled += [a, b]
        if len(text) % 2:
            shuffled.append(text[-1])
        text = shuffled
    return bytes(text)


def with_letters_by_columns(solution, width, height, letters):
    grid = bytearray(solution)
    it = iter(letters)
    for c in range(width):
        for r in range(height):
            if grid[r * width + c] not in b".:":
                grid[r * width + c] = next(it)
    return bytes(grid)


def write(name, data):
    with open(name, "wb") as file:
        file.write(data)


# 3 x 3, centre black: 1 across, 1 down, 2 down, 3 across.
RING = b"CAT" b"O.A" b"WEN"
RING_CLUES = clue_texts(4)

# Diagramless, black squares marked "." as most writers do (and ":" in the middle row, as some do).
write("diagramless-periods.puz", puz(3, 3, b"CA." b"O:A" b"WEN", b"---" b"-.-" b"---", clue_texts(4), diagramless=True))

# A user-rebus section holding a key table instead of one string per square.
write("user-rebus-key-table.puz", puz(3, 3, RING, b"C--" b"-.-" b"---", RING_CLUES, sections=section(b"RUSR", b"1:ENTRY;")))

# A puzzle of blank squares: every white square's answer is a space.
write("blank-squares.puz", puz(3, 3, b"   " b" . " b"   ", b"---" b"-.-" b"---", RING_CLUES))

# A header claiming 255 x 255 squares followed by a few bytes, and a download cut inside the fill grid.
whole = puz(3, 3, RING, b"---" b"-.-" b"---", RING_CLUES)
claims_everything = bytearray(whole[:52])
claims_everything[44] = claims_everything[45] = 255
write("truncated-header.puz", bytes(claims_everything) + b"ABCDEFGHIJ" + b"\0" * 8)
write("truncated-grids.puz", whole[:52 + 9 + 4])

# Scrambled with the key 4321, with a rebus square: its grid letter is a scrambled letter, its answer STAR.
solution = b"STAR" b"EACH" b"ALE." b"TEEN"
fill = b"----" b"----" b"---." b"----"
scrambled = with_letters_by_columns(solution, 4, 4, scramble(letters_by_columns(solution, 4, 4), SCRAMBLE_KEY))
rebus = section(b"GRBS", b"\x02" + b"\0" * 15) + section(b"RTBL", b" 1:STAR;")
write("scrambled-rebus.puz", puz(4, 4, scrambled, fill, clue_texts(8), sections=rebus, solution_tag=0x0004,
                                 scrambled_checksum=checksum(letters_by_columns(solution, 4, 4))))
write("scrambled-rebus.solution", solution)

# Diagramless and scrambled with the key 4321, black squares marked ":" in both grids as some publishers write them.
solution = b"CAT:" b"O:AR" b"WENT" b":EEN"
fill = b"---:" b"-:--" b"----" b":---"
scrambled = with_letters_by_columns(solution, 4, 4, scramble(letters_by_columns(solution, 4, 4), SCRAMBLE_KEY))
write("diagramless-scrambled-colons.puz", puz(4, 4, scrambled, fill, clue_texts(8), diagramless=True, solution_tag=0x0004,
                                              scrambled_checksum=checksum(letters_by_columns(solution, 4, 4))))

# No solution provided: placeholders in every white square, and a timer stopped at 75 seconds.
write("no-solution-stopped-timer.puz", puz(3, 3, b"XXX" b"X.X" b"XXX", b"C--" b"-.-" b"---", RING_CLUES, solution_tag=0x0002,
                                           sections=section(b"LTIM", b"75,1")))

# A rebus square whose grid shows another letter than the answer's first: the writer must show it again.
write("rebus-grid-letter.puz", puz(3, 3, b"1AT" b"O.A" b"WEN", b"---" b"-.-" b"---", RING_CLUES,
                                   sections=section(b"GRBS", b"\x02" + b"\0" * 8) + section(b"RTBL", b" 1:ONE;")))

# NYT JSON a third-party tool wrapped in a list, and one whose clue points past the grid.
nyt = {"puzzle_meta": {"formatType": "Normal", "publishType": "Daily", "title": "T", "printDate": "2024-01-05", "printDotw": 5,
                       "editor": "E", "copyright": "C", "height": 2, "width": 2, "notes": [], "links": [], "layoutExtra": [],
                       "author": "A"},
       "puzzle_data": {"layout": [1, 1, 1, 1], "answers": ["A", "B", "C", "D"],
                       "clues": {"A": [{"clueNum": 1, "clueStart": 0, "clueEnd": 1, "value": "One"},
                                       {"clueNum": 14, "clueStart": 2, "clueEnd": 9, "value": "Far"}],
                                 "D": [{"clueNum": 1, "clueStart": 0, "clueEnd": 2, "value": "Down"}]}}}
with open("nyt-clue-outside.json", "w") as file:
    json.dump(nyt, file)
nyt["puzzle_data"]["clues"]["A"].pop()
with open("nyt-wrapped-in-list.json", "w") as file:
    json.dump([nyt], file)

# Uclick XML whose root is not "crossword".
with open("uclick-wrong-root.xml", "w") as file:
    file.write('<?xml version="1.0"?>\n<puzzle><Width v="3"/><Height v="3"/><AllAnswer v="CATO-AWEN"/></puzzle>\n')
