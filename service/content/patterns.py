"""Procedural pictures: seamless floor and wall textures, moulding strips and
colour swatches.

One picture pixel covers 4 mm of wall or floor in the program (0.2 scene
units), so a 256-pixel texture repeats every 1024 mm and a strip picture's
height in pixels sets the moulding's height. Every pattern's periods divide
the picture size, so the pictures tile without seams.
"""

import math
import random

from pngfile import Picture

SIZE = 256


class Field:
    """Smooth periodic value noise over a width x height picture with
    cells_x x cells_y lattice cells, values 0..1."""

    def __init__(self, width, height, cells_x, cells_y, seed):
        rng = random.Random(seed)
        grid = [[rng.random() for _ in range(cells_x)] for _ in range(cells_y)]
        cols = [_lattice(x, width, cells_x) for x in range(width)]
        rows = [_lattice(y, height, cells_y) for y in range(height)]
        self.values = []
        for y0, y1, ty in rows:
            g0, g1 = grid[y0], grid[y1]
            for x0, x1, tx in cols:
                a = g0[x0] + (g0[x1] - g0[x0]) * tx
                b = g1[x0] + (g1[x1] - g1[x0]) * tx
                self.values.append(a + (b - a) * ty)
        self.width = width

    def at(self, x, y):
        return self.values[y * self.width + x]


def _lattice(p, size, cells):
    f = p * cells / size
    i = int(f)
    t = f - i
    return i % cells, (i + 1) % cells, t * t * (3.0 - 2.0 * t)


def fractal(width, height, seed, octaves=((4, 4, 0.5), (16, 16, 0.3), (64, 64, 0.2))):
    fields = [(Field(width, height, cx, cy, seed * 31 + k), w) for k, (cx, cy, w) in enumerate(octaves)]
    out = [0.0] * (width * height)
    for field, weight in fields:
        values = field.values
        for i in range(len(out)):
            out[i] += values[i] * weight
    return out


def _tone(colour, factor):
    return tuple(c * factor for c in colour)


def _mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def _paint(width, height, shader):
    picture = Picture(width, height)
    for y in range(height):
        for x in range(width):
            picture.set(x, y, shader(x, y))
    return picture


# -- floors -----------------------------------------------------------------

def wood_planks(seed, colour, plank=32):
    """Planks 128 mm wide and 1024 mm long running along x, one joint per row."""
    rng = random.Random(seed)
    rows = SIZE // plank
    joints = [rng.randrange(SIZE) for _ in range(rows)]
    tones = [(rng.uniform(0.86, 1.08), rng.uniform(0.86, 1.08)) for _ in range(rows)]
    grain = Field(SIZE, SIZE, 2, 64, seed)
    fine = Field(SIZE, SIZE, 8, 128, seed + 1)

    def shade(x, y):
        row = y // plank
        joint = joints[row]
        tone = tones[row][0 if x >= joint else 1]
        local = y % plank
        rings = 0.5 + 0.5 * math.sin(2 * math.pi * (local / 7.0 + 3.0 * grain.at(x, y)))
        factor = tone * (0.82 + 0.12 * rings + 0.10 * fine.at(x, y))
        if local == 0 or x == joint:
            factor *= 0.55
        return _tone(colour, factor)

    return _paint(SIZE, SIZE, shade)


def parquet(seed, colour):
    """Squares of four strips, turned a quarter in every other square."""
    rng = random.Random(seed)
    square, strip = 64, 16
    tones = {}
    grain = Field(SIZE, SIZE, 16, 16, seed)

    def shade(x, y):
        sx, sy = x // square, y // square
        across = (sx + sy) % 2 == 0
        along = (y % square) if across else (x % square)
        key = (sx, sy, along // strip)
        if key not in tones:
            tones[key] = rng.uniform(0.85, 1.1)
        line = 0.5 + 0.5 * math.sin(2 * math.pi * ((x if across else y) / 21.0 + 2.0 * grain.at(x, y)))
        factor = tones[key] * (0.86 + 0.12 * line)
        if along % strip == 0 or x % square == 0 or y % square == 0:
            factor *= 0.6
        return _tone(colour, factor)

    return _paint(SIZE, SIZE, shade)


def tiles(seed, colour, grout_colour, tile=128, grout=2, veins=0.0):
    """Square tiles with grout lines; veins > 0 gives them a marble figure."""
    noise = fractal(SIZE, SIZE, seed)
    turbulence = fractal(SIZE, SIZE, seed + 7, ((4, 4, 0.6), (8, 8, 0.3), (32, 32, 0.1)))

    def shade(x, y):
        if x % tile < grout or y % tile < grout:
            return grout_colour
        n = noise[y * SIZE + x]
        factor = 0.93 + 0.1 * n
        if veins:
            v = math.sin(math.pi * (x / SIZE + y / SIZE + 1.2 * turbulence[y * SIZE + x]))
            factor -= veins * (1.0 - abs(v)) ** 14 + 0.08 * veins * (1.0 - abs(v)) ** 3
        return _tone(colour, factor)

    return _paint(SIZE, SIZE, shade)


def rustic_tiles(seed, colours, tile=64, grout=3):
    """Small tiles of varied earth colours with worn, darker edges."""
    rng = random.Random(seed)
    count = SIZE // tile
    choice = [[rng.choice(colours) for _ in range(count)] for _ in range(count)]
    tone = [[rng.uniform(0.85, 1.05) for _ in range(count)] for _ in range(count)]
    noise = fractal(SIZE, SIZE, seed)

    def shade(x, y):
        lx, ly = x % tile, y % tile
        if lx < grout or ly < grout:
            return (150, 140, 125)
        edge = min(lx - grout, ly - grout, tile - 1 - lx, tile - 1 - ly)
        factor = tone[y // tile][x // tile] * (0.88 + 0.18 * noise[y * SIZE + x])
        if edge < 4:
            factor *= 0.85 + 0.0375 * edge
        return _tone(choice[y // tile][x // tile], factor)

    return _paint(SIZE, SIZE, shade)


def carpet(seed, colour):
    fibres = Field(SIZE, SIZE, 128, 128, seed)
    noise = fractal(SIZE, SIZE, seed + 3)

    def shade(x, y):
        return _tone(colour, 0.8 + 0.12 * fibres.at(x, y) + 0.16 * noise[y * SIZE + x])

    return _paint(SIZE, SIZE, shade)


# -- walls ------------------------------------------------------------------

def linen(seed, colour):
    warp = Field(SIZE, SIZE, 128, 4, seed)
    weft = Field(SIZE, SIZE, 4, 128, seed + 1)
    noise = fractal(SIZE, SIZE, seed + 2)

    def shade(x, y):
        thread = 0.5 * warp.at(x, y) + 0.5 * weft.at(x, y)
        return _tone(colour, 0.9 + 0.07 * thread + 0.06 * noise[y * SIZE + x])

    return _paint(SIZE, SIZE, shade)


def stripes(seed, bands):
    """Vertical stripes; bands = [(width in pixels, colour)], widths summing to a divisor of 256."""
    period = sum(w for w, _ in bands)
    assert SIZE % period == 0
    lookup = []
    for width, colour in bands:
        lookup.extend([colour] * width)
    noise = Field(SIZE, SIZE, 64, 64, seed)

    def shade(x, y):
        return _tone(lookup[x % period], 0.95 + 0.06 * noise.at(x, y))

    return _paint(SIZE, SIZE, shade)


def damask(seed, ground, figure, cell=64):
    """A four-petalled flower on a half-dropped grid."""
    noise = Field(SIZE, SIZE, 32, 32, seed)

    def shade(x, y):
        column = x // cell
        oy = (y + (cell // 2 if column % 2 else 0)) % cell
        dx, dy = x % cell - cell / 2 + 0.5, oy - cell / 2 + 0.5
        r = math.hypot(dx, dy)
        angle = math.atan2(dy, dx)
        petal = cell * 0.36 * (0.55 + 0.45 * abs(math.cos(2 * angle)))
        t = 0.96 + 0.05 * noise.at(x, y)
        if r < petal and not (cell * 0.08 < r < cell * 0.12):
            return _tone(figure, t)
        return _tone(ground, t)

    return _paint(SIZE, SIZE, shade)


def plaid(seed, ground, first, second):
    noise = Field(SIZE, SIZE, 64, 64, seed)

    def band(p):
        p %= 64
        if p < 12:
            return 0.55
        if 28 <= p < 32:
            return 0.35
        return 0.0

    def shade(x, y):
        colour = _mix(ground, first, band(x))
        colour = _mix(colour, second, band(y + 20) * 0.8)
        return _tone(colour, 0.95 + 0.06 * noise.at(x, y))

    return _paint(SIZE, SIZE, shade)


def bricks(seed, colours, width=64, height=16, mortar=2):
    rng = random.Random(seed)
    rows, cols = SIZE // height, SIZE // width
    choice = [[rng.choice(colours) for _ in range(cols)] for _ in range(rows)]
    tone = [[rng.uniform(0.8, 1.08) for _ in range(cols)] for _ in range(rows)]
    noise = fractal(SIZE, SIZE, seed, ((8, 8, 0.4), (32, 32, 0.3), (128, 128, 0.3)))

    def shade(x, y):
        row = y // height
        bx = (x + (width // 2 if row % 2 else 0)) % SIZE
        if y % height < mortar or bx % width < mortar:
            return _tone((205, 200, 190), 0.9 + 0.1 * noise[y * SIZE + x])
        return _tone(choice[row][bx // width], tone[row][bx // width] * (0.8 + 0.3 * noise[y * SIZE + x]))

    return _paint(SIZE, SIZE, shade)


# -- mouldings ----------------------------------------------------------------

def strip(seed, height, profile, motif=None, period=32):
    """A moulding picture 256 pixels long. profile(v) gives the colour at a
    relative height v (0 at the top edge, 1 at the bottom); motif(x, y, colour)
    may draw a repeating ornament every period pixels."""
    noise = Field(SIZE, height, 64, max(2, height // 4), seed)

    def shade(x, y):
        colour = profile(y / max(1, height - 1))
        if motif:
            colour = motif(x % period, y, colour)
        return _tone(colour, 0.95 + 0.08 * noise.at(x, y))

    return _paint(SIZE, height, shade)


def bands(stops):
    """A profile of flat bands: stops = [(upper v limit, colour)]."""
    def profile(v):
        for limit, colour in stops:
            if v <= limit:
                return colour
        return stops[-1][1]
    return profile


def swatch(colour, size=64):
    return Picture(size, size, colour)
