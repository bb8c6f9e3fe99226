#!/usr/bin/env python3
"""Makes the sample files from the UTF-8 texts beside this script.

The encoded samples are written with glifon's own code tables, read from
src/tables/code_tables.cpp, so that every byte is the one the program expects for the letter
(its cp1251, iso8859-5 and mac tables depart from the published pages in a few places).
cp866 itself comes from Python's codec: it is the hub, and the program's cp866 is the
published page.

    python3 samples/make_samples.py        # from the top of the source tree

What it writes:
    letter.koi8                  letter.utf8 in koi8
    note.cp866 note.koi8 note.cp1251 note.iso note.mac
                                 note.utf8 in each of the five code pages
    mail.eml                     mail.utf8 with a koi8 body in quoted-printable
    mangled.txt                  mangled.utf8, a cp866 text that went twice through a wrong
                                 conversion: read as koi8 and converted to cp866, then read as
                                 cp1251 and converted to cp866
    translit.tab                 a transfile: cp866 letters to Latin letters, one for one
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(HERE, "..", "src", "tables", "code_tables.cpp")


def read_tables():
    """The five toPage tables (cp866 byte -> page byte) as dicts over 0x80..0xFF."""
    with open(TABLES, encoding="utf-8") as f:
        source = f.read()

    def hex_list(name):
        body = re.search(name + r"\s*=\s*\{(.*?)\};", source, re.S).group(1)
        return [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{2})", body)]

    def ranges(name):
        body = re.search(name + r"\[\]\s*=\s*\{(.*?)\};", source, re.S).group(1)
        table = {}
        for first, last, target in re.findall(
                r"\{0x([0-9A-F]+),\s*0x([0-9A-F]+),\s*0x([0-9A-F]+)\}", body):
            first, last, target = int(first, 16), int(last, 16), int(target, 16)
            for b in range(first, last + 1):
                table[b] = target + b - first
        return table

    koi8 = hex_list("kKoi8ToPage")[:128]
    tables = {
        "cp866": {b: b for b in range(0x80, 0x100)},
        "koi8": {0x80 + k: v for k, v in enumerate(koi8)},
        "cp1251": ranges("kCp1251Ranges"),
        "iso": ranges("kIsoRanges"),
        "mac": ranges("kMacRanges"),
    }
    for name, table in tables.items():
        if sorted(table) != list(range(0x80, 0x100)) or \
                sorted(table.values()) != list(range(0x80, 0x100)):
            sys.exit("the %s table in %s is not a permutation of 80..FF" % (name, TABLES))
    return tables


def inverse(table):
    return {v: k for k, v in table.items()}


def through(data, table):
    return bytes(table[b] if b >= 0x80 else b for b in data)


def cp866(text):
    return text.encode("cp866")


def quoted_printable(data):
    """Encodes a mail: the headers stay as they are, the body gets =XX escapes and soft line
    breaks that keep every line within 76 characters."""
    head, body = data.split(b"\n\n", 1)
    lines = []
    for line in body.split(b"\n"):
        pieces = [("=%02X" % b).encode() if b >= 0x80 or b == 0x3D else bytes([b])
                  for b in line]
        out = b""
        for piece in pieces:
            if len(out) + len(piece) > 75:
                lines.append(out + b"=")
                out = b""
            out += piece
        lines.append(out)
    return head + b"\n\n" + b"\n".join(lines)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def text(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return f.read()


# One Latin letter for each Cyrillic one, as Russian was once typed where there was no
# Cyrillic: ч is 4, ш and щ are w, я is q.
TRANSLIT = [
    ("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "ABVGDEEJZIJKLMNOPRSTUFHC4WW'Y'EUQ"),
    ("абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "abvgdeejzijklmnoprstufhc4ww'y'euq"),
]


def main():
    tables = read_tables()
    write("letter.koi8", through(cp866(text("letter.utf8")), tables["koi8"]))

    note = cp866(text("note.utf8"))
    for page in ("cp866", "koi8", "cp1251", "iso", "mac"):
        write("note." + page, through(note, tables[page]))

    mail = through(cp866(text("mail.utf8")), tables["koi8"])
    write("mail.eml", quoted_printable(mail))

    mangled = cp866(text("mangled.utf8"))
    mangled = through(mangled, inverse(tables["koi8"]))
    mangled = through(mangled, inverse(tables["cp1251"]))
    write("mangled.txt", mangled)

    source = "".join(cyrillic for cyrillic, _ in TRANSLIT)
    latin = "".join(latin for _, latin in TRANSLIT)
    assert len(source) == len(latin)
    write("translit.tab", cp866(source) + b"\n" + latin.encode("ascii") + b"\n")


if __name__ == "__main__":
    main()
