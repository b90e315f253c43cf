#!/usr/bin/env python3
"""Draws the settings page's picture: a cash register with its customer
display on a pole, 61 x 64 pixels, as a 16-colour (4-bit) Windows bitmap."""
import struct
import sys

W, H = 61, 64
# The standard 16-colour palette (index: (r, g, b)).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARK_GREY, GREY, WHITE, GREEN, LIME, TEAL, YELLOW = 0, 8, 7, 15, 2, 10, 6, 11

pixels = [[WHITE] * W for _ in range(H)]


def rect(x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if 0 <= x < W and 0 <= y < H:
                pixels[y][x] = colour


def frame(x0, y0, x1, y1, fill, edge=BLACK):
    rect(x0, y0, x1, y1, edge)
    rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)


# Customer display: a dark box with a green text window, on a pole.
frame(6, 2, 54, 15, DARK_GREY)
frame(9, 5, 51, 12, GREEN)
for i, x in enumerate(range(11, 50, 3)):
    rect(x, 7, x + 1, 10 if i % 4 != 3 else 8, LIME)
rect(29, 16, 31, 30, DARK_GREY)
# Register body with the cashier's display, keyboard and receipt printer.
frame(4, 30, 56, 58, GREY)
frame(8, 33, 26, 39, TEAL)
rect(10, 35, 24, 37, LIME)
rect(38, 26, 50, 31, WHITE)
frame(36, 31, 52, 35, DARK_GREY)
for row in range(3):
    for col in range(6):
        x, y = 9 + col * 7, 42 + row * 5
        frame(x, y, x + 4, y + 3, YELLOW if (row, col) == (2, 5) else WHITE)
# Drawer at the bottom.
frame(2, 58, 58, 63, DARK_GREY)
rect(26, 60, 34, 61, GREY)

row_bytes = ((W * 4 + 31) // 32) * 4
data = bytearray()
for y in range(H - 1, -1, -1):  # bottom-up rows
    row = bytearray()
    for x in range(0, W, 2):
        hi = pixels[y][x]
        lo = pixels[y][x + 1] if x + 1 < W else 0
        row.append((hi << 4) | lo)
    row += b"\0" * (row_bytes - len(row))
    data += row

palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
offset = 14 + 40 + len(palette)
header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(data), 3780, 3780, 16, 16)
with open(sys.argv[1] if len(sys.argv) > 1 else "register.bmp", "wb") as out:
    out.write(header + info + palette + data)
