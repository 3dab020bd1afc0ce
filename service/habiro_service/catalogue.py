"""The content folder: the catalogue list and the model files beside it.

    <content>/catalogue.json                  list of catalogue items
    <content>/modelfiles/<group>/<id>.7z      model archive, group = (id >> 10) + 1
    <content>/modelfiles/<group>/<id>.png     preview picture
    <content>/modelfiles/<group>/<id>.txt     model description (a colour swatch's colour)

The catalogue is read once at start-up; items that break the expected form are left
out with a warning rather than breaking the pages. Nothing below the content folder is
reached through a symbolic link: a link placed there (to a file outside, or to another
model) serves nothing.
"""
import json
import logging
import math
import os
import re
import stat

from . import limits

log = logging.getLogger("habiro.catalogue")

ITEM_TYPE_NAMES = ["地上物体", "墙上物体", "顶上物体", "地灯", "墙灯", "顶灯", "楼梯", "门", "窗",
                   "阳台", "L型阳台", "地台", "石膏线", "腰线", "踢脚线", "贴图", "颜色"]
LAMP_TYPES = (3, 4, 5)
COLOUR_TYPE = 16
_DESCRIPTION_LIMIT = 4096  # a model description is a handful of numbers

_DECIMAL = re.compile(r"[0-9]{1,9}")


def model_group(model_id: int) -> int:
    return (model_id >> 10) + 1


def open_beneath(root, parts):
    """A binary file object for root/parts[0]/.../parts[-1] when no part is a symbolic
    link and the last is a regular file; None otherwise. Each folder is opened relative
    to the one before, so a link swapped in meanwhile is not followed either."""
    try:
        folder = os.open(root, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError:
        return None
    fd = None
    try:
        for part in parts[:-1]:
            inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC,
                            dir_fd=folder)
            os.close(folder)
            folder = inner
        # Non-blocking, so that a named pipe put there does not hold the request.
        fd = os.open(parts[-1], os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC,
                     dir_fd=folder)
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            os.close(fd)
            return None
        return os.fdopen(fd, "rb")
    except OSError:
        if fd is not None:
            os.close(fd)
        return None
    finally:
        os.close(folder)


class Catalogue:
    def __init__(self, content_dir, items=()):
        self.content_dir = os.path.abspath(content_dir)
        self.items = list(items)
        self.by_id = {item["id"]: item for item in self.items}

    @classmethod
    def load(cls, content_dir):
        path = os.path.join(content_dir, "catalogue.json")
        file = open_beneath(content_dir, ["catalogue.json"])
        if file is None:
            log.warning("no catalogue file at %s; the catalogue pages stay empty", path)
            return cls(content_dir)
        try:
            with file:
                raw = json.loads(file.read().decode("utf-8"))
        except (OSError, ValueError) as error:
            log.warning("catalogue %s cannot be read (%s); the catalogue pages stay empty",
                        path, error)
            return cls(content_dir)
        if not isinstance(raw, list):
            log.warning("catalogue %s is not a list; the catalogue pages stay empty", path)
            return cls(content_dir)
        items, seen = [], set()
        for entry in raw:
            item = _checked_item(entry)
            if item is None or item["id"] in seen:
                log.warning("catalogue entry left out: %.200r", entry)
                continue
            seen.add(item["id"])
            if item["type"] == COLOUR_TYPE:
                colour = _swatch_colour(content_dir, item["id"])
                if colour is not None:
                    item["colour"] = colour
            items.append(item)
        return cls(content_dir, items)

    def model_file(self, group_text: str, id_text: str, extension: str):
        """The open archive or picture (a binary file object for the caller to close)
        named by the decimal texts of a request, or None when the texts are not decimal,
        do not agree, or name no file. The path is built from the parsed numbers only,
        never from the request's text."""
        if not (_DECIMAL.fullmatch(group_text) and _DECIMAL.fullmatch(id_text)):
            return None
        group, model_id = int(group_text), int(id_text)
        if group != model_group(model_id) or extension not in ("7z", "png"):
            return None
        return open_beneath(self.content_dir,
                            ["modelfiles", str(group), f"{model_id}.{extension}"])

    def picture_of(self, model_id: int):
        """The open preview picture of the model, or None."""
        return self.model_file(str(model_group(model_id)), str(model_id), "png")

    def has_picture(self, model_id: int) -> bool:
        picture = self.picture_of(model_id)
        if picture is None:
            return False
        picture.close()
        return True


def _swatch_colour(content_dir, model_id):
    """The colour code (0x00BBGGRR + 10) that the description beside a colour swatch's
    archive gives it, or None when there is none."""
    file = open_beneath(content_dir, ["modelfiles", str(model_group(model_id)), f"{model_id}.txt"])
    if file is None:
        return None
    try:
        with file:
            description = json.loads(file.read(_DESCRIPTION_LIMIT + 1)[:_DESCRIPTION_LIMIT].decode("ascii"))
    except (OSError, ValueError):
        return None
    code = description.get("texture_type") if isinstance(description, dict) else None
    if type(code) is not int or not 10 <= code <= 0xFFFFFF + 10:
        return None
    return code


def _checked_item(entry):
    if not isinstance(entry, dict):
        return None
    model_id, item_type, price = entry.get("id"), entry.get("type"), entry.get("price")
    name = entry.get("name")
    if not (limits.is_int32(model_id) and model_id >= 0):
        return None
    if type(item_type) is not int or not 0 <= item_type < len(ITEM_TYPE_NAMES):
        return None
    if type(price) not in (int, float) or not math.isfinite(price) or price < 0:
        return None
    if not isinstance(name, str) or not name:
        return None
    glisten = entry.get("glisten", "0")
    if not isinstance(glisten, str):
        glisten = str(glisten)
    if "," in glisten or "}" in glisten:
        # The drag text could not carry it: the program cuts values at commas.
        return None
    return {"id": model_id, "name": name, "type": item_type, "price": float(price),
            "glisten": glisten,
            "category": str(entry.get("category") or ITEM_TYPE_NAMES[item_type]),
            "description": str(entry.get("description") or "")}


def model_info_text(item) -> str:
    """The drag text of a catalogue item. The program reads each value up to the next
    comma, so every value is followed by one, the last included."""
    colour = f"textureType:{item['colour']}," if "colour" in item else ""
    return (f"modelInfo={{modelId:{item['id']},productPrice:{item['price']:.2f},"
            f"modelType:{item['type']},modelGlisten:{item['glisten']},{colour}}}")
