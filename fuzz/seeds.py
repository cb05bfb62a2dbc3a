#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The targets read their parameters with LLVM's FuzzedDataProvider: numbers are taken from the end
of the input, one after the other, and text from its front. Input.number() records the numbers in
the order the target takes them; build() puts them at the end in reverse.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Input:
    def __init__(self):
        self.tail = []  # bytes in the order the target consumes them from the end
        self.front = b""

    def byte(self, value):
        self.tail.append(value & 0xFF)
        return self

    def boolean(self, value):
        return self.byte(1 if value else 0)

    def in_range(self, value, low, high):
        """ConsumeIntegralInRange: as many bytes as the range needs, most significant first."""
        span = high - low
        offset = value - low
        count = 0
        while count < 8 and (span >> (8 * count)) > 0:
            count += 1
        for i in reversed(range(count)):
            self.byte(offset >> (8 * i))
        return self

    def int32(self, value):
        return self.in_range(value, -(2**31), 2**31 - 1)

    def text(self, value):
        self.front = value if isinstance(value, bytes) else value.encode("utf-8")
        return self

    def build(self):
        return self.front + bytes(reversed(self.tail))


def frame(inp, width, height, alpha, extra_stride=0, runs=True, max_side=48):
    """Appends a frame description: alpha(x, y) gives each pixel's alpha."""
    inp.in_range(width, 1, max_side).in_range(height, 1, max_side).in_range(extra_stride, 0, 3)
    inp.boolean(runs)
    values = [alpha(x, y) for y in range(height) for x in range(width)]
    if not runs:
        for v in values:
            inp.byte(v)
        return inp
    i = 0
    while i < len(values):
        j = i
        while j < len(values) and values[j] == values[i] and j - i < 64:
            j += 1
        inp.byte(values[i]).in_range(j - i, 1, 64)
        i = j
    return inp


def rect(x0, y0, x1, y1, inside=255):
    return lambda x, y: inside if x0 <= x <= x1 and y0 <= y <= y1 else 0


def diamond(cx, cy, r):
    return lambda x, y: 255 if abs(x - cx) + abs(y - cy) <= r else 0


def two_blobs(x, y):
    return 255 if rect(2, 2, 13, 13)(x, y) or rect(18, 4, 24, 10)(x, y) else 0


def noise(x, y):
    return (x * 73 + y * 151 + x * y * 29) % 256


def ring(x, y):
    return 200 if rect(3, 3, 20, 20)(x, y) and not rect(8, 8, 15, 15)(x, y) else 0


def detect_seeds():
    def head(shape_byte, threshold=16, known=0, rectangular=0, with_hint=1, packed=True):
        inp = Input().boolean(True).in_range(threshold, 1, 255).byte(shape_byte)
        return inp.byte(known).byte(rectangular).byte(with_hint).boolean(packed)

    return {
        "rect_boundary": frame(head(0), 32, 24, rect(4, 4, 27, 19)),
        "rect_row_extent": frame(head(130), 32, 24, rect(4, 4, 27, 19)),
        "diamond_padded": frame(head(0, known=1, rectangular=0), 40, 40, diamond(20, 19, 15),
                                extra_stride=2),
        "ring_row_extent_padded": frame(head(200, threshold=128, packed=False), 24, 24, ring,
                                        extra_stride=3),
        "two_blobs": frame(head(0, known=1, rectangular=1), 28, 16, two_blobs),
        "empty": frame(head(0), 16, 16, lambda x, y: 0),
        "noise_per_pixel": frame(head(0, threshold=100), 12, 12, noise, runs=False),
        "single_pixel_shape3": frame(head(243), 8, 8, rect(3, 2, 3, 2)),
    }


def refine_seeds():
    def head(threshold=16, shape=False, moved=False):
        return Input().in_range(threshold, 1, 255).boolean(shape).boolean(moved)

    def soft_card(x, y):
        # a card whose edges ramp over three pixels
        d = min(x - 10, 60 - x, y - 8, 40 - y)
        return max(0, min(255, int(64 * (d + 2))))

    big = dict(max_side=96)
    return {
        "card": frame(head(), 72, 48, rect(10, 8, 60, 40), **big),
        "card_at_128": frame(head(threshold=128), 72, 48, rect(10, 8, 60, 40), **big),
        "soft_card": frame(head(), 72, 48, soft_card, **big),
        "card_on_the_border": frame(head(), 64, 40, rect(0, 6, 50, 39), extra_stride=3, **big),
        "diamond": frame(head(), 48, 48, diamond(24, 23, 20), **big),
        "ring": frame(head(), 24, 24, ring, **big),
        "noise": frame(head(threshold=100), 16, 16, noise, runs=False, **big),
        "card_moved": frame(head(moved=True), 72, 48, rect(10, 8, 60, 40), **big),
        "shape_over_nothing": frame(head(shape=True), 64, 48, lambda x, y: 0, **big),
    }


def verdict_seeds():
    def head(count, threshold=16, subpixel=False, row_extent=False, tolerance=16):
        inp = Input().boolean(False).in_range(threshold, 1, 255).boolean(subpixel)
        return inp.boolean(row_extent).in_range(tolerance, 0, 255).in_range(count, 1, 4)

    def moving(inp, kinds):
        for i, kind in enumerate(kinds):
            inp.in_range(kind, 0, 5)
            if kind < 4:
                frame(inp, 32, 24, rect(4 + 2 * i, 4, 20 + 2 * i, 19) if kind == 0
                      else lambda x, y: 3 if kind == 1 else noise(x, y))
        return inp

    def reports():
        inp = Input().boolean(True)
        for b in range(400):
            inp.byte(b * 37 + 11)
        return inp

    return {
        "card_in_motion": moving(head(3), [0, 0, 0]),
        "faint_gap_subpixel": moving(head(4, subpixel=True), [0, 1, 0, 4]),
        "noisy_row_shape": moving(head(2, row_extent=True, threshold=100), [2, 0]),
        "inactive_then_blank": moving(head(4), [0, 5, 4, 0]),
        "odd_corner_values": reports(),
    }


def boundary_seeds():
    def head(threshold=16, tight=False, max_points=64, dropped=8):
        inp = Input().boolean(True).in_range(threshold, 1, 255).boolean(tight)
        return inp.in_range(max_points, 1, 64).in_range(dropped, 0, 64)

    u_shape = lambda x, y: 255 if (x in (0, 2) and y <= 2) or y == 2 and x <= 2 else 0
    return {
        "block": frame(head(), 20, 20, rect(5, 5, 14, 14)),
        "u_shape": frame(head(), 3, 3, u_shape),
        "ring": frame(head(), 24, 24, ring),
        "two_blobs_dropped_traced": frame(head(tight=True, dropped=0), 28, 16, two_blobs),
        "long_contour_tight": frame(head(tight=True, max_points=5), 20, 20, diamond(10, 10, 8)),
        "noise": frame(head(threshold=128), 16, 16, noise, runs=False),
        "many_dots": frame(head(), 24, 24, lambda x, y: 255 if x % 3 == 0 and y % 3 == 0 else 0),
    }


TEXTS = {
    "plain": "Tracking finished with warnings:",
    "quotes_and_escapes": 'say "hi"\\ then\ttab\nnew line\rreturn\x07bell',
    "japanese": "レイヤー A のアルファから四隅を検出できませんでした。",
    "percent": "Canceled at frame %ld of %ld; 100% %s %n",
    "invalid_utf8": b"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe3\x81\xff\xfe abc \xf0\x9f\x98",
    "emoji": "\U0001F600\U0001F600 pair at the edge \U0001F600",
}


def escape_seeds():
    sizes = [(1, 1), (9, 12), (40, 40), (300, 300), (0, 0), (17, 3)]
    out = {}
    for (name, text), (esc, fmt) in zip(TEXTS.items(), sizes):
        out[name] = Input().in_range(esc, 0, 300).in_range(fmt, 0, 300).text(text)
    return out


def conversion_seeds():
    sizes = [(64, 64), (3, 2), (600, 600), (1, 1), (4, 5), (3, 7)]
    out = {}
    for (name, text), (units, nbytes) in zip(TEXTS.items(), sizes):
        out[name] = Input().in_range(units, 0, 600).in_range(nbytes, 0, 600).text(text)
    return out


def setting_seeds():
    def make(value, exists_err=1, exists=1, get_err=1, terminate=True, lo=1, hi=255, current=16):
        inp = Input().in_range(exists_err, 0, 3).in_range(exists, 0, 7).in_range(get_err, 0, 7)
        inp.boolean(terminate).int32(lo).int32(hi).boolean(False)
        return inp.in_range(current, lo, hi).text(value)

    return {
        "suffix": make("40px"),
        "blank_negative": make(" -5"),
        "above": make("300"),
        "letters": make("abc"),
        "saturates": make("-99999999999999999999", lo=-90, hi=180, current=0),
        "unterminated": make("1234567890123456789012345678901234567890", terminate=False),
        "missing_key": make("7", exists=0),
        "exists_query_fails": make("+7", exists_err=0),
    }


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, bit_depth, colour, rows, interlace=0, palette=None):
    sig = b"\x89PNG\r\n\x1a\n"
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, colour, 0, 0, interlace)
    raw = b"".join(b"\x00" + row for row in rows)
    chunks = png_chunk(b"IHDR", ihdr)
    if palette:
        chunks += png_chunk(b"PLTE", palette)
    chunks += png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")
    return sig + chunks


def png_seeds():
    rgba = [bytes([x * 40, y * 60, 10, 255 if x > 0 else 0] * 1) for y in range(3) for x in range(4)]
    rgba_rows = [b"".join(rgba[y * 4:(y + 1) * 4]) for y in range(3)]
    gray_alpha_rows = [bytes([100, 0, 100, 255]), bytes([50, 255, 50, 16])]
    rgb_rows = [bytes([1, 2, 3] * 2)] * 2
    whole = png(4, 3, 8, 6, rgba_rows)
    return {
        "rgba_4x3": whole,
        "gray_alpha_2x2": png(2, 2, 8, 4, gray_alpha_rows),
        "rgb_refused": png(2, 2, 8, 2, rgb_rows),
        "palette_refused": png(2, 1, 8, 3, [bytes([0, 1])], palette=bytes([0, 0, 0, 255, 255, 255])),
        "interlaced_rgba": png(4, 3, 8, 6, rgba_rows, interlace=1),
        "rgba16_refused": png(1, 1, 16, 6, [bytes(8)]),
        "truncated": whole[: len(whole) - 20],
        "too_large_header": png(100000, 100000, 8, 6, [bytes(4)]),
    }


def main():
    groups = {
        "detect_corners": detect_seeds(),
        "refine_corners": refine_seeds(),
        "frame_verdicts": verdict_seeds(),
        "extract_boundary": boundary_seeds(),
        "escape_format": escape_seeds(),
        "text_conversion": conversion_seeds(),
        "read_int_setting": setting_seeds(),
        "read_png": png_seeds(),
    }
    for target, seeds in groups.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, seed in seeds.items():
            data = seed.build() if isinstance(seed, Input) else seed
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
