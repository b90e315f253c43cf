"""Writes the receipt tables of rivona (Check.dbf, CheckZG.dbf, CheckKN.dbf)
and other small dBase III tables in code page 866 with Debian's python3-dbf.

    write_table(path, "NAME C(40); WIDE N(2,0)", [("Привет", 1)], deleted=[...])
    write_receipt(folder, body=[("Хлеб", 25.5, 2, 1)], header=[("Магазин", 1)], footer=[("Спасибо", 0)])
"""

import os
import sys
import warnings

BODY_FIELDS = "NAME C(60); PRICE N(12,2); KOLVO N(12,3); OTDEL N(2,0)"
LINE_FIELDS = "NAME C(40); WIDE N(2,0)"


def _dbf():
    try:
        import dbf  # noqa: F401
    except ImportError:
        # Debian installs it for the system interpreter only.
        sys.path.append("/usr/lib/python3/dist-packages")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        import dbf
    return dbf


def write_table(path, fields, rows, deleted=()):
    """One table; `rows` are tuples in field order (None: a blank field);
    the rows whose indexes are in `deleted` are marked deleted."""
    dbf = _dbf()
    path = os.fspath(path)
    if os.path.exists(path):
        os.remove(path)
    table = dbf.Table(path, fields, codepage="cp866", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    try:
        for row in rows:
            table.append(tuple(row))
        for index in deleted:
            dbf.delete(table[index])
    finally:
        table.close()
    return path


def write_receipt(folder, body=(), header=(), footer=(), deleted_body=()):
    """The three tables of one receipt in `folder`."""
    os.makedirs(folder, exist_ok=True)
    write_table(os.path.join(folder, "Check.dbf"), BODY_FIELDS, body, deleted_body)
    write_table(os.path.join(folder, "CheckZG.dbf"), LINE_FIELDS, header)
    write_table(os.path.join(folder, "CheckKN.dbf"), LINE_FIELDS, footer)
