"""The generated catalogue as the service and the program use it: the item
list, the archives the program unpacks into its model cache, the models read
back through OpenSceneGraph and the pictures.

One full generation is shared by all tests (it takes a few seconds).
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(os.path.dirname(HERE), "make_catalogue.py")
UNIT_MM = 20.0  # one scene unit
WALL_HEIGHT_MM = 2600.0  # the program's default wall height (130 units)
WALL_THICKNESS_MM = 200.0  # the program's default wall thickness (10 units)
SILL_MM = 800.0  # the program's window sill height (40 units)

FIXED = [
    (1001, "双人床", 0), (1002, "三人沙发", 0), (1003, "餐桌", 0), (1004, "餐椅", 0),
    (1005, "茶几", 0), (1006, "衣柜", 0), (1201, "装饰画", 1), (1401, "落地灯", 3),
    (1501, "壁灯", 4), (1601, "吸顶灯", 5), (1701, "木门", 7), (1801, "推拉窗", 8),
    (2001, "木地板", 15), (2002, "瓷砖", 15), (2101, "米色墙纸", 15), (2102, "条纹墙纸", 15),
    (2201, "踢脚线", 14), (2301, "腰线", 13), (2401, "石膏线", 12),
]

out = None
catalogue = None
work = None


def setUpModule():
    global out, catalogue, work
    work = tempfile.mkdtemp(prefix="habiro-catalogue-test-")
    out = os.path.join(work, "full")
    run = subprocess.run([sys.executable, GENERATOR, "--out", out], cwd=work,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        raise RuntimeError("the generator failed:\n" + run.stdout)
    with open(os.path.join(out, "catalogue.json"), encoding="utf-8") as f:
        catalogue = json.load(f)


def tearDownModule():
    shutil.rmtree(work, ignore_errors=True)


def folder_of(item_id):
    return os.path.join(out, "modelfiles", str((item_id >> 10) + 1))


def unpack(item_id, into):
    os.makedirs(into)
    archive = os.path.join(folder_of(item_id), "%d.7z" % item_id)
    subprocess.run(["7zz", "x", "-bd", "-bso0", "-o" + into, archive], check=True)
    return sorted(os.listdir(into))


def read_png(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), path
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def read_model(cache_file, scratch):
    """Reads a cache model through OpenSceneGraph (the cache's .x3d files hold
    the native binary format, read under its own extension) and returns the
    text dump."""
    native = os.path.join(scratch, "model.ive")
    shutil.copy(cache_file, native)
    dump = os.path.join(scratch, "model.osgt")
    subprocess.run(["osgconv", native, dump], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(dump, encoding="latin-1") as f:
        return f.read()


def vertex_bounds(dump):
    """The bounds (mm) of every vertex array in an .osgt dump."""
    lines = iter(dump.splitlines())
    low, high = [float("inf")] * 3, [float("-inf")] * 3
    for line in lines:
        if "VertexArray TRUE" not in line:
            continue
        for line in lines:
            if line.strip().startswith("vector"):
                break
        for line in lines:
            if line.strip() == "}":
                break
            p = [float(v) * UNIT_MM for v in line.split()]
            for k in range(3):
                low[k], high[k] = min(low[k], p[k]), max(high[k], p[k])
    return low, high


def lamp_fields(text):
    """The fourteen values of a lamp parameter text, read as the program reads them."""
    fields = text.split("*")
    if len(fields) != 14:
        raise ValueError(text)
    values = [float(v) for v in fields]
    if fields[6] != str(int(values[6])):
        raise ValueError(text)
    return values


class CatalogueList(unittest.TestCase):
    def test_items_are_valid_records(self):
        ids = [item["id"] for item in catalogue]
        self.assertEqual(len(ids), len(set(ids)))
        self.assertEqual(ids, sorted(ids))
        for item in catalogue:
            with self.subTest(id=item["id"]):
                self.assertEqual(set(item), {"id", "name", "type", "price", "glisten", "category", "description"})
                self.assertTrue(0 < item["id"] < 60000)
                self.assertIn(item["type"], range(17))
                self.assertGreater(item["price"], 0)
                for text in (item["name"], item["category"], item["description"]):
                    self.assertTrue(text)
                    text.encode("gbk")
                # the catalogue pages carry these texts inside "modelInfo={key:value,...}"
                for bad in ",{}:":
                    self.assertNotIn(bad, item["name"])
                if item["type"] in (3, 4, 5):
                    values = lamp_fields(item["glisten"])
                    self.assertIn(int(values[6]), (0, 1, 2))
                    self.assertTrue(all(0.0 <= c <= 1.0 for c in values[:3]))
                else:
                    # read as a reflection percentage, cut to an integer
                    self.assertRegex(item["glisten"], r"^[0-9]+$")
                    self.assertLessEqual(int(item["glisten"]), 100)

    def test_every_kind_has_several_items(self):
        for kind in range(17):
            with self.subTest(kind=kind):
                self.assertGreaterEqual(sum(1 for item in catalogue if item["type"] == kind), 2)

    def test_fixed_ids_other_content_relies_on(self):
        by_id = {item["id"]: item for item in catalogue}
        for item_id, name, kind in FIXED:
            with self.subTest(id=item_id):
                self.assertIn(item_id, by_id)
                self.assertEqual((by_id[item_id]["name"], by_id[item_id]["type"]), (name, kind))

    def test_limit_makes_only_the_first_items(self):
        limited = os.path.join(work, "limited")
        subprocess.run([sys.executable, GENERATOR, "--out", limited, "--limit", "3"], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(limited, "catalogue.json"), encoding="utf-8") as f:
            ids = [item["id"] for item in json.load(f)]
        self.assertEqual(ids, [item["id"] for item in catalogue[:3]])
        archives = sorted(name for _, _, names in os.walk(limited) for name in names if name.endswith(".7z"))
        self.assertEqual(archives, sorted("%d.7z" % i for i in ids))


class Archives(unittest.TestCase):
    def test_each_archive_holds_only_the_cache_file(self):
        # The program writes every entry of an archive to the one cache path it
        # asked for, so the archive holds that file alone, at its root.
        for item in catalogue:
            with self.subTest(id=item["id"]):
                into = os.path.join(work, "unpacked", str(item["id"]))
                extension = ".x3d" if item["type"] <= 11 else ".png"
                self.assertEqual(unpack(item["id"], into), ["%d%s" % (item["id"], extension)])

    def test_group_folders(self):
        cases = [("ids up to 1023 in folder 1", 1001, "1"), ("1024 and above in folder 2", 1201, "2"),
                 ("2048 and above in folder 3", 2501, "3")]
        for name, item_id, group in cases:
            with self.subTest(name):
                self.assertTrue(os.path.isfile(os.path.join(out, "modelfiles", group, "%d.7z" % item_id)))

    def test_preview_and_description_beside_each_archive(self):
        for item in catalogue:
            with self.subTest(id=item["id"]):
                folder = folder_of(item["id"])
                width, height, _ = read_png(os.path.join(folder, "%d.png" % item["id"]))
                self.assertEqual((width, height), (100, 100))
                with open(os.path.join(folder, "%d.txt" % item["id"]), encoding="ascii") as f:
                    description = json.load(f)
                self.assertEqual(description["fur_id"], item["id"])
                self.assertEqual(description["fur_price"], item["price"])
                self.assertIsInstance(description["fur_reflection"], int)
                self.assertIsInstance(description["texture_type"], int)
                if item["type"] not in (3, 4, 5):
                    self.assertEqual(description["fur_reflection"], int(item["glisten"]))


class Models(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bounds = {}
        cls.dumps = {}
        for item in catalogue:
            if item["type"] > 11:
                continue
            scratch = os.path.join(work, "models", str(item["id"]))
            unpack(item["id"], scratch)
            dump = read_model(os.path.join(scratch, "%d.x3d" % item["id"]), scratch)
            cls.dumps[item["id"]] = dump
            cls.bounds[item["id"]] = vertex_bounds(dump)

    def test_one_geode_without_transforms(self):
        # the program takes the drawables of a model's geodes into its own
        # object, keeping the last geode's only and ignoring transforms
        for item_id, dump in self.dumps.items():
            with self.subTest(id=item_id):
                self.assertEqual(dump.count("osg::Geode"), 1)
                self.assertNotIn("Transform", dump)
                self.assertIn("osg::Material", dump)

    def test_placement_by_kind(self):
        floor_kinds = (0, 3, 6, 11)
        for item in catalogue:
            if item["type"] > 11:
                continue
            (x0, y0, z0), (x1, y1, z1) = self.bounds[item["id"]]
            kind = item["type"]
            with self.subTest(id=item["id"]):
                self.assertTrue(x1 > x0 and y1 > y0 and z1 > z0)
                if kind in floor_kinds or kind in (7, 8):
                    self.assertAlmostEqual(z0, 0.0, delta=1.0)
                    self.assertAlmostEqual(x0 + x1, 0.0, delta=1.0)
                    self.assertAlmostEqual(y0 + y1, 0.0, delta=1.0)
                elif kind in (2, 5):
                    self.assertAlmostEqual(z1, 0.0, delta=1.0)
                elif kind in (1, 4):
                    self.assertAlmostEqual(y0, 0.0, delta=1.0)
                    self.assertAlmostEqual(x0 + x1, 0.0, delta=1.0)
                    self.assertAlmostEqual(z0 + z1, 0.0, delta=1.0)
                if kind in (0, 2, 3, 5, 6, 11):
                    self.assertLess(z1 - z0, WALL_HEIGHT_MM)
                if kind == 8:
                    self.assertLess(SILL_MM + z1, WALL_HEIGHT_MM)
                if kind in (7, 8, 9):
                    # the opening is cut through the wall from the model's front
                    self.assertGreaterEqual(y1 - y0, WALL_THICKNESS_MM * 0.5)

    def test_real_world_sizes(self):
        # name, id, (lowest, highest) mm for width (x), depth (y) and height (z)
        cases = [
            ("double bed", 1001, (1700, 2000), (1950, 2200), (900, 1300)),
            ("three-seat sofa", 1002, (1900, 2500), (800, 1000), (750, 950)),
            ("dining table", 1003, (1200, 1800), (700, 1000), (720, 780)),
            ("dining chair", 1004, (400, 550), (400, 600), (800, 1000)),
            ("wardrobe", 1006, (1200, 2000), (500, 700), (2000, 2400)),
            ("picture", 1201, (500, 1200), (10, 60), (400, 900)),
            ("floor lamp", 1401, (250, 600), (250, 600), (1400, 1900)),
            ("ceiling lamp", 1601, (300, 800), (300, 800), (50, 250)),
            ("door", 1701, (800, 1000), (200, 300), (2000, 2200)),
            ("window", 1801, (1200, 1800), (60, 240), (1200, 1600)),
        ]
        for name, item_id, *ranges in cases:
            low, high = self.bounds[item_id]
            with self.subTest(name):
                for axis, (lowest, highest) in enumerate(ranges):
                    self.assertTrue(lowest <= high[axis] - low[axis] <= highest,
                                    "%s: %.0f mm along axis %d" % (name, high[axis] - low[axis], axis))

    def test_lamp_lights_sit_at_their_lamps(self):
        for item in catalogue:
            if item["type"] not in (3, 4, 5):
                continue
            position = [v * UNIT_MM for v in lamp_fields(item["glisten"])[11:14]]
            low, high = self.bounds[item["id"]]
            with self.subTest(id=item["id"]):
                for k in range(3):
                    self.assertTrue(low[k] - 100 <= position[k] <= high[k] + 100)


class Pictures(unittest.TestCase):
    @staticmethod
    def picture(item_id):
        into = os.path.join(work, "pictures", str(item_id))
        unpack(item_id, into)
        return read_png(os.path.join(into, "%d.png" % item_id))

    @staticmethod
    def seam(rows, across):
        """The colour change from the last row (column) to the first, and the
        largest change between neighbouring rows (columns) inside: a picture
        that tiles wraps around like one of its inner boundaries (grout lines
        and plank joints included), not with a step of its own."""
        def step(a, b):
            return sum(abs(p - q) for u, v in zip(a, b) for p, q in zip(u, v))
        if across:
            rows = [list(column) for column in zip(*rows)]
        inner = max(step(a, b) for a, b in zip(rows, rows[1:]))
        return step(rows[-1], rows[0]), inner

    def test_textures_tile_without_seams(self):
        for item in catalogue:
            if item["type"] != 15:
                continue
            width, height, rows = self.picture(item["id"])
            with self.subTest(id=item["id"]):
                self.assertEqual((width, height), (256, 256))
                for across in (False, True):
                    edge, inner = self.seam(rows, across)
                    self.assertLessEqual(edge, inner * 1.5)

    def test_strip_heights(self):
        # the program takes a moulding's height from its picture: 4 mm a pixel
        heights = {14: (80, 200), 13: (60, 160), 12: (80, 250)}
        for item in catalogue:
            if item["type"] not in heights:
                continue
            width, height, rows = self.picture(item["id"])
            with self.subTest(id=item["id"]):
                lowest, highest = heights[item["type"]]
                self.assertTrue(lowest <= height * 4 <= highest)
                edge, inner = self.seam(rows, True)
                self.assertLessEqual(edge, inner * 1.5)


if __name__ == "__main__":
    unittest.main()
