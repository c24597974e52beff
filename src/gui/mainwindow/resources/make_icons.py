#!/usr/bin/python3
"""Draws the program's icons: the open command's picture and the application icon.

Run with /usr/bin/python3 (needs PIL) from this folder; the PNGs are committed.
"""
from PIL import Image, ImageDraw


def open_csv_icon():
    """16x16: an open folder with a small table sheet in it."""
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # folder back
    d.polygon([(0, 3), (5, 3), (6, 4), (13, 4), (13, 14), (0, 14)], fill=(214, 160, 40), outline=(140, 95, 10))
    # sheet
    d.rectangle([3, 1, 12, 11], fill=(255, 255, 255), outline=(90, 90, 90))
    for y in (4, 7):
        d.line([(4, y), (11, y)], fill=(60, 140, 60))
    d.line([(7, 2), (7, 10)], fill=(60, 140, 60))
    # folder front
    d.polygon([(0, 14), (2, 8), (15, 8), (13, 14)], fill=(245, 200, 80), outline=(140, 95, 10))
    return img


def app_icon(size):
    """A 3x3 matrix of similarity cells on a blue tile, light along the diagonal."""
    scale = size / 48
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([1 * scale, 1 * scale, 46 * scale, 46 * scale], radius=8 * scale,
                        fill=(38, 84, 160), outline=(20, 50, 110), width=max(1, round(scale)))
    colours = [
        [(255, 255, 255), (255, 255, 0), (255, 255, 128)],
        [(255, 255, 0), (255, 255, 255), (200, 220, 240)],
        [(255, 255, 128), (200, 220, 240), (255, 255, 255)],
    ]
    cell = 11 * scale
    left = 7.5 * scale
    for r in range(3):
        for c in range(3):
            x = left + c * (cell + 1.5 * scale)
            y = left + r * (cell + 1.5 * scale)
            d.rectangle([x, y, x + cell, y + cell], fill=colours[r][c])
    return img


if __name__ == "__main__":
    open_csv_icon().save("open-csv.png", optimize=True)
    for size in (48, 128):
        app_icon(size).save(f"tavrin-{size}.png", optimize=True)
