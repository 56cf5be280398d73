"""Pictures for the picture recipes, and the rows a listing must hold.

  picture_rows.py make FOLDER      writes the test pictures, NAME.png, there
  picture_rows.py rows PNG         the rows a recipe's listing must hold
  picture_rows.py column PNG       the same for a strip of 8 x 8 glyphs cut
                                   into a column, glyph after glyph
  picture_rows.py listing FILE     the rows a listing holds

A row is a line of hexadecimal bytes: top row first, a set bit for each
pixel darker than mid-grey (ITU-R 601 luma below 128) once the picture is
put on white, so that transparent pixels are light.
"""
import sys

from PIL import Image, ImageDraw


def make(folder):
    def save(name, image):
        image.save(f"{folder}/{name}.png")

    save("all_white", Image.new("RGB", (16, 8), "white"))
    save("all_black", Image.new("RGB", (16, 8), "black"))
    image = Image.new("RGB", (16, 8), "white")
    ImageDraw.Draw(image).rectangle((0, 0, 8, 3), fill="black")
    save("black_on_white", image)
    image = Image.new("RGB", (16, 8), "#F0E060")
    ImageDraw.Draw(image).rectangle((2, 1, 12, 5), fill="#2040A0")
    save("colour_on_colour", image)
    image = Image.new("RGBA", (16, 8), (0, 0, 0, 0))
    ImageDraw.Draw(image).rectangle((3, 2, 10, 6), fill=(20, 20, 20, 255))
    save("transparent_background", image)
    # Steps of grey, none near the middle, where tools' sums may differ.
    image = Image.new("L", (16, 8))
    levels = [0, 34, 68, 102, 153, 187, 221, 255]
    for y in range(8):
        for x in range(16):
            image.putpixel((x, y), levels[(x // 2 + y) % 8])
    save("grey_ramp", image)
    # Four glyphs side by side, each unlike the others in every row.
    image = Image.new("RGB", (32, 8), "white")
    draw = ImageDraw.Draw(image)
    for glyph in range(4):
        for y in range(8):
            draw.point((glyph * 8 + (y + glyph) % 8, y), fill="black")
            draw.point((glyph * 8 + glyph, y), fill="black")
    save("glyph_strip", image)


def ink_rows(path):
    image = Image.open(path).convert("RGBA")
    on_white = Image.alpha_composite(Image.new("RGBA", image.size, "white"), image).convert("L")
    width, height = on_white.size
    pixels = on_white.load()
    rows = []
    for y in range(height):
        row = bytearray((width + 7) // 8)
        for x in range(width):
            if pixels[x, y] < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(row)
    return rows


def listing_rows(path):
    rows = []
    for line in open(path, encoding="ascii"):
        if line.startswith("; line "):
            rows.append(bytearray())
        elif line.strip().startswith(".byte"):
            rows[-1] += bytes(int(value, 16) for value in line.split(None, 1)[1].split(","))
    return rows


command, argument = sys.argv[1], sys.argv[2]
if command == "make":
    make(argument)
    sys.exit(0)
if command == "rows":
    rows = ink_rows(argument)
elif command == "column":
    strip = ink_rows(argument)
    rows = [bytearray([row[glyph]]) for glyph in range(len(strip[0])) for row in strip]
else:
    rows = listing_rows(argument)
print("\n".join(row.hex() for row in rows))
