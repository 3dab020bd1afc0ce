"""Texts of XML-RPC bodies whose strings are not in the document's declared encoding.

The program writes its request bodies itself: the strings carry raw GBK bytes and the
body has no encoding declaration, which an XML parser would read as UTF-8 and refuse.
Worse, one parameter of the save call (the quantity list) is UTF-8 inside the same
body. No single decoding of the whole body is right, so the body is first mapped byte
for byte to characters: ASCII stays itself, every byte 0x80-0xFF becomes one character
of the private-use block U+E080-U+E0FF (valid XML characters, so the parser keeps them
untouched). Markup is ASCII, so the parser works as usual; each string parameter is
then turned back into its bytes and decoded in the code page that parameter is sent
in. Characters that the parser made from character references lie outside that block
and are kept as the Unicode they name.
"""
import codecs
import re

_TO_CHARS = "".join(chr(i) for i in range(0x80)) + "".join(chr(0xE000 + i) for i in range(0x80, 0x100))
_TO_BYTES = codecs.charmap_build(_TO_CHARS)
_BYTE_RUNS = re.compile("[\x00-\x7f\ue080-\ue0ff]+")

_DECLARATION = re.compile(rb'^\s*<\?xml\s[^>]*?encoding\s*=\s*["\']([A-Za-z0-9._-]{1,40})["\']')

# The program's code page; what an undeclared body is read in.
PROGRAM_CODEC = "gbk"


def body_codec(body: bytes) -> str:
    """Codec of the body's strings: the declared encoding, or GBK when none is declared.
    Raises LookupError for an encoding Python does not know."""
    if body.startswith(codecs.BOM_UTF8):
        return "utf-8"
    match = _DECLARATION.match(body[:200])
    if not match:
        return PROGRAM_CODEC
    name = codecs.lookup(match.group(1).decode("ascii")).name
    # GB2312 and CP936 texts are GBK texts; decode them with the widest of the three.
    return "gbk" if name in ("gb2312", "gbk", "cp936") else name


def bytes_as_chars(body: bytes, first: bool = True) -> str:
    """The characters of a body, or of a piece of it: every byte maps on its own, so a
    body may be mapped piece by piece as it arrives. A UTF-8 byte order mark is dropped
    from the first piece."""
    if first and body.startswith(codecs.BOM_UTF8):
        body = body[len(codecs.BOM_UTF8):]
    return codecs.charmap_decode(body, "strict", _TO_CHARS)[0]


def chars_as_text(value: str, codec: str) -> str:
    """The text of a parsed string in the given codec. Raises UnicodeDecodeError."""
    if value.isascii():
        return value
    parts = []
    end = 0
    for run in _BYTE_RUNS.finditer(value):
        parts.append(value[end:run.start()])
        parts.append(codecs.charmap_encode(run.group(), "strict", _TO_BYTES)[0].decode(codec))
        end = run.end()
    parts.append(value[end:])
    return "".join(parts)


def encode_reply(text: str) -> bytes:
    """A reply document in GBK, as the program's parser expects its strings. Characters
    that GBK lacks become character references."""
    return text.encode(PROGRAM_CODEC, "xmlcharrefreplace")
