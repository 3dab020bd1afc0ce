"""Catalogue preview pictures: a small flat-shaded orthographic view of a mesh.

The view looks at the item's front (+y) from the right and above (from below
for ceiling items), lit from the viewer's upper left, drawn at twice the size
and box-filtered down for smooth edges.
"""

import math

from meshes import MATERIALS
from pngfile import Picture

FRONT_RIGHT_ABOVE = (35.0, 28.0)
FRONT_RIGHT_BELOW = (35.0, -24.0)
FRONT = (20.0, 12.0)


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _unit(v):
    n = math.sqrt(_dot(v, v))
    return (v[0] / n, v[1] / n, v[2] / n)


def preview(mesh, size=100, view=FRONT_RIGHT_ABOVE):
    azimuth, elevation = (math.radians(a) for a in view)
    eye = (math.sin(azimuth) * math.cos(elevation),
           math.cos(azimuth) * math.cos(elevation),
           math.sin(elevation))
    right = _unit((-eye[1], eye[0], 0.0))
    up = (right[1] * -eye[2] - right[2] * -eye[1],
          right[2] * -eye[0] - right[0] * -eye[2],
          right[0] * -eye[1] - right[1] * -eye[0])
    light = _unit(tuple(0.8 * e + 0.55 * u - 0.35 * r for e, u, r in zip(eye, up, right)))

    full = size * 2
    xs, ys = [], []
    for _, points, _ in mesh.faces:
        for p in points:
            xs.append(_dot(p, right))
            ys.append(_dot(p, up))
    span = max(max(xs) - min(xs), max(ys) - min(ys), 1e-6)
    scale = full * 0.86 / span
    mid_x, mid_y = (max(xs) + min(xs)) / 2.0, (max(ys) + min(ys)) / 2.0

    picture = Picture(full, full)
    for y in range(full):
        shade = 252 - 20 * y // full
        for x in range(full):
            picture.set(x, y, (shade, shade, shade + 2))
    depth = [-1e30] * (full * full)

    def to_screen(p):
        return (full / 2.0 + (_dot(p, right) - mid_x) * scale,
                full / 2.0 - (_dot(p, up) - mid_y) * scale,
                _dot(p, eye))

    opaque, clear = [], []
    for material, points, normal in mesh.faces:
        (r, g, b), alpha = MATERIALS[material]
        facing = _dot(normal, eye)
        if alpha >= 1.0 and facing <= 0.0:
            continue
        lit = 0.36 + 0.64 * max(0.0, _dot(normal, light)) if facing > 0.0 else 0.5
        colour = (r * lit * 255.0, g * lit * 255.0, b * lit * 255.0)
        screen = [to_screen(p) for p in points]
        (opaque if alpha >= 1.0 else clear).append((screen, colour, alpha))
    for screen, colour, alpha in opaque:
        for i in range(1, len(screen) - 1):
            _triangle(picture, depth, full, screen[0], screen[i], screen[i + 1], colour, 1.0)
    for screen, colour, alpha in clear:
        for i in range(1, len(screen) - 1):
            _triangle(picture, depth, full, screen[0], screen[i], screen[i + 1], colour, alpha)
    return picture.halved()


def _triangle(picture, depth, size, a, b, c, colour, alpha):
    (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = a, b, c
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    if abs(area) < 1e-9:
        return
    # depth as a plane over the screen: z = dzdx * x + dzdy * y + z_origin
    dzdx = ((z1 - z0) * (y2 - y0) - (z2 - z0) * (y1 - y0)) / area
    dzdy = ((x1 - x0) * (z2 - z0) - (x2 - x0) * (z1 - z0)) / area
    z_origin = z0 - dzdx * x0 - dzdy * y0
    top = max(0, int(math.ceil(min(y0, y1, y2) - 0.5)))
    bottom = min(size - 1, int(math.floor(max(y0, y1, y2) - 0.5)))
    edges = ((x0, y0, x1, y1), (x1, y1, x2, y2), (x2, y2, x0, y0))
    pixels = picture.pixels
    red, green, blue = (0 if v < 0 else 255 if v > 255 else int(v) for v in colour)
    keep = 1.0 - alpha
    for row in range(top, bottom + 1):
        yc = row + 0.5
        crossings = []
        for xa, ya, xb, yb in edges:
            if (ya <= yc < yb) or (yb <= yc < ya):
                crossings.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
        if len(crossings) < 2:
            continue
        left = max(0, int(math.ceil(min(crossings) - 0.5)))
        right = min(size - 1, int(math.ceil(max(crossings) - 0.5)) - 1)
        z = z_origin + dzdx * (left + 0.5) + dzdy * yc
        index = row * size + left
        for _ in range(left, right + 1):
            if z > depth[index]:
                o = index * 3
                if alpha >= 1.0:
                    depth[index] = z
                    pixels[o] = red
                    pixels[o + 1] = green
                    pixels[o + 2] = blue
                else:
                    pixels[o] = int(pixels[o] * keep + red * alpha)
                    pixels[o + 1] = int(pixels[o + 1] * keep + green * alpha)
                    pixels[o + 2] = int(pixels[o + 2] * keep + blue * alpha)
            z += dzdx
            index += 1
