"""RGB pictures in memory and their PNG files (zlib and struct only)."""

import struct
import zlib


class Picture:
    """An 8-bit RGB picture, rows from the top."""

    def __init__(self, width, height, colour=(255, 255, 255)):
        self.width = width
        self.height = height
        self.pixels = bytearray(bytes(_clamp3(colour)) * (width * height))

    def set(self, x, y, colour):
        i = (y * self.width + x) * 3
        self.pixels[i:i + 3] = bytes(_clamp3(colour))

    def get(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def halved(self):
        """Box-filtered to half size (used for the anti-aliased previews)."""
        w, h = self.width // 2, self.height // 2
        out = Picture(w, h)
        src, dst, row = self.pixels, out.pixels, self.width * 3
        for y in range(h):
            top = 2 * y * row
            for x in range(w):
                i = top + 6 * x
                j = i + row
                o = (y * w + x) * 3
                for c in range(3):
                    dst[o + c] = (src[i + c] + src[i + 3 + c] + src[j + c] + src[j + 3 + c] + 2) >> 2
        return out

    def scaled(self, width, height):
        """Resampled by averaging the source pixels under each target pixel."""
        out = Picture(width, height)
        for y in range(height):
            y0 = y * self.height // height
            y1 = max(y0 + 1, (y + 1) * self.height // height)
            for x in range(width):
                x0 = x * self.width // width
                x1 = max(x0 + 1, (x + 1) * self.width // width)
                total = [0, 0, 0]
                for sy in range(y0, y1):
                    base = sy * self.width
                    for sx in range(x0, x1):
                        i = (base + sx) * 3
                        total[0] += self.pixels[i]
                        total[1] += self.pixels[i + 1]
                        total[2] += self.pixels[i + 2]
                n = (y1 - y0) * (x1 - x0)
                out.set(x, y, (total[0] // n, total[1] // n, total[2] // n))
        return out

    def paste(self, other, left, top):
        for y in range(other.height):
            if 0 <= top + y < self.height:
                for x in range(other.width):
                    if 0 <= left + x < self.width:
                        self.set(left + x, top + y, other.get(x, y))

    def write(self, path):
        raw = bytearray()
        stride = self.width * 3
        for y in range(self.height):
            raw.append(0)
            raw.extend(self.pixels[y * stride:(y + 1) * stride])
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(_chunk(b"IHDR", header))
            f.write(_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
            f.write(_chunk(b"IEND", b""))


def _chunk(kind, data):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def _clamp3(colour):
    return [0 if c < 0 else 255 if c > 255 else int(c) for c in colour[:3]]
