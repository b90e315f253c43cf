"""The exchange log as the Wine tests read it (common/ExchangeLog.h writes
it): each line without its time stamp and the hex column's padding,

    "> 00 00 00 01 07 FC 01 FA | read settings 0x07FC password flag, 1 byte, attempt 1/10"
    "< FA | echo right"          "< | echo right (not shown)"  (no byte shown)
    "! COM3 opened at 10416 baud, 8N1"
    '= ПечатьЧека/PrnCheck("500")'

The hex column's width is the driver code's own constant. A file that does
not start with the byte-order mark or does not end a line with CRLF, a line
without its stamp or a known mark, or a bytes line whose column is not padded
as the log pads it raises AssertionError.

A writer's header, four "#" lines (driver, library, process, settings), is
read apart: read_log() gives the headers and the lines, log_lines() the
lines. A header line out of that order or a header cut short raises too."""

import re
from pathlib import Path

BYTE_ORDER_MARK = b"\xef\xbb\xbf"
STAMP = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ")
STAMP_LENGTH = len("2026-12-21 10:00:01.000 ")
HEX_COLUMN = int(re.search(r"kHexColumn = (\d+);",
                           (Path(__file__).resolve().parents[2] / "common" / "ExchangeLog.h")
                           .read_text(encoding="utf-8")).group(1))
# The bytes shown ("**" for a hidden one), a long block's " ... (N bytes)",
# the padding, the text.
BYTES = re.compile(r"((?:[0-9A-F*]{2}(?: [0-9A-F*]{2})*(?: \.\.\. \(\d+ bytes\))?)?)( *) (.*)")


def entry(line: str) -> str:
    """One line of the file as the tests compare it."""
    if "\r" in line or "\n" in line or not STAMP.match(line) or line[STAMP_LENGTH + 1:STAMP_LENGTH + 2] != " ":
        raise AssertionError(f"not a log line: {line!r}")
    mark, rest = line[STAMP_LENGTH], line[STAMP_LENGTH + 2:]
    if mark in "=!":
        return f"{mark} {rest}"
    match = BYTES.fullmatch(rest) if mark in "<>" else None
    if not match or len(match.group(1)) + len(match.group(2)) != max(len(match.group(1)), HEX_COLUMN):
        raise AssertionError(f"no mark or no hex column {HEX_COLUMN} wide: {line!r}")
    hex_bytes = match.group(1)
    return f"{mark} {hex_bytes} | {match.group(3)}" if hex_bytes else f"{mark} | {match.group(3)}"


HEADER_KEYS = ("driver", "library", "process", "settings")


class Header(dict):
    """One writer's header: key -> text after it; `before` counts the log
    lines (not header lines) before it in the file."""

    def __init__(self, before: int):
        super().__init__()
        self.before = before


def read_log(path: Path) -> tuple[list[Header], list[str]]:
    """The headers and the lines of one log file (current or previous)."""
    data = Path(path).read_bytes()
    if not data.startswith(BYTE_ORDER_MARK):
        raise AssertionError(f"{Path(path).name} does not start with the byte-order mark: {data[:16]!r}")
    text = data[len(BYTE_ORDER_MARK):].decode("utf-8")
    if not text.endswith("\r\n"):
        raise AssertionError(f"{Path(path).name} ends in the middle of a line: {text[-80:]!r}")
    headers: list[Header] = []
    lines: list[str] = []
    part = 0   # the header line expected next (0: none open)
    for line in text[:-2].split("\r\n"):
        if STAMP.match(line) and line[STAMP_LENGTH:STAMP_LENGTH + 2] == "# ":
            key, _, value = line[STAMP_LENGTH + 2:].partition(" ")
            if key != HEADER_KEYS[part]:
                raise AssertionError(f"header line out of order ({HEADER_KEYS[part]} expected): {line!r}")
            if part == 0:
                headers.append(Header(len(lines)))
            headers[-1][key] = value
            part = (part + 1) % len(HEADER_KEYS)
            continue
        if part != 0:
            raise AssertionError(f"a header cut short before {line!r}")
        lines.append(entry(line))
    if part != 0:
        raise AssertionError(f"{Path(path).name} ends inside a header")
    return headers, lines


def log_lines(path: Path) -> list[str]:
    """The lines of one log file (the current one or the previous one), without the headers."""
    return read_log(path)[1]
