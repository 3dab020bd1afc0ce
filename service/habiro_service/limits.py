"""Bounds and checks for everything that arrives from outside: the XML-RPC calls and the
page forms share them, so both paths accept and refuse the same things."""
import base64
import binascii
import math
import re

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1

MAX_USER_NAME = 64          # characters
MIN_NEW_PASSWORD = 6        # characters, asked of new accounts only
MAX_PASSWORD = 128          # characters
MAX_DESIGN_NAME = 100       # characters
MAX_DESIGN_STRING = 4 * 1024 * 1024         # characters (design strings are ASCII)
MAX_PRODUCT_LIST = 1024 * 1024              # characters
MAX_PICTURE = 4 * 1024 * 1024               # bytes after Base64 decoding
MAX_PICTURE_BASE64 = 4 * ((MAX_PICTURE + 2) // 3)
MAX_AMOUNT = 1e9            # area, height and price: finite and within [0, MAX_AMOUNT]

# Ids of the users' own designs start here; sample rooms and floor plans keep the ids of
# the designs file below it, so one id never names both a sample and a user's design.
USER_DESIGN_ID_BASE = 100_000


class Invalid(ValueError):
    """Input that breaks a bound; the text says which, for the refusal reply."""


def is_int32(value) -> bool:
    return type(value) is int and INT32_MIN <= value <= INT32_MAX


_CONTROL = re.compile("[\x00-\x1f\x7f]")


def _has_control(text: str) -> bool:
    # A search, not a loop over the characters: design strings are megabytes long.
    return _CONTROL.search(text) is not None


def check_user_name(name: str) -> str:
    """Name of a new account: stored as typed (trimmed), and it must fit the program's
    GBK texts, because the program keeps and shows it in GBK."""
    name = name.strip()
    if not name:
        raise Invalid("用户名不能为空")
    if len(name) > MAX_USER_NAME:
        raise Invalid(f"用户名不能超过{MAX_USER_NAME}个字符")
    if _has_control(name):
        raise Invalid("用户名含有控制字符")
    try:
        name.encode("gbk")
    except UnicodeEncodeError:
        raise Invalid("用户名含有程序无法显示的字符") from None
    return name


def check_new_password(password: str) -> str:
    if len(password) < MIN_NEW_PASSWORD:
        raise Invalid(f"密码至少需要{MIN_NEW_PASSWORD}个字符")
    if len(password) > MAX_PASSWORD:
        raise Invalid(f"密码不能超过{MAX_PASSWORD}个字符")
    if _has_control(password):
        raise Invalid("密码含有控制字符")
    if password != password.strip():
        # The program trims what the user types, so such a password could never match.
        raise Invalid("密码首尾不能有空格")
    try:
        password.encode("gbk")
    except UnicodeEncodeError:
        raise Invalid("密码含有程序无法输入的字符") from None
    return password


def check_login_texts(name: str, password: str) -> None:
    """A login with texts longer than any account can have is a bad request, not a
    wrong password."""
    if len(name) > MAX_USER_NAME or len(password) > MAX_PASSWORD:
        raise Invalid("用户名或密码过长")


def check_design_name(name: str) -> str:
    name = " ".join(name.split())
    if len(name) > MAX_DESIGN_NAME:
        raise Invalid(f"设计名称不能超过{MAX_DESIGN_NAME}个字符")
    return name


def check_design_string(text: str) -> str:
    """Design strings are printable ASCII of bounded length; the empty text is the
    empty design. (The program reads a design back as one token of its design file, and
    XML would turn a CR into a LF: control characters could not come back unchanged.)"""
    if len(text) > MAX_DESIGN_STRING:
        raise Invalid("设计数据过大")
    if not text.isascii() or _has_control(text):
        raise Invalid("设计数据含有无效字符")
    return text


def check_product_list(text: str) -> str:
    if len(text) > MAX_PRODUCT_LIST:
        raise Invalid("材料清单过大")
    return text


def check_amount(value, what: str) -> float:
    if type(value) not in (int, float):
        raise Invalid(f"{what}不是数值")
    value = float(value)
    if not math.isfinite(value) or not 0.0 <= value <= MAX_AMOUNT:
        raise Invalid(f"{what}超出范围")
    return value


def parse_amount(text: str, what: str) -> float:
    """A number written by the program's "%f" into a page field."""
    text = text.strip()
    if not text:
        return 0.0
    try:
        value = float(text)
    except ValueError:
        raise Invalid(f"{what}不是数值") from None
    return check_amount(value, what)


def decode_picture(text: str) -> bytes:
    """The screenshot as standard Base64; the empty text means no picture."""
    text = "".join(text.split())
    if not text:
        return b""
    if len(text) > MAX_PICTURE_BASE64:
        raise Invalid("截图过大")
    try:
        data = base64.b64decode(text, validate=True)
    except (binascii.Error, ValueError):
        raise Invalid("截图不是有效的Base64文本") from None
    return data


def picture_type(data: bytes) -> str:
    """Content type of a stored screenshot, from its first bytes."""
    if data.startswith(b"\x89PNG\r\n\x1a\n"):
        return "image/png"
    if data.startswith(b"\xff\xd8\xff"):
        return "image/jpeg"
    if data.startswith(b"BM"):
        return "image/bmp"
    return "application/octet-stream"
