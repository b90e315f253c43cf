#!/usr/bin/env python3
"""zv-tables: writes the three receipt tables of rivona.dll (Check.dbf,
CheckZG.dbf, CheckKN.dbf) from one text file, so that a receipt can be tried
without 1С. Python 3 only, no other package; runs on Windows and Linux.

    python zv-tables.py RECEIPT.txt [FOLDER]

FOLDER (default: the text file's folder) gets the three tables, written as
1С's XBase object writes them: dBase III, texts in code page 866. The text
file (UTF-8, with or without a byte-order mark, or Windows-1251):

    # a comment; blank lines are skipped
    [ЗАГОЛОВОК]                 (or [CheckZG]) one header line a row: TEXT[;WIDE]
    МАГАЗИН ЗЕЛВАР;1            WIDE 1: double width; missing or 0: normal
    [ПОКУПКИ]                   (or [Check]) one purchase a row: NAME;PRICE;QUANTITY;DEPARTMENT
    ХЛЕБ РЖАНОЙ;12.34;2;1       a decimal point or comma; department 1..8
    [ОКОНЧАНИЕ]                 (or [CheckKN]) footer lines, as the header
    СПАСИБО ЗА ПОКУПКУ

The fields are split from the right, so a name may hold ";". A header or
footer text that holds ";" ends with ";0" (or ";1"). A value the table cannot
hold is refused with its line number and nothing is written: a name longer
than its field (Check.dbf 51 characters, three register lines of 17;
CheckZG/CheckKN 17), a price with more than 2 decimals, a quantity with more
than 3, a character the driver would read back as another one (only Latin,
digits, punctuation and the Cyrillic letters А..я except Ё/ё are safe: the
driver converts only those from code page 866).

Exit codes: 0 written; 1 the text has errors (each printed); 2 bad command
line or unreadable file; 3 a table could not be written.
"""

import datetime
import os
import struct
import sys
from dataclasses import dataclass, field

BODY_NAME_WIDTH = 51      # three register lines of 17 characters
LINE_NAME_WIDTH = 17      # the register prints 17 characters a line
# Field layouts: (name, type, length, decimals). The driver reads the fields by name.
BODY_FIELDS = [("NAME", "C", BODY_NAME_WIDTH, 0), ("PRICE", "N", 12, 2),
               ("KOLVO", "N", 12, 3), ("OTDEL", "N", 2, 0)]
LINE_FIELDS = [("NAME", "C", LINE_NAME_WIDTH, 0), ("WIDE", "N", 1, 0)]

SECTIONS = {  # section word (upper case) -> table
    "ЗАГОЛОВОК": "CheckZG.dbf", "CHECKZG": "CheckZG.dbf",
    "ПОКУПКИ": "Check.dbf", "CHECK": "Check.dbf",
    "ОКОНЧАНИЕ": "CheckKN.dbf", "CHECKKN": "CheckKN.dbf",
}
TABLES = ("Check.dbf", "CheckZG.dbf", "CheckKN.dbf")
FIELDS = {"Check.dbf": BODY_FIELDS, "CheckZG.dbf": LINE_FIELDS, "CheckKN.dbf": LINE_FIELDS}


class ReceiptTextError(Exception):
    """The text's errors, one "line N: ..." each."""

    def __init__(self, errors):
        super().__init__("\n".join(errors))
        self.errors = errors


@dataclass
class Receipt:
    tables: dict = field(default_factory=lambda: {name: [] for name in TABLES})


def safe_character(c: str) -> bool:
    """True when code page 866 holds C at a place the driver converts back to it."""
    return " " <= c <= "~" or "А" <= c <= "я"


def decode_text(data: bytes) -> str:
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1251")


def parse_number(text: str, decimals: int, what: str) -> float:
    t = text.strip().replace(",", ".")
    try:
        value = float(t)
    except ValueError:
        raise ValueError(f"{what} «{text.strip()}» is not a number") from None
    if "." in t and len(t.split(".", 1)[1]) > decimals:
        raise ValueError(f"{what} {t} has more than {decimals} decimals")
    return value


def check_name(text: str, width: int) -> str:
    bad = sorted({c for c in text if not safe_character(c)})
    if bad:
        raise ValueError("the driver would read " + ", ".join(f"«{c}»" for c in bad)
                         + " as another character (use А..я, Latin, digits and punctuation; no Ё)")
    if len(text) > width:
        raise ValueError(f"«{text}» is {len(text)} characters, the field holds {width}")
    return text


def parse_receipt(text: str) -> Receipt:
    receipt = Receipt()
    errors = []
    table = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            table = SECTIONS.get(line[1:-1].strip().upper())
            if table is None:
                errors.append(f"line {number}: unknown section {line} "
                              "(ЗАГОЛОВОК, ПОКУПКИ, ОКОНЧАНИЕ)")
            continue
        try:
            if table is None:
                raise ValueError("a row before the first section ([ЗАГОЛОВОК], [ПОКУПКИ], [ОКОНЧАНИЕ])")
            if table == "Check.dbf":
                parts = line.rsplit(";", 3)
                if len(parts) != 4:
                    raise ValueError("a purchase is NAME;PRICE;QUANTITY;DEPARTMENT")
                name, price, quantity, department = parts
                department = department.strip()
                if not department.lstrip("-").isdigit() or not -9 <= int(department) <= 99:
                    raise ValueError(f"department «{department}» is not a whole number the field holds")
                row = (check_name(name.rstrip(), BODY_NAME_WIDTH), parse_number(price, 2, "price"),
                       parse_number(quantity, 3, "quantity"), int(department))
            else:
                name, wide = line, "0"
                if ";" in line:
                    name, wide = line.rsplit(";", 1)
                    wide = wide.strip()
                if wide not in ("0", "1"):
                    raise ValueError(f"WIDE «{wide}» is neither 0 nor 1")
                row = (check_name(name.rstrip(), LINE_NAME_WIDTH), int(wide))
            receipt.tables[table].append(row)
        except ValueError as problem:
            errors.append(f"line {number}: {problem}")
    if errors:
        raise ReceiptTextError(errors)
    return receipt


def number_cell(value: float, length: int, decimals: int) -> bytes:
    text = f"{value:{length}.{decimals}f}" if decimals else f"{int(round(value)):{length}d}"
    if len(text) > length:
        raise ValueError(f"{value} does not fit a field of {length}")
    return text.encode("ascii")


def dbf_bytes(fields, rows, today: datetime.date) -> bytes:
    """A dBase III table: header, field descriptors, records, end mark."""
    record_length = 1 + sum(length for _, _, length, _ in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack("<BBBBIHH20x", 0x03, today.year - 1900, today.month, today.day,
                                len(rows), header_length, record_length))
    for name, kind, length, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), length, decimals)
    out += b"\r"
    for row in rows:
        record = bytearray(b" ")
        for (_, kind, length, decimals), value in zip(fields, row):
            if kind == "C":
                record += value.encode("cp866").ljust(length, b" ")
            else:
                record += number_cell(value, length, decimals)
        out += record
    out += b"\x1a"
    return bytes(out)


def write_tables(receipt, folder, today=None):
    today = today or datetime.date.today()
    written = []
    os.makedirs(folder, exist_ok=True)
    for name in TABLES:
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(dbf_bytes(FIELDS[name], receipt.tables[name], today))
        written.append(path)
    return written


def main(argv) -> int:
    if len(argv) not in (2, 3) or argv[1] in ("-h", "--help", "/?"):
        print(__doc__.split("\n\n")[1].strip(), file=sys.stderr)
        print("usage: zv-tables RECEIPT.txt [FOLDER]", file=sys.stderr)
        return 2
    source = argv[1]
    folder = argv[2] if len(argv) == 3 else (os.path.dirname(os.path.abspath(source)))
    try:
        with open(source, "rb") as f:
            text = decode_text(f.read())
    except OSError as problem:
        print(f"zv-tables: cannot read {source}: {problem.strerror}", file=sys.stderr)
        return 2
    try:
        receipt = parse_receipt(text)
    except ReceiptTextError as problem:
        for error in problem.errors:
            print(f"{source}: {error}", file=sys.stderr)
        return 1
    try:
        paths = write_tables(receipt, folder)
    except OSError as problem:
        print(f"zv-tables: cannot write in {folder}: {problem.strerror}", file=sys.stderr)
        return 3
    for path, name in zip(paths, TABLES):
        print(f"{path}: {len(receipt.tables[name])} rows")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
