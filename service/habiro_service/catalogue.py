"""The content folder: the catalogue list and the model files beside it.

    <content>/catalogue.json                  list of catalogue items
    <content>/modelfiles/<group>/<id>.7z      model archive, group = (id >> 10) + 1
    <content>/modelfiles/<group>/<id>.png     preview picture

The catalogue is read once at start-up; items that break the expected form are left
out with a warning rather than breaking the pages.
"""
import json
import logging
import math
import os
import re

from . import limits

log = logging.getLogger("habiro.catalogue")

ITEM_TYPE_NAMES = ["地上物体", "墙上物体", "顶上物体", "地灯", "墙灯", "顶灯", "楼梯", "门", "窗",
                   "阳台", "L型阳台", "地台", "石膏线", "腰线", "踢脚线", "贴图", "颜色"]
LAMP_TYPES = (3, 4, 5)

_DECIMAL = re.compile(r"[0-9]{1,9}")


def model_group(model_id: int) -> int:
    return (model_id >> 10) + 1


class Catalogue:
    def __init__(self, content_dir, items=()):
        self.content_dir = os.path.abspath(content_dir)
        self.items = list(items)
        self.by_id = {item["id"]: item for item in self.items}

    @classmethod
    def load(cls, content_dir):
        path = os.path.join(content_dir, "catalogue.json")
        try:
            with open(path, encoding="utf-8") as file:
                raw = json.load(file)
        except FileNotFoundError:
            log.warning("no catalogue at %s; the catalogue pages stay empty", path)
            return cls(content_dir)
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
            items.append(item)
        return cls(content_dir, items)

    def model_file(self, group_text: str, id_text: str, extension: str):
        """Path of an archive or picture named by the decimal texts of a request, or None
        when the texts are not decimal, do not agree, or name no file. The path is built
        from the parsed numbers only, never from the request's text."""
        if not (_DECIMAL.fullmatch(group_text) and _DECIMAL.fullmatch(id_text)):
            return None
        group, model_id = int(group_text), int(id_text)
        if group != model_group(model_id) or extension not in ("7z", "png"):
            return None
        path = os.path.join(self.content_dir, "modelfiles", str(group), f"{model_id}.{extension}")
        return path if os.path.isfile(path) else None

    def picture_of(self, model_id: int):
        return self.model_file(str(model_group(model_id)), str(model_id), "png")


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
    return (f"modelInfo={{modelId:{item['id']},productPrice:{item['price']:.2f},"
            f"modelType:{item['type']},modelGlisten:{item['glisten']},}}")
