"""The model's alphabet, shared by scripts/build-model and bench/accuracy/run.

It must agree with src/detect/model_alphabet.cpp character for character: the tables the
training writes are indexed by these classes.
"""

SPACE, FIRST_RUSSIAN, FIRST_LATIN, DIGIT, STOP, SYMBOL, SIGN, LATIN_EXT, OTHER_CYRILLIC, \
    CONTROL, OTHER, SYMBOL_SIGN = 0, 1, 34, 60, 61, 62, 63, 64, 65, 66, 67, 68
CLASS_COUNT = 69
RUSSIAN = "абвгдежзийклмнопрстуфхцчшщъыьэюяё"


def is_sign(cp):
    """Punctuation that stands beside words (not the daggers)."""
    return (cp in (0xA0, 0xA1, 0xAB, 0xAD, 0xBB, 0xBF)
            or (0x2000 <= cp <= 0x206F and cp not in (0x2020, 0x2021)))


def is_symbol_sign(cp):
    """The signs beside digits (currency, section, degree, plus-minus, small figures, micro,
    fractions, × ÷, numero, but not the trade mark)."""
    return (0xA2 <= cp <= 0xA5 or cp == 0xA7 or 0xB0 <= cp <= 0xB3 or cp in (0xB5, 0xB9)
            or 0xBC <= cp <= 0xBE or cp in (0xD7, 0xF7) or 0x20A0 <= cp <= 0x20CF
            or (0x2100 <= cp <= 0x214F and cp != 0x2122))


def classify(ch):
    """(class, upper) of one character."""
    cp = ord(ch)
    if cp < 0x80:
        if ch in " \t\n\r\f\v":
            return SPACE, False
        if "a" <= ch <= "z":
            return FIRST_LATIN + cp - 0x61, False
        if "A" <= ch <= "Z":
            return FIRST_LATIN + cp - 0x41, True
        if "0" <= ch <= "9":
            return DIGIT, False
        if ch in ".,:;!?":
            return STOP, False
        if cp < 0x20 or cp == 0x7F:
            return CONTROL, False
        return SYMBOL, False
    if 0x410 <= cp <= 0x42F:
        return FIRST_RUSSIAN + cp - 0x410, True
    if 0x430 <= cp <= 0x44F:
        return FIRST_RUSSIAN + cp - 0x430, False
    if cp == 0x401:
        return FIRST_RUSSIAN + 32, True
    if cp == 0x451:
        return FIRST_RUSSIAN + 32, False
    if cp <= 0x9F or cp == 0xFFFD:
        return CONTROL, False
    if is_sign(cp):
        return SIGN, False
    if is_symbol_sign(cp):
        return SYMBOL_SIGN, False
    if 0xC0 <= cp <= 0xFF:
        return LATIN_EXT, cp <= 0xDE
    if 0x100 <= cp <= 0x24F:
        return LATIN_EXT, cp % 2 == 0
    if 0x400 <= cp <= 0x40F:
        return OTHER_CYRILLIC, True
    if 0x450 <= cp <= 0x45F:
        return OTHER_CYRILLIC, False
    if 0x460 <= cp <= 0x52F:
        return OTHER_CYRILLIC, cp % 2 == 0
    return OTHER, False


def has_case(cls):
    return FIRST_RUSSIAN <= cls < DIGIT or cls in (LATIN_EXT, OTHER_CYRILLIC)


def base_text(path):
    """The corpus's base text: the corpus file repeats it, so only the first copy counts."""
    with open(path, encoding="utf-8") as f:
        head = f.read(4 << 20)
    again = head.find(head[:400], 1)
    return head if again < 0 else head[:again]


def split_blocks(text):
    """Training blocks and held-out blocks: every tenth block (blank-line separated) is held out."""
    blocks = [b for b in text.split("\n\n") if b.strip()]
    held = blocks[9::10]
    train = [b for i, b in enumerate(blocks) if i % 10 != 9]
    return train, held
