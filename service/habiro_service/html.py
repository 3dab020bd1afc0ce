"""Page layout shared by the service's pages: one small style sheet, UTF-8 documents
(the program's bridge converts page texts to its own code page)."""
from html import escape

CSS = """
body { font-family: "WenQuanYi Zen Hei", "Microsoft YaHei", sans-serif; font-size: 13px;
       margin: 8px; color: #11214a; background: #f6f7fa; }
h1 { font-size: 16px; margin: 4px 0 10px; }
h2 { font-size: 14px; margin: 12px 0 6px; border-bottom: 1px solid #c8cfe0; }
table { border-collapse: collapse; width: 100%; background: #fff; }
th, td { border: 1px solid #d5dae6; padding: 3px 6px; text-align: left; }
td.num, th.num { text-align: right; }
td.name { white-space: nowrap; }
.button, input[type=button], input[type=submit] { padding: 3px 12px; margin: 2px; }
.message { color: #b0301c; margin: 6px 0; }
.note { color: #59627a; }
.items { display: flex; flex-wrap: wrap; }
.item { width: 96px; margin: 4px; padding: 4px; background: #fff; border: 1px solid #d5dae6;
        cursor: move; text-align: center; }
.item img { width: 88px; height: 88px; object-fit: contain; }
.item .price { color: #b0301c; }
.list li { margin: 4px 0; }
form label { display: block; margin: 6px 0; }
#login_box { margin-bottom: 8px; }
#login_box #login_state { display: block; margin-bottom: 4px; }
#login_box label { display: block; white-space: nowrap; margin: 4px 0; }
#login_box input[type=text], #login_box input[type=password] { width: 150px; }
"""


def document(title: str, body: str, script: str = "") -> str:
    script_block = f"<script>\n{script}\n</script>\n" if script else ""
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{escape(title)}</title>\n<style>{CSS}</style>\n</head>\n<body>\n"
            f"{body}\n{script_block}</body>\n</html>\n")


def hidden(field_id: str, value="") -> str:
    """A value the program exchanges with the page by element id (a form posts it too)."""
    return (f'<input type="hidden" id="{field_id}" name="{field_id}" '
            f'value="{escape(str(value))}">')


def button(element_id: str, label: str, onclick: str = "") -> str:
    handler = f' onclick="{escape(onclick)}"' if onclick else ""
    return f'<input type="button" id="{element_id}" value="{escape(label)}"{handler}>'


def program_button(label: str, call: str) -> str:
    """A button that asks the program to act, through the panel's external object."""
    return f'<input type="button" class="button" value="{escape(label)}" onclick="{escape(call)}">'


def message(text: str) -> str:
    return f'<p class="message">{escape(text)}</p>' if text else ""
