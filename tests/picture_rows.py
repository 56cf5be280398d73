"""Pictures for the picture recipes, and the rows a listing must hold.

  picture_rows.py make FOLDER          writes each test picture there, as
                                       NAME.png (or .jpg, .gif, .tif), and
                                       NAME.rows, the rows its listing must hold
  picture_rows.py column ROWS          the rows for a strip of 8 x 8 glyphs
                                       (its NAME.rows) cut into a column,
                                       glyph after glyph
  picture_rows.py listing FILE         the rows a listing holds
  picture_rows.py large PNG SIZE BMP   a SIZE x SIZE grey PNG, and a BMP
                                       of the listing it must give

A row is a line of hexadecimal bytes: top row first, a set bit for each
pixel darker than mid-grey (ITU-R 601 luma below 127.5, the middle of 0
to 255) once the picture is put on white paper (each channel c * alpha + 255 * (1 - alpha), on the
stored values), so that transparent pixels are light. The rows come from
the pixels this script puts into each picture, never from reading a file
back: a decoder's mistake cannot agree with itself. Every pixel is at least
4 from the middle, so that tools' rounding cannot move it across, but in
one picture of 8-bit greys, where no rounding comes in: there 127 is dark
and 128 light.
"""
import struct
import sys
import zlib

MARGIN = 4


def luma_on_white(pixel):
    """The grey on paper of an (r, g, b, a) pixel of 8-bit values."""
    r, g, b, a = pixel
    on_white = [c * a / 255 + 255 * (1 - a / 255) for c in (r, g, b)]
    if on_white[0] == on_white[1] == on_white[2]:
        return on_white[0]  # a grey is itself, not the weights' sum of it, which rounds
    return 0.299 * on_white[0] + 0.587 * on_white[1] + 0.114 * on_white[2]


def rows_of(pixels, name, margin=MARGIN):
    """The listing's rows for a picture given as rows of (r, g, b, a)."""
    rows = []
    for y, line in enumerate(pixels):
        row = bytearray((len(line) + 7) // 8)
        for x, pixel in enumerate(line):
            grey = luma_on_white(pixel)
            if abs(grey - 127.5) < margin:
                sys.exit(f"{name}: pixel ({x}, {y}) is {grey:.1f}, too near the middle")
            if grey < 127.5:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(row)
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, width, height, colour_type, bit_depth, scanlines, extra=b""):
    """A PNG of the given scanlines (bytes each, without the filter byte)."""
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    data = zlib.compress(b"".join(b"\0" + line for line in scanlines), 6)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def rgba_png(path, pixels, extra=b""):
    lines = [b"".join(bytes(pixel) for pixel in line) for line in pixels]
    write_png(path, len(pixels[0]), len(pixels), 6, 8, lines, extra)


def rgb_png(path, pixels, extra=b""):
    lines = [b"".join(bytes(pixel[:3]) for pixel in line) for line in pixels]
    write_png(path, len(pixels[0]), len(pixels), 2, 8, lines, extra)


def picture(width, height, paint):
    return [[paint(x, y) for x in range(width)] for y in range(height)]


BLACK, WHITE = (0, 0, 0, 255), (255, 255, 255, 255)


def inside(x, y, box):
    left, top, right, bottom = box
    return left <= x <= right and top <= y <= bottom


def make(folder):
    def save_rows(name, pixels, margin=MARGIN):
        with open(f"{folder}/{name}.rows", "w", encoding="ascii") as file:
            file.write("\n".join(row.hex() for row in rows_of(pixels, name, margin)) + "\n")

    def png(name, pixels, write=rgb_png, extra=b""):
        write(f"{folder}/{name}.png", pixels, extra)
        save_rows(name, pixels)

    png("all_white", picture(16, 8, lambda x, y: WHITE))
    png("all_black", picture(16, 8, lambda x, y: BLACK))
    png("black_on_white", picture(16, 8, lambda x, y: BLACK if inside(x, y, (0, 0, 8, 3)) else WHITE))
    png("colour_on_colour",
        picture(16, 8, lambda x, y: (0x20, 0x40, 0xA0, 255) if inside(x, y, (2, 1, 12, 5)) else (0xF0, 0xE0, 0x60, 255)))
    png("transparent_background",
        picture(16, 8, lambda x, y: (20, 20, 20, 255) if inside(x, y, (3, 2, 10, 6)) else (0, 0, 0, 0)), rgba_png)

    # Steps of grey as one 8-bit channel.
    levels = [0, 34, 68, 102, 153, 187, 221, 255]
    grey = picture(16, 8, lambda x, y: (levels[(x // 2 + y) % 8],) * 3 + (255,))
    write_png(f"{folder}/grey_ramp.png", 16, 8, 0, 8, [bytes(p[0] for p in line) for line in grey])
    save_rows("grey_ramp", grey)

    # The threshold itself, on 8-bit greys stored as they are: 127 and
    # below dark, 128 and above light.
    middle = [126, 127, 128, 129, 127, 128, 0, 255]
    at_middle = picture(16, 8, lambda x, y: (middle[(x + y) % 8],) * 3 + (255,))
    write_png(f"{folder}/grey_threshold.png", 16, 8, 0, 8, [bytes(p[0] for p in line) for line in at_middle])
    save_rows("grey_threshold", at_middle, margin=0)

    # 16 bits of grey: dark greys whose low byte is large and light ones
    # whose low byte is small, so that a tool that keeps the low byte, or
    # clips the value to 255, gets them wrong; two of them 4 levels either
    # side of the middle (0x7BF0, 0x8510), so that a scale 4% off does too.
    levels16 = [0x0000, 0x10FF, 0x7BF0, 0x70FF, 0x8C00, 0x8510, 0xD0FF, 0xFFFF]
    values = [[levels16[(x + y) % 8] for x in range(16)] for y in range(8)]
    write_png(f"{folder}/grey_16_bit.png", 16, 8, 0, 16,
              [b"".join(struct.pack(">H", v) for v in line) for line in values])
    save_rows("grey_16_bit", [[(v / 65535 * 255,) * 3 + (255,) for v in line] for line in values])

    # RGB with a tRNS colour: the key colour (dark) is transparent paper;
    # a dark colour one step from it is ink.
    key = (10, 10, 10)
    keyed = picture(16, 8, lambda x, y: (20, 20, 20, 255) if (x + y) % 3 == 0 else key + (255,))
    rgb_png(f"{folder}/transparent_colour.png", keyed, chunk(b"tRNS", struct.pack(">HHH", *key)))
    save_rows("transparent_colour", [[(0, 0, 0, 0) if p[:3] == key else p for p in line] for line in keyed])

    # A palette, one entry of it see-through (a tRNS chunk of alphas).
    palette = [(0, 0, 0, 255), (255, 255, 255, 255), (40, 40, 200, 255), (0, 0, 0, 0), (230, 200, 20, 255)]
    indexed = [[(x * 3 + y) % 5 for x in range(16)] for y in range(8)]
    plte = chunk(b"PLTE", bytes(c for entry in palette for c in entry[:3]))
    trns = chunk(b"tRNS", bytes(entry[3] for entry in palette))
    write_png(f"{folder}/palette.png", 16, 8, 3, 8, [bytes(line) for line in indexed], plte + trns)
    save_rows("palette", [[palette[i] for i in line] for line in indexed])

    # Partial alpha, as on anti-aliased edges: black and a dark grey at
    # alphas either side of where each turns dark on white paper (black
    # above 127, (64, 64, 64) above 169).
    alphas = [0, 40, 100, 115, 140, 160, 201, 255]
    partial = picture(16, 8, lambda x, y: ((0, 0, 0) if y < 4 else (64, 64, 64)) + (alphas[(x + y) % 8],))
    png("partial_alpha", partial, rgba_png)
    grey_alphas = [0, 100, 150, 160, 180, 190, 220, 255]
    partial_grey = picture(16, 8, lambda x, y: (64, 64, 64, grey_alphas[(x + 2 * y) % 8]))
    png("partial_alpha_grey", partial_grey, rgba_png)

    # The colour space chunks ImageMagick writes: gamma 1/2.2, sRGB, and
    # chromaticities; the pixels are meant as stored.
    chromaticities = struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)
    space = chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"cHRM", chromaticities) + chunk(b"sRGB", b"\0")
    png("colour_space_chunks", picture(16, 8, lambda x, y: BLACK if (x * y) % 5 == 1 else (200, 240, 160, 255)),
        rgb_png, space)

    # Colours near the middle whose grey differs between weightings:
    # (255, 80, 80) is 132 on ITU-R 601 but 117 on Rec. 709, (0, 190, 0)
    # 112 against 136; and greys just either side of the middle.
    near = [(255, 80, 80, 255), (0, 190, 0, 255), (122, 122, 122, 255), (134, 134, 134, 255),
            (80, 80, 255, 255), (255, 255, 0, 255), (200, 100, 0, 255), (0, 150, 150, 255)]
    png("near_the_middle", picture(16, 8, lambda x, y: near[(x + y) % 8]))

    # Widths that are not a multiple of 8: the bits past the width stay
    # clear. The last column is ink in every row.
    png("width_9", picture(9, 4, lambda x, y: BLACK if x == 8 or (x + y) % 3 == 0 else WHITE))
    png("width_10000", picture(10000, 2, lambda x, y: BLACK if (x // 7 + y) % 2 == 0 or x == 9999 else WHITE))

    # Four glyphs side by side, each unlike the others in every row.
    png("glyph_strip", picture(32, 8, lambda x, y: BLACK if x % 8 == (y + x // 8) % 8 or x % 8 == x // 8 else WHITE))

    # Other kinds of file, written by Pillow from the same pixels. The
    # JPEG's ink and paper fill whole 8 x 8 blocks, which its compression
    # keeps far from the middle.
    from PIL import Image

    def other(name, extension, pixels, mode, **options):
        image = Image.new("RGBA", (len(pixels[0]), len(pixels)))
        image.putdata([p for line in pixels for p in line])
        image = image.convert(mode) if mode != "RGBA" else image
        image.save(f"{folder}/{name}.{extension}", **options)
        save_rows(name, pixels)

    other("jpeg", "jpg", picture(16, 16, lambda x, y: BLACK if (x // 8 + y // 8) % 2 == 0 else WHITE), "RGB",
          quality=95)
    other("tiff", "tif", picture(16, 8, lambda x, y: (30, 60, 90, 255) if inside(x, y, (2, 2, 13, 5)) else (0, 0, 0, 0)),
          "RGBA", compression="tiff_lzw")
    gif = picture(16, 8, lambda x, y: BLACK if inside(x, y, (1, 1, 6, 6)) else (0, 0, 0, 0) if x > 10 else WHITE)
    image = Image.new("P", (16, 8))
    image.putpalette([0, 0, 0, 255, 255, 255, 0, 0, 0])  # 2: the transparent entry, itself black
    image.putdata([0 if p == BLACK else 1 if p == WHITE else 2 for line in gif for p in line])
    image.save(f"{folder}/gif.gif", transparency=2)
    save_rows("gif", gif)

    # A CMYK JPEG: ink, paper and two colours in whole 8 x 8 blocks.
    blocks = [BLACK, WHITE, (0x20, 0x40, 0xA0, 255), (0xF0, 0xE0, 0x60, 255), WHITE, BLACK]
    other("cmyk_jpeg", "jpg", picture(24, 16, lambda x, y: blocks[x // 8 + 3 * (y // 8)]), "CMYK", quality=95)

    # A JPEG to be shown turned a quarter clockwise (EXIF Orientation 6),
    # as viewers show it: its rows are those of the turned picture.
    shown = picture(16, 24, lambda x, y: BLACK if (x // 8, y // 8) in ((0, 0), (1, 1), (0, 2)) else WHITE)
    stored = [[shown[x][len(shown[0]) - 1 - y] for x in range(len(shown))] for y in range(len(shown[0]))]
    image = Image.new("RGB", (len(stored[0]), len(stored)))
    image.putdata([p[:3] for line in stored for p in line])
    exif = Image.Exif()
    exif[0x0112] = 6
    image.save(f"{folder}/orientation.jpg", quality=95, exif=exif)
    save_rows("orientation", shown)

    # Several frames or pages: the first is the picture, as viewers show
    # it before playing; the others differ from it in every row.
    def frames(name, extension, **options):
        pictures = [picture(16, 8, lambda x, y, k=k: BLACK if (x + k) % 4 == y % 4 else WHITE) for k in range(3)]
        images = []
        for pixels in pictures:
            image = Image.new("RGB", (16, 8))
            image.putdata([p[:3] for line in pixels for p in line])
            images.append(image)
        images[0].save(f"{folder}/{name}.{extension}", save_all=True, append_images=images[1:], **options)
        save_rows(name, pictures[0])
    frames("animated_gif", "gif", duration=100, loop=0)
    frames("animated_png", "png", duration=100, loop=0)
    frames("two_pages", "tif")

    # Narrower than a byte: the bits past the width stay clear.
    for width in 1, 5, 7:
        png(f"width_{width}", picture(width, 3, lambda x, y: BLACK if (x + y) % 2 == 0 or x == width - 1 else WHITE))

    # 16-bit greys from 128 below the middle (32767.5 of 65535) to 128
    # above it, each its own pixel: 32767 and below dark.
    ramp = [[32640 + x + 32 * y for x in range(32)] for y in range(8)]
    write_png(f"{folder}/grey_16_bit_middle.png", 32, 8, 0, 16,
              [b"".join(struct.pack(">H", v) for v in line) for line in ramp])
    save_rows("grey_16_bit_middle", [[(v / 65535 * 255,) * 3 + (255,) for v in line] for line in ramp], margin=0)

    # TIFFs whose colours are stored multiplied by their alpha (ExtraSamples
    # 1), in colour (little-endian) and in grey (big-endian): grey 36 at
    # alpha 155 lies on paper as 136, light; taken as not multiplied it
    # would be 122, dark. Pillow writes the values given, in the byte order
    # and with the ExtraSamples of its table.
    from PIL import TiffImagePlugin
    stored = picture(16, 8, lambda x, y: (36, 36, 36, 155) if x < 8 else (20, 20, 20, 255) if y < 4 else (0, 0, 0, 0))
    as_given = dict(TiffImagePlugin.SAVE_INFO)
    TiffImagePlugin.SAVE_INFO["RGBA"] = ("RGBA", TiffImagePlugin.II, 2, 1, (8, 8, 8, 8), 1)
    TiffImagePlugin.SAVE_INFO["LA"] = ("LA", TiffImagePlugin.MM, 1, 1, (8, 8), 1)
    for name, mode in ("associated_alpha", "RGBA"), ("associated_alpha_grey", "LA"):
        other(name, "tif", stored, mode)
        save_rows(name, [[tuple(c * 255 / p[3] for c in p[:3]) + (p[3],) if p[3] else p for p in line]
                         for line in stored])
    TiffImagePlugin.SAVE_INFO.update(as_given)

    # Files cut short in their pixels: no tool can read them whole.
    noise = picture(64, 64, lambda x, y: BLACK if (x * 7 + y * 13) % 5 < 2 else WHITE)
    for name, extension in ("truncated", "png"), ("truncated_jpeg", "jpg"), ("truncated_gif", "gif"):
        other(name, extension, noise, "RGB")
        with open(f"{folder}/{name}.{extension}", "r+b") as file:
            file.truncate(len(file.read()) // 2)
        with open(f"{folder}/{name}.rows", "w", encoding="ascii") as file:
            file.write("no rows\n")


def listing_rows(path):
    rows = []
    for line in open(path, encoding="ascii"):
        if line.startswith("; line "):
            rows.append(bytearray())
        elif line.strip().startswith(".byte"):
            rows[-1] += bytes(int(value, 16) for value in line.split(None, 1)[1].split(","))
    return rows


def large(path, size, bmp_path):
    """A SIZE x SIZE grey PNG of stripes, ink where (x // 5 + y // 3) is
    even, and a BMP whose listing is the one a recipe's must be."""
    line = [bytes(0 if (x // 5 + parity) % 2 == 0 else 255 for x in range(size)) for parity in (0, 1)]
    write_png(path, size, size, 0, 8, [line[(y // 3) % 2] for y in range(size)])
    stride = (size + 31) // 32 * 4
    packed = []
    for parity in (0, 1):
        row = bytearray(stride)
        for x in range(size):
            if (x // 5 + parity) % 2 == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        packed.append(bytes(row))
    header = b"BM" + struct.pack("<IHHI", 62 + stride * size, 0, 0, 62)
    header += struct.pack("<IiiHHIIiiII", 40, size, size, 1, 1, 0, stride * size, 0, 0, 2, 2)
    with open(bmp_path, "wb") as file:
        # Stored rows in listing order: line 1 first.
        file.write(header + b"\0\0\0\0\xff\xff\xff\0" + b"".join(packed[(y // 3) % 2] for y in range(size)))


command, argument = sys.argv[1], sys.argv[2]
if command == "make":
    make(argument)
    sys.exit(0)
if command == "large":
    large(argument, int(sys.argv[3]), sys.argv[4])
    sys.exit(0)
if command == "column":
    strip = [bytes.fromhex(line) for line in open(argument, encoding="ascii").read().split()]
    rows = [bytearray([row[glyph]]) for glyph in range(len(strip[0])) for row in strip]
elif command == "listing":
    rows = listing_rows(argument)
else:
    sys.exit(f"no such command: {command}")
print("\n".join(row.hex() for row in rows))
