"""Flat-shaded polygon meshes of catalogue models, and their OBJ/MTL form.

A mesh is a list of convex planar faces, each with one material name and one
outward normal. Coordinates are scene units (one unit is 20 mm), z up, the
item's front towards +y; every builder in items.py places its model by the
conventions the program relies on (see README.md).
"""

import math


# Material colours (r, g, b) and opacity; windows and glass tops are the only
# see-through parts.
MATERIALS = {
    "oak": ((0.74, 0.55, 0.34), 1.0),
    "walnut": ((0.38, 0.24, 0.15), 1.0),
    "cherry": ((0.58, 0.30, 0.20), 1.0),
    "pine": ((0.86, 0.72, 0.50), 1.0),
    "white": ((0.93, 0.93, 0.91), 1.0),
    "cream": ((0.94, 0.89, 0.78), 1.0),
    "grey": ((0.55, 0.56, 0.58), 1.0),
    "dark": ((0.18, 0.18, 0.20), 1.0),
    "black": ((0.06, 0.06, 0.07), 1.0),
    "metal": ((0.72, 0.73, 0.75), 1.0),
    "brass": ((0.80, 0.64, 0.30), 1.0),
    "fabric": ((0.52, 0.55, 0.60), 1.0),
    "beige": ((0.82, 0.74, 0.60), 1.0),
    "leather": ((0.45, 0.27, 0.16), 1.0),
    "blue": ((0.30, 0.42, 0.62), 1.0),
    "red": ((0.70, 0.20, 0.18), 1.0),
    "green": ((0.28, 0.52, 0.26), 1.0),
    "yellow": ((0.90, 0.76, 0.30), 1.0),
    "terracotta": ((0.70, 0.38, 0.24), 1.0),
    "ceramic": ((0.96, 0.96, 0.97), 1.0),
    "linen": ((0.96, 0.95, 0.90), 1.0),
    "shade": ((0.99, 0.95, 0.84), 1.0),
    "tatami": ((0.78, 0.76, 0.48), 1.0),
    "stone": ((0.80, 0.78, 0.74), 1.0),
    "screen": ((0.10, 0.12, 0.16), 1.0),
    "glass": ((0.70, 0.85, 0.92), 0.35),
    "frosted": ((0.90, 0.94, 0.96), 0.6),
}


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _normalise(v):
    n = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    if n == 0.0:
        return (0.0, 0.0, 1.0)
    return (v[0] / n, v[1] / n, v[2] / n)


def face_normal(points):
    """Newell's normal of a planar polygon given counter-clockwise from outside."""
    nx = ny = nz = 0.0
    count = len(points)
    for i in range(count):
        x0, y0, z0 = points[i]
        x1, y1, z1 = points[(i + 1) % count]
        nx += (y0 - y1) * (z0 + z1)
        ny += (z0 - z1) * (x0 + x1)
        nz += (x0 - x1) * (y0 + y1)
    return _normalise((nx, ny, nz))


class Mesh:
    def __init__(self):
        self.faces = []  # (material, [points], normal)

    # -- building blocks -------------------------------------------------

    def polygon(self, material, points):
        points = [tuple(float(c) for c in p) for p in points]
        self.faces.append((material, points, face_normal(points)))

    def box(self, x0, y0, z0, x1, y1, z1, material):
        x0, x1 = min(x0, x1), max(x0, x1)
        y0, y1 = min(y0, y1), max(y0, y1)
        z0, z1 = min(z0, z1), max(z0, z1)
        p = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
             (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
        for a, b, c, d in ((0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4),
                           (2, 3, 7, 6), (1, 2, 6, 5), (3, 0, 4, 7)):
            self.polygon(material, [p[a], p[b], p[c], p[d]])

    def tube(self, start, end, radius, material, segments=12, end_radius=None, caps=True):
        """A cylinder or frustum from start to end (any direction)."""
        if end_radius is None:
            end_radius = radius
        axis = _sub(end, start)
        w = _normalise(axis)
        helper = (1.0, 0.0, 0.0) if abs(w[0]) < 0.9 else (0.0, 1.0, 0.0)
        u = _normalise(_cross(w, helper))
        v = _cross(w, u)
        ring0, ring1 = [], []
        for i in range(segments):
            a = 2.0 * math.pi * i / segments
            cu, sv = math.cos(a), math.sin(a)
            d = (u[0] * cu + v[0] * sv, u[1] * cu + v[1] * sv, u[2] * cu + v[2] * sv)
            ring0.append((start[0] + d[0] * radius, start[1] + d[1] * radius, start[2] + d[2] * radius))
            ring1.append((end[0] + d[0] * end_radius, end[1] + d[1] * end_radius, end[2] + d[2] * end_radius))
        for i in range(segments):
            j = (i + 1) % segments
            quad = [ring0[i], ring0[j], ring1[j], ring1[i]]
            if radius == 0.0:
                quad = [ring0[i], ring1[j], ring1[i]]
            elif end_radius == 0.0:
                quad = [ring0[i], ring0[j], ring1[i]]
            self.polygon(material, quad)
        if caps:
            if radius > 0.0:
                self.polygon(material, list(reversed(ring0)))
            if end_radius > 0.0:
                self.polygon(material, ring1)

    def cylinder(self, x, y, z0, z1, radius, material, segments=16, top_radius=None, caps=True):
        """An upright cylinder or frustum standing on z0."""
        self.tube((x, y, z0), (x, y, z1), radius, material, segments, top_radius, caps)

    def sphere(self, centre, radius, material, segments=12, rings=6):
        cx, cy, cz = centre

        def point(ring, seg):
            t = math.pi * ring / rings
            a = 2.0 * math.pi * seg / segments
            return (cx + radius * math.sin(t) * math.cos(a),
                    cy + radius * math.sin(t) * math.sin(a),
                    cz + radius * math.cos(t))

        for r in range(rings):
            for s in range(segments):
                a, b = point(r, s), point(r, s + 1)
                c, d = point(r + 1, s + 1), point(r + 1, s)
                if r == 0:
                    self.polygon(material, [a, d, c])
                elif r == rings - 1:
                    self.polygon(material, [a, d, b])
                else:
                    self.polygon(material, [a, d, c, b])

    def prism_xz(self, outline, y0, y1, material):
        """A convex outline of (x, z) points in the x-z plane, extruded from y0 to y1."""
        if _signed_area(outline) > 0.0:
            outline = list(reversed(outline))
        front = [(x, y1, z) for x, z in outline]
        back = [(x, y0, z) for x, z in reversed(outline)]
        self.polygon(material, front)
        self.polygon(material, back)
        count = len(outline)
        for i in range(count):
            (xa, za), (xb, zb) = outline[i], outline[(i + 1) % count]
            self.polygon(material, [(xa, y0, za), (xb, y0, zb), (xb, y1, zb), (xa, y1, za)])

    def prism_xy(self, outline, z0, z1, material):
        """A convex outline of (x, y) points in the x-y plane, extruded from z0 to z1."""
        if _signed_area(outline) < 0.0:
            outline = list(reversed(outline))
        self.polygon(material, [(x, y, z1) for x, y in outline])
        self.polygon(material, [(x, y, z0) for x, y in reversed(outline)])
        count = len(outline)
        for i in range(count):
            (xa, ya), (xb, yb) = outline[i], outline[(i + 1) % count]
            self.polygon(material, [(xa, ya, z0), (xb, yb, z0), (xb, yb, z1), (xa, ya, z1)])

    # -- combining -------------------------------------------------------

    def add(self, other):
        self.faces.extend(other.faces)
        return self

    def transformed(self, angle_z=0.0, offset=(0.0, 0.0, 0.0), angle_x=0.0):
        """A copy turned about x, then about z (degrees, counter-clockwise), then moved."""
        ax, az = math.radians(angle_x), math.radians(angle_z)
        cx, sx, cz, sz = math.cos(ax), math.sin(ax), math.cos(az), math.sin(az)

        def turn(p):
            x, y, z = p
            y, z = y * cx - z * sx, y * sx + z * cx
            return (x * cz - y * sz, x * sz + y * cz, z)

        out = Mesh()
        for material, points, normal in self.faces:
            moved = []
            for p in points:
                q = turn(p)
                moved.append((q[0] + offset[0], q[1] + offset[1], q[2] + offset[2]))
            out.faces.append((material, moved, turn(normal)))
        return out

    def scaled(self, factor):
        out = Mesh()
        for material, points, normal in self.faces:
            out.faces.append((material, [(x * factor, y * factor, z * factor) for x, y, z in points], normal))
        return out

    def moved(self, dx, dy, dz):
        return self.transformed(offset=(dx, dy, dz))

    # -- measures and output --------------------------------------------

    def bounds(self):
        xs, ys, zs = [], [], []
        for _, points, _ in self.faces:
            for x, y, z in points:
                xs.append(x)
                ys.append(y)
                zs.append(z)
        return (min(xs), min(ys), min(zs)), (max(xs), max(ys), max(zs))

    def write_obj(self, obj_path, mtl_name):
        """Writes the mesh as OBJ with one material group per material and
        one normal per face, plus the MTL file beside it."""
        by_material = {}
        for material, points, normal in self.faces:
            by_material.setdefault(material, []).append((points, normal))
        lines = ["mtllib %s" % mtl_name]
        vertex_count = 0
        normal_count = 0
        for material in sorted(by_material):
            lines.append("usemtl %s" % material)
            for points, normal in by_material[material]:
                for p in points:
                    lines.append("v %s %s %s" % tuple(_num(c) for c in p))
                lines.append("vn %s %s %s" % tuple(_num(c) for c in normal))
                normal_count += 1
                indices = " ".join("%d//%d" % (vertex_count + i + 1, normal_count)
                                   for i in range(len(points)))
                lines.append("f " + indices)
                vertex_count += len(points)
        with open(obj_path, "w", encoding="ascii") as f:
            f.write("\n".join(lines) + "\n")
        mtl = []
        for material in sorted(by_material):
            (r, g, b), alpha = MATERIALS[material]
            mtl.append("newmtl %s" % material)
            mtl.append("Ka %s %s %s" % (_num(r * 0.35), _num(g * 0.35), _num(b * 0.35)))
            mtl.append("Kd %s %s %s" % (_num(r), _num(g), _num(b)))
            mtl.append("Ks 0.05 0.05 0.05")
            if alpha < 1.0:
                mtl.append("d %s" % _num(alpha))
        directory = obj_path.rsplit("/", 1)[0] if "/" in obj_path else "."
        with open(directory + "/" + mtl_name, "w", encoding="ascii") as f:
            f.write("\n".join(mtl) + "\n")


def _signed_area(outline):
    area = 0.0
    for i in range(len(outline)):
        (xa, ya), (xb, yb) = outline[i], outline[(i + 1) % len(outline)]
        area += xa * yb - xb * ya
    return area / 2.0


def _num(value):
    text = "%.4f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text
