#!/usr/bin/env python3
"""Writes the web service's catalogue: catalogue.json and, per item, the 7z
archive the program downloads into its model cache, with the preview picture
and the description beside it.

    make_catalogue.py --out OUT [--limit N]

OUT/modelfiles/<group>/<id>.7z holds the one file the program's cache keeps
for the item: "<id>.x3d" (the scene graph's native binary format under the
cache's extension) for models, "<id>.png" for textures, mouldings and colours.
The program writes every entry of an archive to the one cache path it asked
for, so an archive must not hold anything else. OUT/modelfiles/<group>/<id>.png
is the catalogue preview and <id>.txt the item's description record.
group = (id >> 10) + 1.
"""

import argparse
import concurrent.futures
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import items as catalogue_items  # noqa: E402
import render  # noqa: E402
from pngfile import Picture  # noqa: E402

PREVIEW = 100

# osgconv makes one geode per OBJ material; the program keeps only the last
# geode's drawables of a model, so the geodes are merged into one (each
# material stays on its own geometry).
OPTIMIZER = "MERGE_GEODES|REMOVE_REDUNDANT_NODES|SHARE_DUPLICATE_STATE"

_by_id = {}


def group_of(item_id):
    return (item_id >> 10) + 1


def _item(item_id):
    if not _by_id:
        _by_id.update((item.id, item) for item in catalogue_items.catalogue())
    return _by_id[item_id]


def _run(command, cwd, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed in %s:\n%s" % (" ".join(command), cwd, result.stdout))


def _size_text(bounds):
    (x0, y0, z0), (x1, y1, z1) = bounds
    mm = [int(round((b - a) * 20.0 / 10.0)) * 10 for a, b in ((x0, x1), (y0, y1), (z0, z1))]
    return "尺寸约 %d×%d×%d 毫米（宽×深×高）" % tuple(mm)


def _model_files(item, work):
    """Converts the model and returns (cache file, preview, glisten, size text)."""
    mesh, shift = catalogue_items.place_model(item.build(), item.kind)
    mesh.write_obj(os.path.join(work, "%d.obj" % item.id), "%d.mtl" % item.id)
    env = dict(os.environ, OSG_OPTIMIZER=OPTIMIZER, OSG_NOTIFY_LEVEL="WARN")
    _run(["osgconv", "-O", "noRotation", "%d.obj" % item.id, "%d.ive" % item.id], work, env)
    native = os.path.join(work, "%d.ive" % item.id)
    if not os.path.isfile(native):
        raise RuntimeError("osgconv wrote no model for item %d" % item.id)
    cache_file = os.path.join(work, "%d.x3d" % item.id)
    os.replace(native, cache_file)
    if item.kind in (catalogue_items.CEILING, catalogue_items.CEILING_LAMP):
        view = render.FRONT_RIGHT_BELOW
    elif item.kind in (catalogue_items.WALL, catalogue_items.WALL_LAMP,
                       catalogue_items.DOOR, catalogue_items.WINDOW):
        view = render.FRONT
    else:
        view = render.FRONT_RIGHT_ABOVE
    picture = render.preview(mesh, PREVIEW, view)
    glisten = item.light.text(shift) if item.kind in catalogue_items.LAMP_KINDS else item.glisten
    return cache_file, picture, glisten, _size_text(mesh.bounds())


def _picture_files(item, work):
    picture = item.build()
    cache_file = os.path.join(work, "%d.png" % item.id)
    picture.write(cache_file)
    kind = item.kind
    if kind == catalogue_items.TEXTURE:
        preview = picture.scaled(PREVIEW, PREVIEW)
        size = "图案每 %d×%d 毫米重复一次，可无缝拼贴" % (picture.width * 4, picture.height * 4)
    elif kind == catalogue_items.COLOUR:
        preview = Picture(PREVIEW, PREVIEW, picture.get(0, 0))
        size = "纯色，适用于墙面、地面和顶面"
    else:
        preview = _strip_preview(picture, kind)
        size = "高 %d 毫米" % (picture.height * 4)
    return cache_file, preview, item.glisten, size


def _strip_preview(picture, kind):
    """The moulding on a piece of wall: at the foot, the middle or the top."""
    preview = Picture(PREVIEW, PREVIEW, (236, 232, 224))
    for y in range(PREVIEW):
        for x in range(PREVIEW):
            if kind == catalogue_items.SKIRTING and y >= PREVIEW - 12:
                preview.set(x, y, (170, 128, 86))
            elif kind == catalogue_items.TOP_LINE and y < 12:
                preview.set(x, y, (250, 250, 250))
    if kind == catalogue_items.SKIRTING:
        top = PREVIEW - 12 - picture.height
    elif kind == catalogue_items.TOP_LINE:
        top = 12
    else:
        top = (PREVIEW - picture.height) // 2
    crop = Picture(PREVIEW, picture.height)
    for y in range(picture.height):
        for x in range(PREVIEW):
            crop.set(x, y, picture.get(x, y))
    preview.paste(crop, 0, top)
    return preview


def make_item(item_id, out, work_root):
    item = _item(item_id)
    work = os.path.join(work_root, str(item.id))
    os.makedirs(work)
    if item.is_model:
        cache_file, preview, glisten, size = _model_files(item, work)
    else:
        cache_file, preview, glisten, size = _picture_files(item, work)

    folder = os.path.join(out, "modelfiles", str(group_of(item.id)))
    os.makedirs(folder, exist_ok=True)
    archive = os.path.join(folder, "%d.7z" % item.id)
    if os.path.exists(archive):
        os.remove(archive)  # 7zz a would add to an old archive
    # Plain LZMA without filters: the oldest 7z decoders read it.
    _run(["7zz", "a", "-t7z", "-m0=LZMA", "-mx=7", "-mf=off", "-bd", "-bso0", "-bsp0",
          archive, os.path.basename(cache_file)], work)
    preview.write(os.path.join(folder, "%d.png" % item.id))

    reflection = 0 if item.kind in catalogue_items.LAMP_KINDS else int(float(item.glisten))
    description = {"fur_id": item.id, "fur_reflection": reflection,
                   "fur_price": item.price, "texture_type": item.texture_type}
    with open(os.path.join(folder, "%d.txt" % item.id), "w", encoding="ascii") as f:
        json.dump(description, f)
        f.write("\n")

    return {"id": item.id, "name": item.name, "type": item.kind, "price": item.price,
            "glisten": glisten, "category": item.category,
            "description": "%s。%s。" % (item.blurb, size)}


def main(argv=None):
    parser = argparse.ArgumentParser(description="Writes the service's catalogue content.")
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("--limit", type=int, help="only the first N items")
    args = parser.parse_args(argv)

    for program in ("osgconv", "7zz"):
        if shutil.which(program) is None:
            parser.error("%s is not installed (scripts/install-deps installs it)" % program)

    started = time.monotonic()
    out = os.path.abspath(args.out)
    os.makedirs(os.path.join(out, "modelfiles"), exist_ok=True)
    ids = [item.id for item in catalogue_items.catalogue()]
    if args.limit is not None:
        ids = ids[:max(0, args.limit)]

    with tempfile.TemporaryDirectory(prefix="habiro-catalogue-") as work_root:
        context = multiprocessing.get_context("fork")
        with concurrent.futures.ProcessPoolExecutor(len(os.sched_getaffinity(0)), mp_context=context) as pool:
            records = list(pool.map(make_item, ids, [out] * len(ids), [work_root] * len(ids)))

    with open(os.path.join(out, "catalogue.json"), "w", encoding="utf-8") as f:
        json.dump(records, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print("wrote %d catalogue items to %s in %.1f s" % (len(records), out, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
