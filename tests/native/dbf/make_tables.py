#!/usr/bin/env python3
"""Writes the reader's test tables into tables/ with python3-dbf (code page
866), and the damaged ones by editing the bytes of good ones. Run it again
after changing it; the tests read the files it wrote.

    python3 tests/native/dbf/make_tables.py
"""

import os
import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "tools" / "demo"))

from receipt_tables import BODY_FIELDS, LINE_FIELDS, write_receipt, write_table  # noqa: E402

OUT = HERE / "tables"


def patched(source: Path, target: Path, edits=(), cut=None):
    data = bytearray(source.read_bytes())
    for offset, value in edits:
        data[offset:offset + len(value)] = value
    if cut is not None:
        data = data[:cut]
    target.write_bytes(bytes(data))


def main():
    OUT.mkdir(exist_ok=True)
    body = OUT / "body3.dbf"
    write_table(body, BODY_FIELDS, [("ХЛЕБ", 12.5, 1.5, 2), ("Молоко", 3.5, 2, 1), ("Сыр", 100, 0.25, 3)],
                deleted=[1])
    write_table(OUT / "empty.dbf", BODY_FIELDS, [])
    write_table(OUT / "alldeleted.dbf", BODY_FIELDS, [("А", 1, 1, 1), ("Б", 2, 2, 2)], deleted=[0, 1])
    # A N(7,2) column: 12.50 is stored with two leading blanks; None is blanks.
    write_table(OUT / "numbers.dbf", "NAME C(12); VAL N(7,2); HALF N(6,1); BIG N(14,0); TXT C(8)",
                [("12.50", 12.5, 2.5, 0, "  42  "),
                 ("blank", None, 3.5, 2147483648, "4.25"),
                 ("neg", -7.25, -2.5, -2147483648, "x1"),
                 ("half", 0.01, 0.5, 2147483647, ""),
                 ("odd", 99.99, 1.5, None, "-17")])
    # dBase itself right-aligns numbers: make row 0's VAL "  12.50" (python3-dbf left-aligns).
    numbers = (OUT / "numbers.dbf").read_bytes()
    first_row = struct.unpack_from("<H", numbers, 8)[0]
    patched(OUT / "numbers.dbf", OUT / "numbers.dbf", edits=[(first_row + 1 + 12, b"  12.50")])
    write_table(OUT / "cyrillic.dbf", "NAME C(10); Mixed C(10)",
                [("ХЛЕБ", "рядом"), ("Ёлка", "абвгдежзий"), ("\u2502стол", "я")])
    write_table(OUT / "kinds.dbf", "D1 D; L1 L; NAME C(4)",
                [(None, True, "a"), (None, False, "b"), (None, None, "c")])
    size = body.stat().st_size
    header_length = struct.unpack_from("<H", body.read_bytes(), 8)[0]
    record_length = struct.unpack_from("<H", body.read_bytes(), 10)[0]
    # Damaged copies of body3.dbf.
    patched(body, OUT / "short_header.dbf", cut=20)
    patched(body, OUT / "descriptors_past_end.dbf", edits=[(8, struct.pack("<H", size + 64))])
    patched(body, OUT / "zero_length.dbf", edits=[(32 + 32 + 16, b"\x00")])
    patched(body, OUT / "unknown_type.dbf", edits=[(32 + 32 * 3 + 11, b"M")])
    patched(body, OUT / "record_length_zero.dbf", edits=[(10, b"\x00\x00")])
    patched(body, OUT / "truncated.dbf", cut=header_length + 2 * record_length + record_length // 2)
    patched(body, OUT / "huge_count.dbf", edits=[(4, struct.pack("<I", 0xFFFFFFFF))])
    # 300 character fields of 255 bytes: a record of 76501 bytes does not fit the header's 16 bits.
    fields = 300
    header = bytearray(32)
    header[0] = 3
    struct.pack_into("<IHH", header, 4, 0, 32 + 32 * fields + 1, 0)
    for k in range(fields):
        d = bytearray(32)
        d[0:5] = f"F{k:04d}".encode()
        d[11] = ord("C")
        d[16] = 255
        header += d
    header += b"\r"
    (OUT / "record_overflow.dbf").write_bytes(bytes(header))
    # Receipt tables for the loading steps.
    write_receipt(OUT / "receipt", body=[("ХЛЕБ", 12.34, 1.5, 2), ("МОЛОКО", 45, 1, 1), ("СОК", 10.5, 2, 8)],
                  header=[("МАГАЗИН", 2), ("КАССА 1", 0), ("", None)],
                  footer=[("СПАСИБО", -1)], deleted_body=[1])
    # The second purchase names department 9, which the image refuses.
    write_receipt(OUT / "refused", body=[("ХЛЕБ", 10, 1, 1), ("ПЛОХОЙ", 5, 1, 9), ("СОК", 3, 1, 2)],
                  header=[("ЗАГОЛОВОК", 0)], footer=[("КОНЕЦ", 0)])
    write_table(OUT / "manylines.dbf", LINE_FIELDS, [(f"СТРОКА {i}", i % 2) for i in range(1, 10)])
    write_table(OUT / "nofield.dbf", "NAME C(10); PRICE N(8,2); KOLVO N(8,3)", [("А", 1, 1)])
    write_table(OUT / "badvalue.dbf", "NAME C(10); PRICE C(8); KOLVO N(8,3); OTDEL N(2,0)",
                [("А", "1.5", 1, 1), ("Б", "дорого", 1, 1)])
    write_table(OUT / "linenowide.dbf", "NAME C(10)", [("А",)])
    print(f"tables written to {OUT}")


if __name__ == "__main__":
    main()
