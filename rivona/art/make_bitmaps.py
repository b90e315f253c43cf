#!/usr/bin/env python3
"""Draws the settings page's pictures as 16-colour (4-bit) Windows bitmaps:
zelvar12.bmp, the cash register ЗЕЛВАР-12 with its receipt coming out
(100 x 150), and folder.bmp, the folder button's picture (16 x 16).

    python3 rivona/art/make_bitmaps.py [output folder]
"""
import struct
import sys
from pathlib import Path

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, TEAL, GREY, DARK_GREY, RED, LIME, YELLOW, WHITE = 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 15


class Picture:
    def __init__(self, w, h, background):
        self.w, self.h = w, h
        self.pixels = [[background] * w for _ in range(h)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h - 1, y1) + 1):
            for x in range(max(0, x0), min(self.w - 1, x1) + 1):
                self.pixels[y][x] = colour

    def box(self, x0, y0, x1, y1, fill, edge=BLACK):
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)

    def bmp(self) -> bytes:
        row_bytes = ((self.w * 4 + 31) // 32) * 4
        data = bytearray()
        for y in range(self.h - 1, -1, -1):  # bottom-up rows
            row = bytearray()
            for x in range(0, self.w, 2):
                hi = self.pixels[y][x]
                lo = self.pixels[y][x + 1] if x + 1 < self.w else 0
                row.append((hi << 4) | lo)
            data += row + b"\0" * (row_bytes - len(row))
        palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
        offset = 14 + 40 + len(palette)
        header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 4, 0, len(data), 3780, 3780, 16, 16)
        return header + info + palette + bytes(data)


def register() -> Picture:
    p = Picture(100, 150, GREY)
    # The receipt coming out of the printer slot, with printed lines.
    p.box(30, 6, 70, 46, WHITE)
    for i, y in enumerate(range(10, 44, 4)):
        p.rect(34, y, 66 - (i % 3) * 6, y + 1, DARK_GREY if i != 6 else BLACK)
    # Body: the upper part with the printer and the display.
    p.box(8, 44, 92, 78, WHITE)
    p.rect(9, 45, 91, 77, GREY)
    p.box(24, 44, 76, 50, DARK_GREY)  # printer slot
    p.box(14, 56, 86, 72, BLACK)      # display window
    for i, x in enumerate(range(18, 82, 8)):
        p.rect(x, 60, x + 5, 68, LIME if i < 6 else GREEN)
    # Keyboard: 4 rows of 5 keys, the two request keys in colour.
    p.box(4, 80, 96, 140, DARK_GREY)
    for row in range(4):
        for col in range(5):
            x, y = 10 + col * 17, 85 + row * 13
            colour = WHITE
            if (row, col) == (3, 3):
                colour = YELLOW   # "ФЦ"
            elif (row, col) == (3, 4):
                colour = RED      # "ВВ"
            p.box(x, y, x + 12, y + 9, colour)
    # Drawer.
    p.box(2, 140, 98, 149, DARK_GREY)
    p.rect(40, 144, 60, 145, BLACK)
    return p


def folder() -> Picture:
    p = Picture(16, 16, GREY)
    p.box(1, 3, 7, 6, YELLOW)
    p.box(1, 5, 14, 13, YELLOW)
    p.rect(2, 6, 13, 6, WHITE)
    return p


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    (out / "zelvar12.bmp").write_bytes(register().bmp())
    (out / "folder.bmp").write_bytes(folder().bmp())


if __name__ == "__main__":
    main()
