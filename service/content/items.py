"""The catalogue: every item with its id, name, kind, price and the builder of
its model or picture.

Models are built in millimetres with the front towards +y and then placed by
the conventions of their kind (place_model): floor-standing kinds stand on
z = 0 centred on the origin; ceiling items and ceiling lamps hang below z = 0;
wall items and wall lamps have their back on y = 0 and their middle at the
origin; doors and windows stand on z = 0 centred in x and y (the program sets
their height in the wall); a balcony's origin lies on the wall's far face and
an L-shaped balcony's at the corner of the two walls. One scene unit is 20 mm.
"""

import math

import patterns
from meshes import Mesh

MM = 1.0 / 20.0

# Catalogue item kinds.
FLOOR, WALL, CEILING = 0, 1, 2
FLOOR_LAMP, WALL_LAMP, CEILING_LAMP = 3, 4, 5
STAIRS, DOOR, WINDOW, BALCONY, L_BALCONY, PLATFORM = 6, 7, 8, 9, 10, 11
TOP_LINE, WAIST_LINE, SKIRTING, TEXTURE, COLOUR = 12, 13, 14, 15, 16

MODEL_KINDS = range(0, 12)
LAMP_KINDS = (FLOOR_LAMP, WALL_LAMP, CEILING_LAMP)


class Item:
    def __init__(self, id, name, kind, price, category, blurb, build, glisten="0", light=None):
        self.id = id
        self.name = name
        self.kind = kind
        self.price = float(price)
        self.category = category
        self.blurb = blurb
        self.build = build  # -> Mesh (models) or Picture (pictures)
        self.glisten = glisten
        self.light = light  # lamps: light parameters in model millimetres
        self.texture_type = 0  # the material part's rotation or colour code

    @property
    def is_model(self):
        return self.kind in MODEL_KINDS


# -- light parameter text -----------------------------------------------------

POINT, SPOT = 0, 1


class Light:
    def __init__(self, position, colour=(1.0, 0.92, 0.8), direction=(0.0, 0.0, -1.0), kind=POINT,
                 range_units=150.0, cutoff=60.0, inner=15.0, intensity=8.0):
        self.position = position
        self.colour = colour
        self.direction = direction
        self.kind = kind
        self.range_units = range_units
        self.cutoff = cutoff
        self.inner = inner
        self.intensity = intensity

    def text(self, offset_mm):
        """The lamp's parameter text: colour, direction, kind, range, cut-off
        and inner angle in degrees, intensity, then the light's position in
        the placed model's own coordinates (scene units), joined by '*'."""
        position = [(p + o) * MM for p, o in zip(self.position, offset_mm)]
        values = list(self.colour) + list(self.direction)
        fields = [_number(v) for v in values] + ["%d" % self.kind]
        fields += [_number(v) for v in (self.range_units, self.cutoff, self.inner, self.intensity)]
        fields += [_number(v) for v in position]
        return "*".join(fields)


def _number(value):
    text = "%.3f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


# -- placing ------------------------------------------------------------------

def place_model(mesh, kind):
    """Moves a model built in millimetres to its kind's origin and converts it
    to scene units. Returns the placed mesh and the shift applied (mm)."""
    (x0, y0, z0), (x1, y1, z1) = mesh.bounds()
    cx, cy, cz = (x0 + x1) / 2.0, (y0 + y1) / 2.0, (z0 + z1) / 2.0
    if kind in (CEILING, CEILING_LAMP):
        shift = (-cx, -cy, -z1)
    elif kind in (WALL, WALL_LAMP):
        shift = (-cx, -y0, -cz)
    elif kind == BALCONY:
        shift = (-cx, 0.0, -z0)
    elif kind == L_BALCONY:
        shift = (-x0, -y0, -z0)
    else:
        shift = (-cx, -cy, -z0)
    return mesh.moved(*shift).scaled(MM), shift


# -- furniture parts ------------------------------------------------------------

def legs(m, x0, y0, x1, y1, height, size, material, round_=False):
    for x in (x0 + size / 2, x1 - size / 2):
        for y in (y0 + size / 2, y1 - size / 2):
            if round_:
                m.cylinder(x, y, 0, height, size / 2, material, 10)
            else:
                m.box(x - size / 2, y - size / 2, 0, x + size / 2, y + size / 2, height, material)


def handle(m, x, z, y, length=120, vertical=True, material="metal"):
    if vertical:
        m.box(x - 8, y, z - length / 2, x + 8, y + 22, z + length / 2, material)
    else:
        m.box(x - length / 2, y, z - 8, x + length / 2, y + 22, z + 8, material)


def cabinet(m, width, depth, height, body, front, doors=2, plinth=80, drawers=0, handles="metal"):
    """A cabinet with its front on y = depth / 2: doors or drawers as panels
    standing 18 mm proud of the body."""
    hw, hd = width / 2, depth / 2
    m.box(-hw + 20, -hd + 20, 0, hw - 20, hd - 20, plinth, "dark")
    m.box(-hw, -hd, plinth, hw, hd, height, body)
    gap = 6
    if drawers:
        each = (height - plinth - 2 * gap) / drawers
        for i in range(drawers):
            z0 = plinth + gap + i * each
            m.box(-hw + gap, hd, z0 + gap / 2, hw - gap, hd + 18, z0 + each - gap / 2, front)
            handle(m, 0, z0 + each / 2, hd + 18, 160, False, handles)
    else:
        each = (width - 2 * gap) / doors
        for i in range(doors):
            x0 = -hw + gap + i * each
            m.box(x0 + gap / 2, hd, plinth + gap, x0 + each - gap / 2, hd + 18, height - gap, front)
            hx = x0 + each - 50 if i % 2 == 0 else x0 + 50
            handle(m, hx, plinth + (height - plinth) * 0.55, hd + 18, min(160, height * 0.3), True, handles)


def sofa(seats, seat_width, fabric, leg="walnut", arms=(True, True), depth=900):
    m = Mesh()
    arm = 180
    inner = seats * seat_width
    hw = inner / 2
    hd = depth / 2
    for side, present in ((-1, arms[0]), (1, arms[1])):
        if present:
            x0 = hw if side > 0 else -hw - arm
            m.box(x0, -hd, 100, x0 + arm, hd, 620, fabric)
    m.box(-hw, -hd, 100, hw, hd - 20, 280, fabric)
    m.box(-hw, -hd, 280, hw, -hd + 160, 850, fabric)
    for i in range(seats):
        x0 = -hw + i * seat_width
        m.box(x0 + 5, -hd + 160, 280, x0 + seat_width - 5, hd, 430, fabric)
        m.box(x0 + 10, -hd + 160, 430, x0 + seat_width - 10, -hd + 290, 800, fabric)
    left = -hw - (arm if arms[0] else 0)
    right = hw + (arm if arms[1] else 0)
    for x in (left + 60, right - 60):
        for y in (-hd + 60, hd - 60):
            m.cylinder(x, y, 0, 100, 25, leg, 10, 18)
    return m


def table(width, depth, height, top, leg, leg_size=60, thickness=40, round_legs=False):
    m = Mesh()
    hw, hd = width / 2, depth / 2
    m.box(-hw, -hd, height - thickness, hw, hd, height, top)
    inset = 40
    legs(m, -hw + inset, -hd + inset, hw - inset, hd - inset, height - thickness, leg_size, leg, round_legs)
    m.box(-hw + inset, -hd + inset, height - thickness - 80, hw - inset, -hd + inset + 20, height - thickness, leg)
    m.box(-hw + inset, hd - inset - 20, height - thickness - 80, hw - inset, hd - inset, height - thickness, leg)
    return m


def bed(width, length, frame, duvet, pillows=2):
    m = Mesh()
    hw, hl = width / 2, length / 2
    legs(m, -hw, -hl, hw, hl, 100, 70, frame)
    m.box(-hw, -hl + 40, 100, hw, hl, 350, frame)
    m.box(-hw + 20, -hl + 60, 350, hw - 20, hl - 20, 550, "linen")
    m.box(-hw - 20, -hl, 100, hw + 20, -hl + 60, 1100, frame)
    m.box(-hw + 80, -hl + 60, 600, hw - 80, -hl + 100, 1040, "beige")
    m.box(-hw + 5, -hl + 560, 440, hw - 5, hl - 5, 590, duvet)
    span = (width - 200) / pillows
    for i in range(pillows):
        x0 = -hw + 100 + i * span
        m.box(x0 + 30, -hl + 110, 550, x0 + span - 30, -hl + 450, 660, "white")
    return m


# -- floor items -----------------------------------------------------------------

def double_bed():
    return bed(1800, 2000, "walnut", "blue")


def single_bed():
    return bed(1200, 2000, "pine", "green", 1)


def three_seat_sofa():
    return sofa(3, 580, "fabric")


def two_seat_sofa():
    return sofa(2, 600, "beige")


def armchair():
    return sofa(1, 620, "leather", "walnut", depth=850)


def corner_sofa():
    m = sofa(3, 600, "fabric", arms=(True, False))
    # the chaise on the right runs forward from the main seat
    x0, x1 = 900, 1600
    m.box(x0, -450, 100, x1, 1300, 280, "fabric")
    m.box(x0 + 5, 450, 280, x1 - 5, 1300, 430, "fabric")
    m.box(x0, -450, 280, x1, -290, 850, "fabric")
    m.box(x0 + 10, -290, 280, x1 - 10, 450, 430, "fabric")
    m.box(x0 + 10, -290, 430, x1 - 10, -160, 800, "fabric")
    m.box(x1, -450, 100, x1 + 180, 1300, 620, "fabric")
    return m


def dining_table():
    return table(1400, 800, 750, "oak", "oak")


def dining_chair():
    m = Mesh()
    legs(m, -225, -240, 225, 240, 420, 35, "oak")
    m.box(-225, -240, 420, 225, 240, 460, "oak")
    m.box(-210, -220, 460, 210, 230, 480, "beige")
    for x in (-225, 190):
        m.box(x, -240, 460, x + 35, -205, 900, "oak")
    m.box(-190, -235, 640, 190, -212, 880, "oak")
    m.box(-190, -235, 520, 190, -212, 560, "oak")
    return m


def tea_table():
    m = Mesh()
    legs(m, -600, -300, 600, 300, 420, 50, "walnut")
    m.box(-600, -300, 380, 600, 300, 400, "walnut")
    m.box(-590, -290, 400, 590, 290, 420, "glass")
    m.box(-560, -260, 100, 560, 260, 125, "walnut")
    return m


def wardrobe():
    m = Mesh()
    cabinet(m, 1600, 600, 2200, "oak", "oak", doors=4)
    return m


def bedside_table():
    m = Mesh()
    cabinet(m, 500, 400, 550, "walnut", "oak", drawers=2, plinth=60)
    return m


def dressing_table():
    m = table(1000, 450, 760, "white", "white", 45)
    m.box(-450, -210, 560, 450, 210, 720, "white")
    handle(m, 0, 640, 210, 160, False)
    m.box(-320, -225, 760, 320, -195, 1600, "white")
    m.box(-290, -195, 790, 290, -190, 1570, "metal")
    return m


def tv_cabinet():
    m = Mesh()
    legs(m, -880, -180, 880, 180, 120, 40, "walnut")
    m.box(-900, -200, 120, 900, 200, 450, "walnut")
    for i in range(3):
        x0 = -894 + i * 596
        m.box(x0 + 3, 200, 126, x0 + 593, 218, 444, "oak")
        handle(m, x0 + 298, 300, 218, 200, False, "black")
    return m


def bookcase():
    m = Mesh()
    w, d, h, t = 900, 300, 1900, 20
    m.box(-w / 2, -d / 2, 0, -w / 2 + t, d / 2, h, "oak")
    m.box(w / 2 - t, -d / 2, 0, w / 2, d / 2, h, "oak")
    m.box(-w / 2, -d / 2, 0, w / 2, -d / 2 + 10, h, "walnut")
    colours = ["red", "blue", "green", "yellow", "cream", "dark", "terracotta"]
    for i in range(6):
        z = i * (h - t) / 5
        m.box(-w / 2 + t, -d / 2, z, w / 2 - t, d / 2, z + t, "oak")
        if i < 5:
            x = -w / 2 + t + 10
            k = i
            end = w / 2 - t - 60 if i % 2 == 0 else -40
            while x < end:
                width = 30 + (k * 7) % 25
                height = 220 + (k * 37) % 90
                m.box(x, -d / 2 + 20, z + t, x + width, d / 2 - 40, z + t + height, colours[k % len(colours)])
                x += width + 2
                k += 1
    return m


def desk():
    m = Mesh()
    w, d, h = 1200, 600, 750
    m.box(-w / 2, -d / 2, h - 30, w / 2, d / 2, h, "white")
    m.box(-w / 2, -d / 2, 0, -w / 2 + 400, d / 2, h - 30, "white")
    for i in range(3):
        z0 = 40 + i * 220
        m.box(-w / 2 + 10, d / 2, z0, -w / 2 + 390, d / 2 + 18, z0 + 210, "oak")
        handle(m, -w / 2 + 200, z0 + 105, d / 2 + 18, 140, False)
    m.box(w / 2 - 40, -d / 2 + 40, 0, w / 2, d / 2 - 40, h - 30, "metal")
    m.box(-w / 2 + 400, -d / 2, h - 330, w / 2 - 40, -d / 2 + 18, h - 30, "white")
    return m


def office_chair():
    m = Mesh()
    for i in range(5):
        arm = Mesh()
        arm.box(0, -20, 60, 330, 20, 100, "black")
        arm.cylinder(320, 0, 0, 60, 28, "dark", 8)
        m.add(arm.transformed(angle_z=90 + i * 72))
    m.cylinder(0, 0, 60, 140, 45, "black", 12)
    m.cylinder(0, 0, 140, 430, 22, "metal", 10)
    m.box(-250, -240, 430, 250, 260, 500, "black")
    m.box(-240, -230, 500, 240, 250, 540, "fabric")
    m.box(-40, -270, 430, 40, -240, 650, "metal")
    back = Mesh()
    back.box(-230, -30, 0, 230, 30, 560, "fabric")
    m.add(back.transformed(angle_x=-10, offset=(0, -270, 600)))
    for x in (-270, 250):
        m.box(x, -150, 500, x + 20, 150, 700, "black")
        m.box(x - 10, -160, 700, x + 30, 160, 730, "black")
    return m


def round_table():
    m = Mesh()
    m.cylinder(0, 0, 710, 750, 500, "cherry", 32)
    m.cylinder(0, 0, 30, 710, 55, "cherry", 16)
    m.cylinder(0, 0, 0, 30, 320, "cherry", 24, 280)
    return m


def sideboard():
    m = Mesh()
    cabinet(m, 1400, 450, 850, "walnut", "cream", doors=3, plinth=100)
    return m


def bar_stool():
    m = Mesh()
    m.cylinder(0, 0, 740, 790, 190, "leather", 20)
    for i in range(4):
        a = math.radians(45 + 90 * i)
        top = (120 * math.cos(a), 120 * math.sin(a), 740)
        foot = (210 * math.cos(a), 210 * math.sin(a), 0)
        m.tube(foot, top, 15, "metal", 8)
    for i in range(4):
        a, b = math.radians(45 + 90 * i), math.radians(135 + 90 * i)
        r = 190
        m.tube((r * math.cos(a), r * math.sin(a), 280), (r * math.cos(b), r * math.sin(b), 280), 10, "metal", 6)
    return m


def shoe_cabinet():
    m = Mesh()
    cabinet(m, 1000, 350, 1000, "white", "oak", doors=2)
    return m


def fridge():
    m = Mesh()
    m.box(-350, -350, 0, 350, 330, 1800, "metal")
    m.box(-345, 330, 20, 345, 350, 1150, "white")
    m.box(-345, 330, 1160, 345, 350, 1790, "white")
    m.box(250, 350, 800, 275, 380, 1100, "metal")
    m.box(250, 350, 1200, 275, 380, 1450, "metal")
    return m


def kitchen_counter():
    m = Mesh()
    w, d = 2400, 600
    for i in range(4):
        part = Mesh()
        cabinet(part, 600, d, 850, "white", "cream", doors=1 if i != 1 else 2, plinth=100)
        m.add(part.moved(-w / 2 + 300 + i * 600, 0, 0))
    m.box(-w / 2, -d / 2, 850, w / 2, d / 2 + 20, 890, "stone")
    m.box(-560, -200, 860, -100, 230, 891, "metal")
    m.cylinder(-330, -230, 890, 1150, 15, "metal", 8)
    m.tube((-330, -230, 1150), (-330, -80, 1120), 12, "metal", 8)
    m.box(200, -220, 890, 800, 200, 900, "black")
    for x in (350, 650):
        m.cylinder(x, 0, 900, 905, 110, "dark", 16)
    return m


def washing_machine():
    m = Mesh()
    m.box(-300, -300, 0, 300, 300, 850, "white")
    m.box(-300, 300, 720, 300, 305, 850, "grey")
    m.tube((0, 300, 400), (0, 330, 400), 190, "metal", 24)
    m.tube((0, 330, 400), (0, 335, 400), 150, "glass", 24)
    m.tube((180, 305, 785), (180, 325, 785), 30, "metal", 12)
    return m


def bathtub():
    m = Mesh()
    w, d, h, rim = 1700, 750, 580, 70
    m.box(-w / 2, -d / 2, 0, w / 2, d / 2, 150, "ceramic")
    m.box(-w / 2, -d / 2, 150, w / 2, -d / 2 + rim, h, "ceramic")
    m.box(-w / 2, d / 2 - rim, 150, w / 2, d / 2, h, "ceramic")
    m.box(-w / 2, -d / 2 + rim, 150, -w / 2 + rim, d / 2 - rim, h, "ceramic")
    m.box(w / 2 - rim, -d / 2 + rim, 150, w / 2, d / 2 - rim, h, "ceramic")
    m.box(-w / 2 + rim, -d / 2 + rim, 150, w / 2 - rim, d / 2 - rim, 160, "blue")
    m.cylinder(-w / 2 + 35, 0, h, h + 120, 15, "metal", 8)
    m.tube((-w / 2 + 35, 0, h + 120), (-w / 2 + 160, 0, h + 100), 12, "metal", 8)
    return m


def toilet():
    m = Mesh()
    m.cylinder(0, 60, 0, 250, 150, "ceramic", 16, 180)
    m.cylinder(0, 80, 250, 400, 200, "ceramic", 20)
    m.cylinder(0, 80, 400, 420, 205, "white", 20)
    m.box(-200, -250, 250, 200, -80, 420, "ceramic")
    m.box(-210, -260, 420, 210, -90, 780, "ceramic")
    m.box(-220, -270, 780, 220, -80, 800, "ceramic")
    m.cylinder(0, -175, 800, 812, 25, "metal", 10)
    return m


def wash_basin():
    m = Mesh()
    cabinet(m, 800, 480, 800, "oak", "oak", doors=2, plinth=60)
    m.box(-410, -250, 800, 410, 250, 840, "ceramic")
    m.cylinder(0, 30, 835, 845, 170, "white", 20)
    m.cylinder(0, -180, 840, 1000, 14, "metal", 8)
    m.tube((0, -180, 1000), (0, -60, 980), 12, "metal", 8)
    return m


def potted_plant():
    m = Mesh()
    m.cylinder(0, 0, 0, 320, 150, "terracotta", 16, 185)
    m.cylinder(0, 0, 320, 330, 170, "walnut", 16)
    m.tube((0, 0, 330), (10, 0, 700), 18, "walnut", 8)
    for cx, cy, cz, r in ((0, 0, 850, 260), (-150, 60, 760, 170), (150, -40, 780, 180), (40, 90, 1050, 170)):
        m.sphere((cx, cy, cz), r, "green", 10, 6)
    return m


def piano():
    m = Mesh()
    w = 1500
    m.box(-w / 2, -300, 600, w / 2, 0, 1250, "black")
    m.box(-w / 2, -300, 0, w / 2, -200, 600, "black")
    for x in (-w / 2, w / 2 - 60):
        m.box(x, -300, 0, x + 60, 300, 780, "black")
        m.box(x + 10, 200, 0, x + 50, 260, 600, "black")
    m.box(-w / 2 + 60, 0, 720, w / 2 - 60, 300, 760, "ceramic")
    keys = 36
    step = (w - 160) / keys
    for i in range(keys):
        if i % 7 in (0, 1, 3, 4, 5):
            x = -w / 2 + 80 + i * step + step * 0.6
            m.box(x, 120, 760, x + step * 0.5, 300, 780, "black")
    m.box(-w / 2 + 60, 0, 760, w / 2 - 60, 40, 1000, "black")
    m.box(-w / 2 + 60, -300, 700, w / 2 - 60, 0, 720, "black")
    return m


def television():
    m = Mesh()
    m.box(-200, -125, 0, 200, 125, 20, "dark")
    m.box(-30, -40, 20, 30, 0, 120, "dark")
    m.box(-615, -30, 100, 615, 20, 810, "black")
    m.box(-600, 20, 115, 600, 22, 795, "screen")
    return m


def carpet():
    m = Mesh()
    m.box(-1000, -700, 0, 1000, 700, 8, "red")
    m.box(-880, -580, 0, 880, 580, 12, "beige")
    return m


# -- wall items ----------------------------------------------------------------

def framed_picture(width, height, blocks, frame="walnut"):
    m = Mesh()
    hw, hh = width / 2, height / 2
    border = 40
    m.box(-hw, 0, -hh, hw, 30, -hh + border, frame)
    m.box(-hw, 0, hh - border, hw, 30, hh, frame)
    m.box(-hw, 0, -hh + border, -hw + border, 30, hh - border, frame)
    m.box(hw - border, 0, -hh + border, hw, 30, hh - border, frame)
    m.box(-hw + border, 0, -hh + border, hw - border, 15, hh - border, "linen")
    for (u0, v0, u1, v1), colour in blocks:
        x0 = -hw + border + u0 * (width - 2 * border)
        x1 = -hw + border + u1 * (width - 2 * border)
        z0 = -hh + border + v0 * (height - 2 * border)
        z1 = -hh + border + v1 * (height - 2 * border)
        m.box(x0, 15, z0, x1, 18, z1, colour)
    return m


def decorative_picture():
    return framed_picture(800, 600, [((0.08, 0.1, 0.55, 0.7), "blue"), ((0.45, 0.35, 0.92, 0.9), "yellow"),
                                     ((0.15, 0.78, 0.4, 0.92), "red")])


def triptych():
    m = Mesh()
    palettes = ["green", "terracotta", "blue"]
    for i, colour in enumerate(palettes):
        part = framed_picture(400, 600, [((0.1, 0.15, 0.9, 0.6 + 0.1 * i), colour)], "black")
        m.add(part.moved((i - 1) * 460, 0, 0))
    return m


def wall_clock():
    m = Mesh()
    m.tube((0, 0, 0), (0, 40, 0), 175, "walnut", 32)
    m.tube((0, 40, 0), (0, 45, 0), 160, "white", 32)
    m.box(-6, 45, 0, 6, 50, 110, "black")
    m.box(0, 45, -4, 140, 50, 4, "black")
    for i in range(12):
        a = math.radians(30 * i)
        x, z = 140 * math.cos(a), 140 * math.sin(a)
        m.box(x - 6, 45, z - 6, x + 6, 48, z + 6, "dark")
    return m


def wall_shelf():
    m = Mesh()
    for z in (0, 350):
        m.box(-450, 0, z, 450, 250, z + 25, "oak")
        for x in (-350, 330):
            m.box(x, 0, z - 120, x + 20, 200, z, "metal")
    m.cylinder(-250, 130, 25, 230, 50, "ceramic", 12, 35)
    for i, colour in enumerate(("red", "blue", "cream", "green")):
        m.box(60 + i * 40, 40, 375, 95 + i * 40, 210, 375 + 200 + 20 * (i % 2), colour)
    m.box(-300, 60, 375, -150, 200, 475, "walnut")
    return m


def air_conditioner():
    m = Mesh()
    m.box(-450, 0, 0, 450, 210, 300, "white")
    m.box(-420, 150, 10, 420, 215, 50, "grey")
    m.box(250, 210, 220, 330, 214, 250, "dark")
    return m


def bathroom_mirror():
    m = Mesh()
    m.box(-300, 0, -400, 300, 25, 400, "metal")
    m.box(-280, 25, -380, 280, 28, 380, "glass")
    m.box(-300, 25, -420, 300, 140, -400, "glass")
    return m


def wall_tv():
    m = Mesh()
    m.box(-615, 0, -355, 615, 40, 355, "black")
    m.box(-600, 40, -340, 600, 42, 340, "screen")
    return m


def wall_cabinet():
    m = Mesh()
    m.box(-400, 0, -350, 400, 330, 350, "white")
    for i, x0 in enumerate((-397, 3)):
        m.box(x0, 330, -347, x0 + 394, 348, 347, "cream")
        handle(m, x0 + (344 if i == 0 else 50), -280, 348, 120, True)
    return m


# -- ceiling items ----------------------------------------------------------------

def ceiling_fan():
    m = Mesh()
    m.cylinder(0, 0, -40, 0, 60, "white", 12, 80)
    m.cylinder(0, 0, -400, -40, 15, "metal", 8)
    m.cylinder(0, 0, -520, -400, 110, "white", 20)
    m.cylinder(0, 0, -580, -520, 60, "shade", 12)
    for i in range(4):
        blade = Mesh()
        blade.box(100, -60, -475, 680, 60, -465, "oak")
        m.add(blade.transformed(angle_z=90 * i + 20))
    return m


def bath_heater():
    m = Mesh()
    m.box(-300, -300, -20, 300, 300, 0, "white")
    for x in (-130, 130):
        for y in (-130, 130):
            m.cylinder(x, y, -45, -20, 80, "shade", 16)
    m.box(-40, -260, -30, 40, 260, -20, "grey")
    return m


def projector():
    m = Mesh()
    m.cylinder(0, 0, -20, 0, 60, "white", 12)
    m.cylinder(0, 0, -380, -20, 20, "metal", 8)
    m.box(-150, -150, -480, 150, 130, -380, "white")
    m.tube((70, 130, -430), (70, 160, -430), 40, "dark", 16)
    return m


def clothes_rack():
    m = Mesh()
    for y in (-150, 150):
        for x in (-600, 600):
            m.box(x - 60, y - 60, -30, x + 60, y + 60, 0, "white")
            m.cylinder(x, y, -600, -30, 8, "metal", 6)
        m.tube((-750, y, -610), (750, y, -610), 15, "metal", 10)
    return m


# -- lamps -------------------------------------------------------------------------

def floor_lamp():
    m = Mesh()
    m.cylinder(0, 0, 0, 30, 160, "metal", 24, 150)
    m.cylinder(0, 0, 30, 1420, 12, "metal", 8)
    m.cylinder(0, 0, 1400, 1650, 230, "shade", 24, 160)
    return m


def desk_lamp():
    m = Mesh()
    m.cylinder(0, 0, 0, 30, 90, "dark", 16)
    m.tube((0, 0, 30), (0, 40, 300), 8, "metal", 8)
    m.tube((0, 40, 300), (0, 160, 420), 8, "metal", 8)
    m.tube((0, 170, 420), (0, 200, 330), 40, "dark", 14, 85)
    return m


def arc_lamp():
    m = Mesh()
    m.box(-170, -170, 0, 170, 170, 60, "stone")
    points = [(0, 0, 60), (0, 0, 1300)]
    for i in range(1, 7):
        a = math.radians(90 - 15 * i)
        points.append((0, 600 - 600 * math.cos(a), 1300 + 600 * math.sin(a)))
    points.append((0, 1200, 1600))
    for a, b in zip(points, points[1:]):
        m.tube(a, b, 12, "metal", 8)
    m.cylinder(0, 1200, 1380, 1600, 260, "metal", 24, 50)
    return m


def bedside_lamp():
    m = Mesh()
    m.cylinder(0, 0, 0, 40, 90, "ceramic", 16, 110)
    m.sphere((0, 0, 170), 130, "ceramic", 14, 7)
    m.cylinder(0, 0, 290, 340, 25, "brass", 8)
    m.cylinder(0, 0, 330, 550, 180, "shade", 20, 130)
    return m


def wall_lamp():
    m = Mesh()
    m.tube((0, 0, 0), (0, 20, 0), 60, "brass", 16)
    m.tube((0, 20, 0), (0, 150, 70), 10, "brass", 8)
    m.cylinder(0, 150, 40, 230, 80, "shade", 18, 100)
    return m


def mirror_lamp():
    m = Mesh()
    m.box(-40, 0, -40, 40, 15, 40, "metal")
    m.tube((0, 15, 0), (0, 90, 0), 10, "metal", 8)
    m.tube((-280, 100, 0), (280, 100, 0), 30, "shade", 14)
    m.box(-290, 70, 10, 290, 130, 35, "metal")
    return m


def reading_wall_lamp():
    m = Mesh()
    m.box(-50, 0, -80, 50, 20, 80, "dark")
    m.tube((0, 20, 40), (0, 180, 120), 8, "metal", 8)
    m.tube((0, 180, 120), (0, 260, 80), 8, "metal", 8)
    m.tube((0, 260, 80), (0, 280, -20), 45, "brass", 14, 75)
    return m


def ceiling_lamp():
    m = Mesh()
    m.cylinder(0, 0, -20, 0, 250, "white", 32)
    m.cylinder(0, 0, -100, -20, 200, "shade", 32, 240)
    return m


def pendant_lamp():
    m = Mesh()
    m.cylinder(0, 0, -30, 0, 70, "black", 16)
    m.cylinder(0, 0, -700, -30, 3, "black", 6)
    m.cylinder(0, 0, -950, -700, 220, "black", 24, 40)
    m.sphere((0, 0, -900), 50, "shade", 10, 5)
    return m


def chandelier():
    m = Mesh()
    m.cylinder(0, 0, -40, 0, 90, "brass", 16)
    m.cylinder(0, 0, -450, -40, 12, "brass", 8)
    m.sphere((0, 0, -500), 80, "brass", 12, 6)
    for i in range(6):
        a = math.radians(60 * i)
        tip = (350 * math.cos(a), 350 * math.sin(a), -480)
        m.tube((0, 0, -500), tip, 10, "brass", 6)
        m.cylinder(tip[0], tip[1], -480, -470, 40, "brass", 10)
        m.cylinder(tip[0], tip[1], -470, -380, 15, "shade", 8)
        m.sphere((tip[0], tip[1], -560), 25, "frosted", 8, 4)
        m.tube((tip[0], tip[1], -480), (tip[0], tip[1], -535), 2, "brass", 4)
    m.sphere((0, 0, -640), 45, "frosted", 10, 5)
    return m


def downlight():
    m = Mesh()
    m.cylinder(0, 0, -15, 0, 60, "white", 20)
    m.cylinder(0, 0, -18, -15, 45, "shade", 20)
    return m


def dining_pendant():
    m = Mesh()
    for x in (-400, 400):
        m.cylinder(x, 0, -20, 0, 40, "black", 10)
        m.cylinder(x, 0, -700, -20, 3, "black", 6)
    m.box(-550, -30, -740, 550, 30, -700, "black")
    for x in (-350, 0, 350):
        m.cylinder(x, 0, -740, -720, 12, "black", 6)
        m.cylinder(x, 0, -900, -740, 130, "brass", 20, 30)
    return m


# -- stairs --------------------------------------------------------------------------

RISE, GOING, STAIR_WIDTH = 175, 260, 900
# Stairs lead up through the ceiling; what would stand above the room's
# ceiling (the default wall height is 2600 mm) is left out of the model.
CEILING_MM = 2550


def straight_stairs():
    m = Mesh()
    steps = 14
    for i in range(steps):
        y1 = -i * GOING
        m.box(-STAIR_WIDTH / 2, y1 - GOING, 0, STAIR_WIDTH / 2, y1, (i + 1) * RISE - 30, "white")
        m.box(-STAIR_WIDTH / 2 - 10, y1 - GOING - 10, (i + 1) * RISE - 30, STAIR_WIDTH / 2 + 10, y1 + 20,
              (i + 1) * RISE, "oak")
    _railing(m, [(STAIR_WIDTH / 2 - 30, -i * GOING - GOING / 2, (i + 1) * RISE) for i in range(0, steps, 3)])
    return m


def l_stairs():
    m = Mesh()
    flight = 7
    for i in range(flight):
        y1 = -i * GOING
        m.box(-STAIR_WIDTH / 2, y1 - GOING, 0, STAIR_WIDTH / 2, y1, (i + 1) * RISE, "stone")
    landing_y = -flight * GOING
    m.box(-STAIR_WIDTH / 2, landing_y - STAIR_WIDTH, 0, STAIR_WIDTH / 2, landing_y, (flight + 1) * RISE, "stone")
    for j in range(flight - 1):
        x0 = STAIR_WIDTH / 2 + j * GOING
        m.box(x0, landing_y - STAIR_WIDTH, 0, x0 + GOING, landing_y, (flight + 2 + j) * RISE, "stone")
    posts = [(-STAIR_WIDTH / 2 + 30, -i * GOING - GOING / 2, (i + 1) * RISE) for i in range(0, flight, 3)]
    posts.append((-STAIR_WIDTH / 2 + 30, landing_y - STAIR_WIDTH + 30, (flight + 1) * RISE))
    _railing(m, posts)
    return m


def spiral_stairs():
    m = Mesh()
    steps, turn, radius = 14, 25.0, 800
    m.cylinder(0, 0, 0, CEILING_MM, 60, "metal", 12)
    for i in range(steps):
        a0, a1 = math.radians(i * turn), math.radians((i + 1) * turn)
        outline = [(60 * math.cos(a0), 60 * math.sin(a0))]
        for k in range(4):
            a = a0 + (a1 - a0) * k / 3
            outline.append((radius * math.cos(a), radius * math.sin(a)))
        outline.append((60 * math.cos(a1), 60 * math.sin(a1)))
        z = (i + 1) * RISE
        m.prism_xy(outline, z - 40, z, "oak")
        am = (a0 + a1) / 2
        m.cylinder((radius - 40) * math.cos(am), (radius - 40) * math.sin(am), z, min(z + 900, CEILING_MM),
                   10, "metal", 6)
    return m


def _railing(m, posts):
    posts = [p for p in posts if p[2] + 900 <= CEILING_MM]
    for x, y, z in posts:
        m.cylinder(x, y, z, z + 900, 20, "metal", 8)
    for a, b in zip(posts, posts[1:]):
        m.tube((a[0], a[1], a[2] + 900), (b[0], b[1], b[2] + 900), 25, "walnut", 8)


# -- doors and windows ---------------------------------------------------------------

def door_frame(m, width, height, depth=240, material="oak", jamb=60):
    hw, hd = width / 2, depth / 2
    m.box(-hw, -hd, 0, -hw + jamb, hd, height, material)
    m.box(hw - jamb, -hd, 0, hw, hd, height, material)
    m.box(-hw + jamb, -hd, height - jamb, hw - jamb, hd, height, material)


def lever(m, x, z):
    for side in (-1, 1):
        m.tube((x, side * 20, z), (x, side * 70, z), 12, "metal", 8)
        m.box(x - 110, side * 60, z - 10, x, side * 80, z + 10, "metal")


def panel_door(width, height, leaf, frame, panels=2):
    m = Mesh()
    door_frame(m, width, height, material=frame)
    jamb = 60
    lw = width - 2 * jamb - 10
    lh = height - jamb - 15
    m.box(-lw / 2, -20, 10, lw / 2, 20, lh, leaf)
    for side in (-1, 1):
        for i in range(panels):
            z0 = 150 + i * (lh - 200) / panels
            z1 = z0 + (lh - 200) / panels - 100
            y0, y1 = (20, 28) if side > 0 else (-28, -20)
            m.box(-lw / 2 + 90, y0, z0, lw / 2 - 90, y1, z1, leaf)
    lever(m, lw / 2 - 80, 1000)
    return m


def wooden_door():
    return panel_door(900, 2050, "oak", "oak")


def bedroom_door():
    return panel_door(850, 2050, "white", "white", 3)


def sliding_glass_door():
    m = Mesh()
    door_frame(m, 1600, 2100, 240, "metal", 50)
    for i, (y0, y1) in enumerate(((-40, -10), (10, 40))):
        x0 = -750 + i * 710
        m.box(x0, y0, 20, x0 + 790, y1, 2050, "metal")
        m.box(x0 + 40, y0 + 5, 60, x0 + 750, y1 - 5, 2010, "glass")
    return m


def security_door():
    m = Mesh()
    door_frame(m, 960, 2050, 240, "dark", 70)
    m.box(-405, -25, 10, 405, 25, 1975, "grey")
    for side in (-1, 1):
        y0, y1 = (25, 35) if side > 0 else (-35, -25)
        for z0, z1 in ((150, 900), (1050, 1850)):
            m.box(-300, y0, z0, 300, y1, z1, "grey")
    for side in (-1, 1):
        m.box(280, side * 25, 950, 330, side * 70, 1150, "brass")
    return m


def bathroom_door():
    m = Mesh()
    door_frame(m, 750, 2050, 240, "white")
    m.box(-310, -20, 10, 310, 20, 1975, "white")
    m.box(-150, -22, 1100, 150, 22, 1800, "frosted")
    lever(m, 230, 1000)
    return m


def window_frame(m, width, height, depth=120, material="white", border=60):
    hw, hd = width / 2, depth / 2
    m.box(-hw, -hd, 0, hw, hd, border, material)
    m.box(-hw, -hd, height - border, hw, hd, height, material)
    m.box(-hw, -hd, border, -hw + border, hd, height - border, material)
    m.box(hw - border, -hd, border, hw, hd, height - border, material)


def sash(m, x0, x1, z0, z1, y0, y1, material="white", glass="glass", border=45):
    m.box(x0, y0, z0, x1, y1, z0 + border, material)
    m.box(x0, y0, z1 - border, x1, y1, z1, material)
    m.box(x0, y0, z0 + border, x0 + border, y1, z1 - border, material)
    m.box(x1 - border, y0, z0 + border, x1, y1, z1 - border, material)
    m.box(x0 + border, (y0 + y1) / 2 - 3, z0 + border, x1 - border, (y0 + y1) / 2 + 3, z1 - border, glass)


def sliding_window():
    m = Mesh()
    window_frame(m, 1500, 1400)
    sash(m, -690, 30, 60, 1340, -30, -5)
    sash(m, -30, 690, 60, 1340, 5, 30)
    return m


def casement_window():
    m = Mesh()
    window_frame(m, 1200, 1400, material="walnut")
    m.box(-30, -50, 60, 30, 50, 1340, "walnut")
    m.box(-540, -50, 1000, 540, 50, 1050, "walnut")
    for x0, x1 in ((-540, -30), (30, 540)):
        sash(m, x0, x1, 60, 1000, -25, 25, "walnut")
    sash(m, -540, 540, 1050, 1340, -25, 25, "walnut")
    return m


def small_window():
    m = Mesh()
    window_frame(m, 600, 600)
    sash(m, -240, 240, 60, 540, -20, 20, glass="frosted")
    return m


def louvre_window():
    m = Mesh()
    window_frame(m, 1000, 1200, material="oak")
    m.box(-440, -2, 60, 440, 2, 1140, "glass")
    for i in range(18):
        z = 90 + i * 58
        slat = Mesh()
        slat.box(-440, -25, -6, 440, 25, 6, "oak")
        m.add(slat.transformed(angle_x=30, offset=(0, 30, z)))
    return m


# -- balconies and platforms ------------------------------------------------------

def _balcony_opening(m, width):
    """Sliding glass doors in the wall opening (y from 0 to 220 mm, the wall
    thickness plus a little trim)."""
    hw = width / 2
    m.box(-hw, 0, 0, -hw + 60, 220, 2200, "white")
    m.box(hw - 60, 0, 0, hw, 220, 2200, "white")
    m.box(-hw + 60, 0, 2140, hw - 60, 220, 2200, "white")
    m.box(-hw + 60, 0, 0, hw - 60, 220, 40, "white")
    sash(m, -hw + 60, 20, 40, 2140, 80, 110)
    sash(m, -20, hw - 60, 40, 2140, 120, 150)


def balcony(glass_rail=False):
    m = Mesh()
    width, depth = 2400, 1200
    hw = width / 2
    _balcony_opening(m, width)
    m.box(-hw, -depth, 0, hw, 0, 100, "stone")
    rail_z = 100 + 1100
    edges = [((-hw, -depth), (hw, -depth)), ((-hw, -depth), (-hw, 0)), ((hw, -depth), (hw, 0))]
    for (xa, ya), (xb, yb) in edges:
        if glass_rail:
            m.box(min(xa, xb), min(ya, yb) - 10, 100, max(xa, xb), max(ya, yb) + 10, rail_z - 50, "glass")
        else:
            length = math.hypot(xb - xa, yb - ya)
            count = int(length // 120)
            for k in range(count + 1):
                t = k / count
                m.cylinder(xa + (xb - xa) * t, ya + (yb - ya) * t, 100, rail_z, 10, "metal", 6)
        m.tube((xa, ya, rail_z), (xb, yb, rail_z), 30, "metal" if glass_rail else "walnut", 8)
    return m


def railing_balcony():
    return balcony(False)


def glass_balcony():
    return balcony(True)


def l_balcony(glass_rail=False):
    """The corner of the two walls at the origin; the balcony runs 1800 mm along
    each wall and 900 mm out from it, with a railing on its open edges."""
    m = Mesh()
    long_, deep = 1800, 900
    m.box(0, 0, 0, long_, deep, 100, "stone")
    m.box(0, deep, 0, deep, long_, 100, "stone")
    outline = [(long_, 0), (long_, deep), (deep, deep), (deep, long_), (0, long_)]
    rail_z = 1200
    for (xa, ya), (xb, yb) in zip(outline, outline[1:]):
        if glass_rail:
            m.box(min(xa, xb) - 10, min(ya, yb) - 10, 100, max(xa, xb) + 10, max(ya, yb) + 10, rail_z - 50, "glass")
        else:
            length = math.hypot(xb - xa, yb - ya)
            count = max(1, int(length // 120))
            for k in range(count + 1):
                t = k / count
                m.cylinder(xa + (xb - xa) * t, ya + (yb - ya) * t, 100, rail_z, 10, "metal", 6)
        m.tube((xa, ya, rail_z), (xb, yb, rail_z), 30, "metal", 8)
    return m


def railing_l_balcony():
    return l_balcony(False)


def glass_l_balcony():
    return l_balcony(True)


def platform():
    m = Mesh()
    m.box(-1000, -750, 0, 1000, 750, 280, "oak")
    m.box(-1010, -760, 280, 1010, 760, 300, "walnut")
    return m


def tatami_platform():
    m = Mesh()
    m.box(-1200, -1000, 0, 1200, 1000, 360, "pine")
    for i in range(4):
        x0 = -1190 + i * 595
        m.box(x0 + 5, -990, 360, x0 + 590, 990, 400, "tatami")
    for i in range(4):
        x0 = -1190 + i * 595
        m.box(x0 + 5, 1000, 60, x0 + 590, 1010, 300, "oak")
        handle(m, x0 + 297, 180, 1010, 160, False)
    return m


def stepped_platform():
    m = Mesh()
    m.box(-900, -750, 0, 900, 750, 450, "white")
    m.box(-900, 750, 0, 900, 1050, 225, "white")
    m.box(-910, -760, 440, 910, 760, 460, "oak")
    m.box(-910, 750, 215, 910, 1060, 235, "oak")
    return m


# -- pictures ---------------------------------------------------------------------

def skirting(seed, colour, height):
    """A skirting picture: a rounded top edge, the face and a shadowed foot."""
    dark = tuple(c * 0.6 for c in colour)
    light = tuple(min(255, c * 1.15) for c in colour)
    return lambda: patterns.strip(seed, height, patterns.bands(
        [(0.12, light), (0.2, colour), (0.24, dark), (0.9, colour), (1.0, dark)]))


def waist_band(seed, base, accent, height=30, period=32):
    """A waist-line picture: a framed band of two rows of alternating squares."""
    edge = max(2, height // 6)
    row = max(1, (height - 2 * edge) // 2)
    cell = period // 2

    def motif(x, y, colour):
        if edge <= y < height - edge and (x // cell + (y - edge) // row) % 2 == 0:
            return accent
        return colour

    rim = tuple(c * 0.8 for c in base)
    return lambda: patterns.strip(seed, height, patterns.bands(
        [(edge / height, rim), (1.0 - edge / height, base), (1.0, rim)]), motif, period)


def top_line(seed, height, carved=False):
    white = (238, 236, 230)

    def motif(x, y, colour):
        cx, cy = 16, height * 0.55
        if (x - cx) ** 2 / 100.0 + (y - cy) ** 2 / 30.0 < 1.0:
            return tuple(c * 0.82 for c in colour)
        return colour

    stops = [(0.15, tuple(c * 0.9 for c in white)), (0.3, white), (0.35, tuple(c * 0.8 for c in white)),
             (0.8, white), (0.85, tuple(c * 0.85 for c in white)), (1.0, white)]
    return lambda: patterns.strip(seed, height, patterns.bands(stops), motif if carved else None)


def _colour_item(id, name, rgb, price, blurb):
    packed = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16)
    item = Item(id, name, COLOUR, price, "颜色", blurb, lambda: patterns.swatch(rgb))
    item.texture_type = packed + 10
    return item


def catalogue():
    """Every item of the catalogue, in id order."""
    warm = (1.0, 0.92, 0.78)
    items = [
        # floor items
        Item(1001, "双人床", FLOOR, 4800, "卧室", "胡桃木框架双人床，带软包床头和床垫", double_bed),
        Item(1002, "三人沙发", FLOOR, 3200, "客厅", "灰色布艺三人沙发，实木脚", three_seat_sofa),
        Item(1003, "餐桌", FLOOR, 1800, "餐厅", "橡木长方形餐桌，可坐六人", dining_table),
        Item(1004, "餐椅", FLOOR, 380, "餐厅", "橡木餐椅，带坐垫", dining_chair),
        Item(1005, "茶几", FLOOR, 680, "客厅", "胡桃木茶几，钢化玻璃台面，带搁板", tea_table),
        Item(1006, "衣柜", FLOOR, 3600, "卧室", "四门橡木衣柜", wardrobe),
        Item(1007, "单人床", FLOOR, 2200, "卧室", "松木单人床", single_bed),
        Item(1008, "床头柜", FLOOR, 450, "卧室", "两抽床头柜", bedside_table),
        Item(1009, "梳妆台", FLOOR, 1500, "卧室", "白色梳妆台，带镜子和抽屉", dressing_table),
        Item(1010, "双人沙发", FLOOR, 2400, "客厅", "米色布艺双人沙发", two_seat_sofa),
        Item(1011, "单人沙发", FLOOR, 1600, "客厅", "棕色皮质单人沙发", armchair),
        Item(1012, "转角沙发", FLOOR, 5600, "客厅", "布艺转角沙发，右侧贵妃位", corner_sofa),
        Item(1013, "电视柜", FLOOR, 1200, "客厅", "胡桃木低柜，三个抽屉", tv_cabinet),
        Item(1014, "书柜", FLOOR, 1900, "书房", "五层开放式橡木书柜", bookcase),
        Item(1015, "书桌", FLOOR, 980, "书房", "白色书桌，左侧三抽", desk),
        Item(1016, "办公椅", FLOOR, 560, "书房", "可升降转椅，带扶手", office_chair),
        Item(1017, "圆餐桌", FLOOR, 1600, "餐厅", "樱桃木圆餐桌，单柱底座", round_table),
        Item(1018, "餐边柜", FLOOR, 1400, "餐厅", "三门餐边柜", sideboard),
        Item(1019, "吧台凳", FLOOR, 260, "餐厅", "皮面高脚吧台凳", bar_stool),
        Item(1020, "鞋柜", FLOOR, 800, "客厅", "玄关双门鞋柜", shoe_cabinet),
        Item(1021, "冰箱", FLOOR, 3200, "厨卫", "双门冰箱", fridge),
        Item(1022, "橱柜", FLOOR, 4200, "厨卫", "整体橱柜，石英石台面，带水槽和灶台", kitchen_counter),
        Item(1023, "洗衣机", FLOOR, 2600, "厨卫", "滚筒洗衣机", washing_machine),
        Item(1024, "浴缸", FLOOR, 3800, "厨卫", "亚克力浴缸", bathtub),
        Item(1025, "马桶", FLOOR, 1200, "厨卫", "连体坐便器", toilet),
        Item(1026, "洗手台", FLOOR, 1500, "厨卫", "橡木浴室柜，陶瓷台盆", wash_basin),
        Item(1027, "盆栽", FLOOR, 150, "装饰", "陶盆绿植", potted_plant),
        Item(1028, "钢琴", FLOOR, 12000, "客厅", "立式钢琴", piano),
        Item(1029, "电视机", FLOOR, 3500, "客厅", "五十五英寸液晶电视，带底座", television),
        Item(1030, "地毯", FLOOR, 600, "客厅", "红边米色地毯", carpet),
        # wall items
        Item(1201, "装饰画", WALL, 260, "装饰", "抽象色块装饰画，胡桃木画框", decorative_picture),
        Item(1202, "挂钟", WALL, 180, "装饰", "木框挂钟", wall_clock),
        Item(1203, "墙面置物架", WALL, 320, "装饰", "两层橡木置物架，带摆件", wall_shelf),
        Item(1204, "空调挂机", WALL, 2800, "客厅", "壁挂式空调室内机", air_conditioner),
        Item(1205, "浴室镜", WALL, 420, "厨卫", "浴室镜，带玻璃搁板", bathroom_mirror),
        Item(1206, "壁挂电视", WALL, 3300, "客厅", "五十五英寸壁挂电视", wall_tv),
        Item(1207, "吊柜", WALL, 900, "厨卫", "双门厨房吊柜", wall_cabinet),
        Item(1208, "三联画", WALL, 480, "装饰", "三联装饰画，黑色画框", triptych),
        # ceiling items
        Item(1301, "吊扇", CEILING, 680, "客厅", "四叶吊扇", ceiling_fan),
        Item(1302, "浴霸", CEILING, 560, "厨卫", "四灯取暖浴霸", bath_heater),
        Item(1303, "投影仪", CEILING, 2600, "客厅", "吊装投影仪", projector),
        Item(1304, "晾衣架", CEILING, 380, "阳台", "顶装双杆晾衣架", clothes_rack),
        # lamps
        Item(1401, "落地灯", FLOOR_LAMP, 420, "灯具", "布罩落地灯", floor_lamp,
             light=Light((0, 0, 1500), warm, kind=POINT, range_units=150, intensity=6)),
        Item(1402, "台灯", FLOOR_LAMP, 160, "灯具", "金属摇臂台灯", desk_lamp,
             light=Light((0, 200, 360), warm, kind=SPOT, range_units=60, cutoff=50, inner=20, intensity=5)),
        Item(1403, "弧形落地灯", FLOOR_LAMP, 880, "灯具", "大理石底座弧形落地灯", arc_lamp,
             light=Light((0, 1200, 1450), warm, kind=SPOT, range_units=120, cutoff=60, inner=25, intensity=7)),
        Item(1404, "床头台灯", FLOOR_LAMP, 220, "灯具", "陶瓷床头台灯", bedside_lamp,
             light=Light((0, 0, 440), warm, kind=POINT, range_units=80, intensity=4)),
        Item(1501, "壁灯", WALL_LAMP, 260, "灯具", "黄铜布罩壁灯", wall_lamp,
             light=Light((0, 150, 130), warm, kind=POINT, range_units=100, intensity=4)),
        Item(1502, "镜前灯", WALL_LAMP, 190, "灯具", "浴室镜前灯", mirror_lamp,
             light=Light((0, 110, 0), (1.0, 1.0, 1.0), (0.0, 0.5, -1.0), SPOT, 80, 70, 30, 5)),
        Item(1503, "床头壁灯", WALL_LAMP, 240, "灯具", "可调角度床头阅读壁灯", reading_wall_lamp,
             light=Light((0, 280, -30), warm, (0.0, 0.2, -1.0), SPOT, 60, 45, 20, 4)),
        Item(1601, "吸顶灯", CEILING_LAMP, 560, "灯具", "圆形吸顶灯", ceiling_lamp,
             light=Light((0, 0, -80), (1.0, 1.0, 0.95), kind=POINT, range_units=250, intensity=10)),
        Item(1602, "吊灯", CEILING_LAMP, 480, "灯具", "黑色金属吊灯", pendant_lamp,
             light=Light((0, 0, -900), warm, kind=SPOT, range_units=200, cutoff=70, inner=30, intensity=8)),
        Item(1603, "水晶吊灯", CEILING_LAMP, 2600, "灯具", "六头黄铜水晶吊灯", chandelier,
             light=Light((0, 0, -500), warm, kind=POINT, range_units=300, intensity=12)),
        Item(1604, "筒灯", CEILING_LAMP, 60, "灯具", "嵌入式筒灯", downlight,
             light=Light((0, 0, -18), (1.0, 1.0, 0.95), kind=SPOT, range_units=180, cutoff=40, inner=15,
                         intensity=6)),
        Item(1605, "餐厅吊灯", CEILING_LAMP, 980, "灯具", "三头餐厅吊灯", dining_pendant,
             light=Light((0, 0, -850), warm, kind=SPOT, range_units=200, cutoff=75, inner=35, intensity=8)),
        # doors and windows
        Item(1701, "木门", DOOR, 1800, "门窗", "橡木套装门，带门套", wooden_door),
        Item(1702, "卧室门", DOOR, 1500, "门窗", "白色三格卧室门", bedroom_door),
        Item(1703, "玻璃推拉门", DOOR, 2400, "门窗", "铝框双扇玻璃推拉门", sliding_glass_door),
        Item(1704, "防盗门", DOOR, 2600, "门窗", "钢制防盗门", security_door),
        Item(1705, "卫生间门", DOOR, 1200, "门窗", "白色卫生间门，带磨砂玻璃", bathroom_door),
        Item(1801, "推拉窗", WINDOW, 980, "门窗", "白色双扇推拉窗", sliding_window),
        Item(1802, "平开窗", WINDOW, 1100, "门窗", "胡桃木平开窗，带上亮", casement_window),
        Item(1803, "卫生间小窗", WINDOW, 420, "门窗", "磨砂玻璃小窗", small_window),
        Item(1804, "百叶窗", WINDOW, 860, "门窗", "橡木百叶窗", louvre_window),
        # texture items
        Item(2001, "木地板", TEXTURE, 120, "地板", "橡木实木地板，宽度一百二十八毫米",
             lambda: patterns.wood_planks(2001, (196, 146, 92)), glisten="15"),
        Item(2002, "瓷砖", TEXTURE, 95, "地板", "米白色抛光瓷砖，五百一十二毫米见方",
             lambda: patterns.tiles(2002, (232, 226, 212), (170, 165, 155)), glisten="30"),
        Item(2003, "拼花地板", TEXTURE, 160, "地板", "胡桃木拼花地板",
             lambda: patterns.parquet(2003, (150, 100, 62)), glisten="15"),
        Item(2004, "大理石", TEXTURE, 260, "地板", "白色大理石",
             lambda: patterns.tiles(2004, (240, 238, 234), (210, 208, 204), tile=256, grout=1, veins=0.35),
             glisten="40"),
        Item(2005, "仿古砖", TEXTURE, 110, "地板", "暖色仿古砖",
             lambda: patterns.rustic_tiles(2005, [(176, 112, 74), (190, 140, 96), (160, 104, 72)]),
             glisten="10"),
        Item(2006, "地毯", TEXTURE, 85, "地板", "米色满铺地毯",
             lambda: patterns.carpet(2006, (200, 186, 160))),
        Item(2101, "米色墙纸", TEXTURE, 45, "墙纸", "米色亚麻纹墙纸",
             lambda: patterns.linen(2101, (232, 218, 190))),
        Item(2102, "条纹墙纸", TEXTURE, 55, "墙纸", "米白与浅蓝竖条纹墙纸",
             lambda: patterns.stripes(2102, [(40, (236, 232, 222)), (8, (150, 176, 200)),
                                             (8, (236, 232, 222)), (8, (150, 176, 200))])),
        Item(2103, "花纹墙纸", TEXTURE, 68, "墙纸", "欧式花纹墙纸",
             lambda: patterns.damask(2103, (214, 200, 170), (186, 164, 120))),
        Item(2104, "格子墙纸", TEXTURE, 52, "墙纸", "浅绿格子墙纸",
             lambda: patterns.plaid(2104, (226, 232, 214), (170, 196, 160), (200, 180, 150))),
        Item(2105, "墙砖", TEXTURE, 75, "墙纸", "白色釉面小墙砖",
             lambda: patterns.tiles(2105, (236, 242, 246), (190, 196, 200), tile=32, grout=2)),
        Item(2106, "文化石", TEXTURE, 130, "墙纸", "红砖纹文化石",
             lambda: patterns.bricks(2106, [(160, 82, 60), (176, 96, 70), (140, 72, 56)])),
        # strips
        Item(2201, "踢脚线", SKIRTING, 35, "线条", "胡桃木踢脚线", skirting(2201, (112, 72, 44), 30)),
        Item(2202, "白色踢脚线", SKIRTING, 28, "线条", "白色踢脚线", skirting(2202, (236, 236, 232), 25)),
        Item(2203, "大理石踢脚线", SKIRTING, 60, "线条", "深色大理石踢脚线", skirting(2203, (70, 68, 66), 30)),
        Item(2301, "腰线", WAIST_LINE, 40, "线条", "米色瓷砖腰线", waist_band(2301, (214, 196, 160), (160, 120, 80))),
        Item(2302, "马赛克腰线", WAIST_LINE, 55, "线条", "蓝白马赛克腰线",
             waist_band(2302, (226, 234, 240), (70, 110, 170), 24, 16)),
        Item(2303, "木质腰线", WAIST_LINE, 48, "线条", "橡木腰线", waist_band(2303, (180, 134, 86), (140, 100, 62), 20)),
        Item(2401, "石膏线", TOP_LINE, 30, "线条", "白色石膏顶角线", top_line(2401, 40)),
        Item(2402, "雕花石膏线", TOP_LINE, 45, "线条", "雕花石膏顶角线", top_line(2402, 48, True)),
        Item(2403, "简约顶角线", TOP_LINE, 22, "线条", "简约顶角线", top_line(2403, 24)),
        # colours
        _colour_item(2501, "纯白", (250, 250, 248), 18, "纯白色乳胶漆"),
        _colour_item(2502, "米黄", (240, 226, 190), 18, "米黄色乳胶漆"),
        _colour_item(2503, "浅灰", (206, 208, 210), 18, "浅灰色乳胶漆"),
        _colour_item(2504, "天蓝", (176, 206, 230), 20, "天蓝色乳胶漆"),
        _colour_item(2505, "浅绿", (200, 226, 196), 20, "浅绿色乳胶漆"),
        _colour_item(2506, "淡粉", (244, 210, 210), 20, "淡粉色乳胶漆"),
        _colour_item(2507, "咖啡", (150, 112, 84), 22, "咖啡色乳胶漆"),
        _colour_item(2508, "深灰", (96, 98, 102), 22, "深灰色乳胶漆"),
        # stairs, balconies, platforms
        Item(2601, "直楼梯", STAIRS, 8800, "楼梯", "十四级直跑楼梯，橡木踏板", straight_stairs),
        Item(2602, "转角楼梯", STAIRS, 9800, "楼梯", "带休息平台的转角楼梯", l_stairs),
        Item(2603, "旋转楼梯", STAIRS, 12800, "楼梯", "钢木旋转楼梯", spiral_stairs),
        Item(2701, "阳台", BALCONY, 6800, "阳台", "栏杆阳台，带玻璃推拉门", railing_balcony),
        Item(2702, "玻璃阳台", BALCONY, 8200, "阳台", "玻璃栏板阳台，带玻璃推拉门", glass_balcony),
        Item(2751, "L型阳台", L_BALCONY, 9600, "阳台", "转角栏杆阳台", railing_l_balcony),
        Item(2752, "转角玻璃阳台", L_BALCONY, 11800, "阳台", "转角玻璃栏板阳台", glass_l_balcony),
        Item(2801, "地台", PLATFORM, 2800, "卧室", "橡木地台", platform),
        Item(2802, "榻榻米地台", PLATFORM, 5200, "卧室", "榻榻米地台，带储物抽屉", tatami_platform),
        Item(2803, "台阶地台", PLATFORM, 3600, "书房", "带台阶的地台", stepped_platform),
    ]
    items.sort(key=lambda item: item.id)
    return items
