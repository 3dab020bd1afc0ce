"""Bodies of the form posts: page forms, the price list and the usage log."""
import json
import urllib.parse

from . import limits


class FormError(ValueError):
    pass


def parse_form(body: bytes, max_fields: int = 64) -> dict:
    """A urlencoded page form (our pages post UTF-8). The first value of each name."""
    try:
        text = body.decode("utf-8")
        pairs = urllib.parse.parse_qsl(text, keep_blank_values=True, strict_parsing=False,
                                       encoding="utf-8", errors="strict",
                                       max_num_fields=max_fields)
    except (UnicodeDecodeError, ValueError):
        raise FormError("表单内容无效") from None
    form = {}
    for name, value in pairs:
        form.setdefault(name, value)
    return form


def parse_query(query: str) -> dict:
    try:
        pairs = urllib.parse.parse_qsl(query, keep_blank_values=True, encoding="utf-8",
                                       errors="replace", max_num_fields=16)
    except ValueError:
        return {}
    result = {}
    for name, value in pairs:
        result.setdefault(name, value)
    return result


def query_int(query: dict, name: str, default=None):
    """An int query value, or default when it is missing, not decimal or out of range."""
    text = query.get(name, "").strip()
    try:
        value = int(text, 10)
    except ValueError:
        return default
    return value if limits.is_int32(value) else default


# -- the price list ----------------------------------------------------------------------

MAX_QUANTITY_RECORDS = 5000


def parse_quantity_list(body: bytes):
    """The quantity records the program posts to the price page.

    The program sends "items=<flag>|<id>|<value>|<unit>|<room or label>" records joined
    by "&", in UTF-8 and not escaped (a room name cannot hold "&" there). A browser
    form would escape the same text; such a record has no "|" until it is unescaped.
    Answers ([(flag, id, value, unit, name)], number of records not understood)."""
    text = body.decode("utf-8", "replace")
    records, skipped = [], 0
    for part in text.split("&"):
        if not part.strip():
            continue
        if not part.startswith("items=") or len(records) >= MAX_QUANTITY_RECORDS:
            skipped += 1
            continue
        value = part[len("items="):]
        if "|" not in value:
            value = urllib.parse.unquote_plus(value)
        fields = value.split("|", 4)
        try:
            flag, item_id, amount = int(fields[0]), int(fields[1]), float(fields[2])
            unit, name = fields[3], fields[4]
        except (ValueError, IndexError):
            skipped += 1
            continue
        if flag not in (0, 1) or not limits.is_int32(item_id) or not 0 <= amount <= limits.MAX_AMOUNT:
            skipped += 1
            continue
        records.append((flag, item_id, amount, unit, name))
    return records, skipped


# -- the usage log -----------------------------------------------------------------------

SETTINGS_KEYS = ("login_time", "logout_time", "mac", "version")
MAX_USAGE_RECORDS = 100_000


def parse_usage_post(body: bytes):
    """The usage-log post: form field "data" holding the JSON collection, escaped for
    URLs. The JSON text is UTF-8, or the program's GBK when it holds bytes that are not
    UTF-8. Answers (settings dict, JSON text, [(user, region, group, type, objects)])."""
    raw = None
    for part in body.split(b"&"):
        if part.startswith(b"data="):
            raw = urllib.parse.unquote_to_bytes(part[5:].replace(b"+", b" "))
            break
    if raw is None:
        raise FormError('the post has no field "data"')
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        try:
            text = raw.decode("gbk")
        except UnicodeDecodeError:
            raise FormError('"data" is neither UTF-8 nor GBK text') from None
    try:
        root = json.loads(text)
    except ValueError:
        raise FormError('"data" is not JSON') from None
    if not isinstance(root, dict):
        raise FormError('"data" is not a JSON object')
    settings = root.get("settings") or {}
    logs = root.get("logs")
    if not isinstance(settings, dict) or not (logs is None or isinstance(logs, list)):
        raise FormError('"settings" must be an object and "logs" an array or null')
    clean = {}
    for key in SETTINGS_KEYS:
        value = settings.get(key, "")
        if not isinstance(value, str) or len(value) > 200:
            raise FormError(f'settings "{key}" must be a short text')
        clean[key] = value
    logs = logs or []
    if len(logs) > MAX_USAGE_RECORDS:
        raise FormError("too many records")
    records = []
    for index, record in enumerate(logs):
        if not isinstance(record, dict):
            raise FormError(f"record {index} is not an object")
        numbers = []
        for key in ("user_id", "region_type", "operate_group", "operate_type"):
            value = record.get(key)
            if not limits.is_int32(value):
                raise FormError(f'record {index}: "{key}" must be an integer')
            numbers.append(value)
        objects = json.dumps(record.get("objects", ""), ensure_ascii=False)
        records.append((*numbers, objects))
    return clean, text, records
