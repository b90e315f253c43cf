#!/usr/bin/env python3
"""Writes the seed corpora of the file-fed fuzz targets from the native
tests' tables (tests/native/dbf/tables, made by python3-dbf):
  corpus/dbf_table/       each small table as it is
  corpus/receipt_tables/  the receipt scenarios as one input each (a mode
                          byte, then Check.dbf, CheckZG.dbf, CheckKN.dbf,
                          each with a 16-bit big-endian length)
  corpus/cp1251/          Russian and mixed texts in code page 1251
The wire-fed targets record their own seeds (./run fuzz-seeds)."""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
TABLES = HERE.parent / "native" / "dbf" / "tables"
CORPUS = HERE / "corpus"
MAX_TABLE = 2048   # keeps each corpus a few KB


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def receipt(mode, folder, body=None, header=None, footer=None):
    out = bytes([mode])
    for name, override in (("Check.dbf", body), ("CheckZG.dbf", header), ("CheckKN.dbf", footer)):
        data = override if override is not None else (TABLES / folder / name).read_bytes()
        out += struct.pack(">H", len(data)) + data
    return out


def main():
    for table in sorted(TABLES.glob("*.dbf")):
        data = table.read_bytes()
        if len(data) <= MAX_TABLE:
            write("dbf_table", table.stem, data)
    for sub in ("receipt", "refused"):
        for table in sorted((TABLES / sub).glob("*.dbf")):
            write("dbf_table", f"{sub}-{table.stem}", table.read_bytes())

    write("receipt_tables", "receipt-mode1", receipt(1, "receipt"))
    write("receipt_tables", "receipt-mode3", receipt(3, "receipt"))
    write("receipt_tables", "receipt-keep-mode", receipt(7, "receipt"))
    write("receipt_tables", "refused", receipt(1, "refused"))
    write("receipt_tables", "body3-lines", receipt(0, "receipt", body=(TABLES / "body3.dbf").read_bytes(),
                                                   header=(TABLES / "manylines.dbf").read_bytes(),
                                                   footer=(TABLES / "linenowide.dbf").read_bytes()))

    texts = [
        "ХЛЕБ РЖАНОЙ 0,5 кг",
        "Ошибка интерфейса! №12 «касса»",
        "Чековый On-Line: ЗЕЛВАР-12 / ЗЕЛВАР-15",
        "ёЁ ЇїЄєІіЎў € ‰ ™ — “”",
    ]
    for i, t in enumerate(texts, 1):
        write("cp1251", f"text{i}", t.encode("cp1251"))
    write("cp1251", "all-bytes", bytes(range(256)))
    write("cp1251", "utf8", "Привет, мир".encode("utf-8"))


if __name__ == "__main__":
    main()
