#!/usr/bin/env python3
"""Writes corpus_text.utf8: the Russian text of the bench corpus, once, for the unit tests.

The bench corpus (ru-utf8.txt and the same text in the five 8-bit pages, made by the
make-corpus script of the shared bench tools from the Russian manual pages) repeats one base
text until the file is as large as asked. This keeps one copy of that base text, in UTF-8 with
LF line ends: every distinct line of the corpus is in it, and its sentences are the corpus's
sentences. The tests make the 8-bit texts from it through the standard tables, which are
checked against iconv; so a few hundred kilobytes stand for the whole corpus.

    /usr/bin/python3 tests/detect/data/make_corpus_text.py CORPUS_DIR

CORPUS_DIR holds ru-utf8.txt and ru-koi8.txt (any size of at least two copies of the base text).
The script checks that the koi8 file holds the same text, through iconv.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "corpus_text.utf8")


def base_text(data):
    """The text before it repeats: the shortest prefix the file starts with again."""
    probe = data[:256]
    at = data.find(probe, 1)
    while at > 0:
        if data[at:2 * at] == data[:min(at, len(data) - at)]:
            return data[:at]
        at = data.find(probe, at + 1)
    sys.exit("the corpus holds its base text only once; make it larger")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    corpus = sys.argv[1]
    with open(os.path.join(corpus, "ru-utf8.txt"), "rb") as f:
        utf8 = f.read(8_000_000)
    with open(os.path.join(corpus, "ru-koi8.txt"), "rb") as f:
        koi8 = f.read(8_000_000)
    text = base_text(utf8)
    text.decode("utf-8")  # must be valid
    koi8_base = base_text(koi8)
    converted = subprocess.run(["iconv", "-f", "KOI8-R", "-t", "UTF-8"], input=koi8_base,
                               stdout=subprocess.PIPE, check=True).stdout
    if converted != text:
        sys.exit("ru-koi8.txt does not hold the text of ru-utf8.txt")
    if not text.endswith(b"\n"):
        text += b"\n"
    with open(OUTPUT, "wb") as out:
        out.write(text)
    lines = text.split(b"\n")
    print("%s: %d bytes, %d lines (%d distinct)" % (OUTPUT, len(text), len(lines), len(set(lines))))


if __name__ == "__main__":
    main()
