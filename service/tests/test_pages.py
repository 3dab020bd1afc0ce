"""The pages at the program's addresses: element ids, calls of the panels' external
object, the catalogue's drag texts, accounts, saving from the page and the price list."""
import base64
import html
import json
import os
import re
import unittest
import urllib.parse

from support import (CATALOGUE, LAMP_PARAMETERS, ServiceTestCase, field_value, get, post_form,
                     request, rpc, session_of)

DIALOG_FIELDS = ["user_id", "design_id", "user_email", "design_house_id", "design_house_area",
                 "design_house_height", "design_house_total_cost", "design_house_data",
                 "design_product_list", "design_sign", "check_sign", "page_type",
                 "design_house_pic"]


def ids_of(body):
    return set(re.findall(r'\bid="([^"]+)"', body.decode("utf-8")))


def extract_between(source, begin, end):
    """The program's reading of drag texts: from the first begin to the next end."""
    start = source.find(begin)
    if start < 0:
        return None
    stop = source.find(end, start)
    return None if stop < 0 else source[start + len(begin):stop]


class AddressesTest(ServiceTestCase):
    def test_every_address_serves_what_its_panel_uses(self):
        cases = [
            ("catalogue", "/pub/product/303/index.htm",
             ["inputname", "inputpaswd", "rem_password", "inputsubmitlogin"], []),
            ("anonymous user", "/pub/user/anonym.action?type=standard", ["anonym_user_id"], []),
            ("start help", "/pub/help/index.htm?type=start", ["help_chk", "help_btn"], []),
            ("help", "/pub/help/index.htm", ["help_chk", "help_btn"], []),
            ("drawing help", "/pub/help/drawhelp.htm", [], []),
            ("loading help", "/pub/help/loadhelp.htm", [], []),
            ("beginner page", "/pub/help/newplay.htm", [], []),
            ("radiosity options", "/pub/help/lumasolv.htm", [], []),
            ("user guide", "/pub/load/305/index.htm", [],
             ["load_new_play()", "load_model_room()", "load_find_house()", "load_design_house()"]),
            ("draw-room start", "/pub/load/drawhouse.htm",
             ["load_cad", "load_pic", "load_diy", "helpChk"], []),
            ("login", "/pub/user/login.action", DIALOG_FIELDS + ["cancel_btn"], []),
            ("registration", "/pub/user/register.action", DIALOG_FIELDS + ["cancel_btn"], []),
            ("save", "/pub/design/save.action?design_house_id=-35",
             DIALOG_FIELDS + ["design_save", "cancel_btn"], []),
            ("price list", "/pub/design/303/cost.action", ["ButtonOK", "ButtonCancel"], []),
            ("model information", "/pub/product/303/info.htm?modelId=5",
             ["ButtonOK", "ButtonCancel"], []),
            ("floor plans", "/pub/house/index.action", [], ["load_house(7)"]),
            ("sample rooms", "/pub/modelroom/index.htm", [],
             ["load_model_room(10)", "load_model_room(3)"]),
            ("store-room tips", "/pub/design/303/tips.action", [], ["go_login()"]),
            ("store room without login", "/pub/design/303/my.action", [], ["go_login()"]),
        ]
        for name, path, element_ids, calls in cases:
            with self.subTest(name):
                status, headers, body = get(self.port, path)
                self.assertEqual(status, 200)
                self.assertIn("text/html; charset=utf-8", dict(headers)["Content-Type"])
                self.assertLessEqual(set(element_ids), ids_of(body))
                for call in calls:
                    self.assertIn(f"window.external.{call}", body.decode("utf-8"))

    def test_save_page_carries_the_negative_id(self):
        _, _, body = get(self.port, "/pub/design/save.action?design_house_id=-35")
        self.assertEqual(field_value(body, "design_house_id"), "-35")

    def test_anonymous_ids_are_distinct_and_below_minus_one(self):
        ids = [int(field_value(get(self.port, "/pub/user/anonym.action?type=standard")[2],
                               "anonym_user_id")) for _ in range(2)]
        self.assertNotEqual(ids[0], ids[1])
        self.assertTrue(all(i < -1 for i in ids), ids)

    def test_unknown_addresses(self):
        cases = [("no such page", "GET", "/pub/nothing.htm", 404),
                 ("page posted to", "POST", "/pub/help/index.htm", 405),
                 ("unknown model", "GET", "/pub/product/303/info.htm?modelId=999", 404),
                 ("model id not a number", "GET", "/pub/product/303/info.htm?modelId=x", 404)]
        for name, method, path, status in cases:
            with self.subTest(name):
                self.assertEqual(request(self.port, method, path, b"" if method == "POST" else None)[0],
                                 status)


class CatalogueTest(ServiceTestCase):
    def drag_texts(self, path="/pub/product/303/index.htm"):
        text = get(self.port, path)[2].decode("utf-8")
        items = re.findall(r'<div class="item" id="model_(\d+)" draggable="true" '
                           r'data-model-info="([^"]*)"', text)
        return {int(model_id): html.unescape(info) for model_id, info in items}

    def test_drag_texts_read_as_the_program_reads_them(self):
        texts = self.drag_texts()
        self.assertEqual(set(texts), {item["id"] for item in CATALOGUE})
        self.assertEqual(texts[5], "modelInfo={modelId:5,productPrice:1299.50,modelType:0,"
                                   "modelGlisten:0.3,}")
        for item in CATALOGUE:
            with self.subTest(item["name"]):
                block = extract_between(texts[item["id"]], "modelInfo={", "}")
                self.assertEqual(int(extract_between(block, "modelId:", ",")), item["id"])
                self.assertEqual(float(extract_between(block, "productPrice:", ",")), item["price"])
                self.assertEqual(int(extract_between(block, "modelType:", ",")), item["type"])
                self.assertEqual(extract_between(block, "modelGlisten:", ","), item["glisten"])
        self.assertIn(LAMP_PARAMETERS, texts[1023])

    def test_type_filter(self):
        self.assertEqual(set(self.drag_texts("/pub/product/303/index.htm?type=5")), {1023})

    def test_model_information_and_picture(self):
        body = get(self.port, "/pub/product/303/info.htm?modelId=1024")[2].decode("utf-8")
        self.assertIn("橡木地板", body)
        self.assertIn("¥88.00", body)
        status, headers, data = get(self.port, "/pub/product/303/picture?modelId=1024")
        self.assertEqual((status, dict(headers)["Content-Type"]), (200, "image/png"))
        self.assertTrue(data.startswith(b"\x89PNG"))
        self.assertEqual(get(self.port, "/pub/product/303/picture?modelId=6")[0], 404)



class ColourSwatchTest(ServiceTestCase):
    """A colour swatch's drag text names the colour its description gives it."""

    SWATCHES = {2504: {"fur_id": 2504, "texture_type": 15126202},  # 天蓝
                2505: {"fur_id": 2505, "texture_type": 0},         # no colour of its own
                2506: ["not", "a", "description"],
                2507: None}                                         # no description

    @classmethod
    def prepare_content(cls, content_dir):
        path = os.path.join(content_dir, "catalogue.json")
        with open(path, encoding="utf-8") as file:
            items = json.load(file)
        for model_id, description in cls.SWATCHES.items():
            items.append({"id": model_id, "name": "色%d" % model_id, "type": 16, "price": 20.0,
                          "glisten": "0", "category": "颜色", "description": ""})
            if description is not None:
                folder = os.path.join(content_dir, "modelfiles", "3")
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, "%d.txt" % model_id), "w", encoding="ascii") as file:
                    json.dump(description, file)
        with open(path, "w", encoding="utf-8") as file:
            json.dump(items, file, ensure_ascii=False)

    def test_drag_texts_carry_the_swatch_colour(self):
        text = get(self.port, "/pub/product/303/index.htm?type=16")[2].decode("utf-8")
        texts = {int(model_id): html.unescape(info) for model_id, info in re.findall(
            r'<div class="item" id="model_(\d+)" draggable="true" data-model-info="([^"]*)"', text)}
        self.assertEqual(set(texts), set(self.SWATCHES))
        self.assertEqual(texts[2504], "modelInfo={modelId:2504,productPrice:20.00,modelType:16,"
                                      "modelGlisten:0,textureType:15126202,}")
        for model_id in (2505, 2506, 2507):
            with self.subTest(model_id):
                self.assertNotIn("textureType:", texts[model_id])

class AccountsTest(ServiceTestCase):
    def test_registration(self):
        taken = self.unique("taken")
        self.register(taken)
        cases = [
            ("new account", self.unique("新用户"), "secret12", "secret12", 200),
            ("name already taken", taken.upper(), "secret12", "secret12", 409),
            ("passwords differ", self.unique(), "secret12", "secret13", 400),
            ("password too short", self.unique(), "12345", "12345", 400),
            ("password with outer blanks", self.unique(), " secret12", " secret12", 400),
            ("empty name", "   ", "secret12", "secret12", 400),
            ("name outside GBK", self.unique("😀"), "secret12", "secret12", 400),
            ("name too long", "n" * 65, "secret12", "secret12", 400),
        ]
        for name, user, password, again, status in cases:
            with self.subTest(name):
                code, headers, body = post_form(self.port, "/pub/user/register.action",
                                                {"user_name": user, "password": password,
                                                 "password2": again})
                self.assertEqual(code, status)
                if status == 200:
                    self.assertEqual(field_value(body, "page_type"), "login_success")
                    self.assertEqual(field_value(body, "user_email"), user)
                    # The page's login proves itself to the chat server with this.
                    self.assertGreaterEqual(len(field_value(body, "chat_token")), 32)
                    self.assertIsNotNone(session_of(headers))
                    self.assertEqual(rpc(self.port, "SoftAPI.login", user, password)["USER_ID"],
                                     int(field_value(body, "user_id")))
                else:
                    self.assertNotEqual(field_value(body, "page_type"), "login_success")

    def test_login_page(self):
        user = self.unique("登录")
        user_id, _ = self.register(user, "secret12")
        cases = [("right password", "secret12", 200), ("wrong password", "secret13", 403)]
        for name, password, status in cases:
            with self.subTest(name):
                code, headers, body = post_form(self.port, "/pub/user/login.action",
                                                {"user_name": f"  {user} ", "password": password})
                self.assertEqual(code, status)
                if status == 200:
                    self.assertEqual((field_value(body, "page_type"), field_value(body, "user_id")),
                                     ("login_success", str(user_id)))
                    self.assertLessEqual({"login_ok", "btn_storeroom", "cancel_btn"}, ids_of(body))
                else:
                    self.assertIsNone(session_of(headers))

    def test_catalogue_login_box_opens_a_web_session(self):
        user = self.unique()
        self.register(user)
        code, headers, body = post_form(self.port, "/pub/user/login.action",
                                        {"ajax": "1", "user_name": user, "password": "secret12"})
        self.assertEqual(json.loads(body)["user_name"], user)
        page = get(self.port, "/pub/design/303/my.action", session_of(headers))[2].decode("utf-8")
        self.assertNotIn("go_login", page)
        code, _, body = post_form(self.port, "/pub/user/login.action",
                                  {"ajax": "1", "user_name": user, "password": "nope"})
        self.assertEqual((code, json.loads(body)["ok"]), (403, False))


class SavePageTest(ServiceTestCase):
    PICTURE = b"\x89PNG\r\n\x1a\nthumbnail"

    def save(self, cookie, design_id, data, sign="1", **extra):
        fields = {"design_house_id": str(design_id), "design_house_area": "12.500000",
                  "design_house_height": "2.600000", "design_house_total_cost": "1000.000000",
                  "design_house_data": data, "design_product_list": "items=0|5|1|个|客厅&",
                  "design_sign": sign, "check_sign": "", "design_name": "客厅方案",
                  "design_house_pic": base64.b64encode(self.PICTURE).decode("ascii")}
        fields.update(extra)
        return post_form(self.port, "/pub/design/save.action", fields, cookie)

    def saved_id(self, response):
        status, _, body = response
        self.assertEqual(status, 200, body.decode("utf-8", "replace")[-500:])
        self.assertEqual(field_value(body, "page_type"), "house_save_success")
        self.assertIn("save_success", ids_of(body))
        return int(field_value(body, "design_id"))

    def test_save_list_and_load(self):
        name = self.unique()
        user_id, cookie = self.register(name, "secret12")
        design_id = self.saved_id(self.save(cookie, -1, "PAGEDESIGN"))
        page = get(self.port, "/pub/design/303/my.action", cookie)[2].decode("utf-8")
        self.assertIn(f"window.external.load_model_room({design_id})", page)
        self.assertIn("客厅方案", page)
        self.assertEqual(rpc(self.port, "SoftAPI.loadDesignHouse", user_id, "secret12", design_id)
                         ["DESIGN_HOUSE_DATA"], "PAGEDESIGN")
        # The page of the design's id overwrites it.
        self.assertEqual(self.saved_id(self.save(cookie, design_id, "PAGEDESIGN2")), design_id)
        self.assertEqual(rpc(self.port, "SoftAPI.loadDesignHouse", user_id, "secret12", design_id)
                         ["DESIGN_HOUSE_DATA"], "PAGEDESIGN2")
        status, headers, data = get(self.port, f"/pub/design/303/picture?design_house_id={design_id}",
                                    cookie)
        self.assertEqual((status, data, dict(headers)["Content-Type"]), (200, self.PICTURE, "image/png"))

    def test_other_users_see_and_overwrite_nothing(self):
        owner_id, owner = self.register(self.unique())
        _, other = self.register(self.unique())
        design_id = self.saved_id(self.save(owner, -1, "OWNERS"))
        page = get(self.port, "/pub/design/303/my.action", other)[2].decode("utf-8")
        self.assertNotIn(f"load_model_room({design_id})", page)
        self.assertEqual(get(self.port, f"/pub/design/303/picture?design_house_id={design_id}",
                             other)[0], 404)
        # Saving with someone else's id makes a new design of the one who saves.
        copy_id = self.saved_id(self.save(other, design_id, "OTHERS"))
        self.assertNotEqual(copy_id, design_id)
        self.assertEqual(rpc(self.port, "SoftAPI.loadDesignHouse", owner_id, "secret12", design_id)
                         ["DESIGN_HOUSE_DATA"], "OWNERS")

    def test_refused_saves_store_nothing(self):
        _, cookie = self.register(self.unique())
        cases = [
            ("fields not filled by the program", cookie, {"sign": ""}, 400),
            ("design not ASCII", cookie, {"data": "设计"}, 400),
            ("area not a number", cookie, {"design_house_area": "many"}, 400),
            ("screenshot not Base64", cookie, {"design_house_pic": "***"}, 400),
            ("no session and no login", None, {}, 403),
            ("no session, wrong password", None, {"login_name": "demo@habiro.local",
                                                  "login_password": "wrong"}, 403),
        ]
        count = lambda: self.database().execute("SELECT COUNT(*) FROM designs").fetchone()[0]
        before = count()
        for name, session, changes, status in cases:
            with self.subTest(name):
                data = changes.pop("data", "REFUSED")
                sign = changes.pop("sign", "1")
                code, _, body = self.save(session, -1, data, sign, **changes)
                self.assertEqual(code, status)
                self.assertNotEqual(field_value(body, "page_type"), "house_save_success")
        self.assertEqual(count(), before)

    def test_login_on_the_save_page(self):
        name = self.unique()
        user_id, _ = self.register(name, "secret12")
        response = self.save(None, -1, "LOGGEDINHERE", login_name=name, login_password="secret12")
        design_id = self.saved_id(response)
        self.assertEqual(field_value(response[2], "user_id"), str(user_id))
        page = get(self.port, "/pub/design/303/my.action", session_of(response[1]))[2].decode("utf-8")
        self.assertIn(f"load_model_room({design_id})", page)


class PriceListTest(ServiceTestCase):
    # As the program posts it: UTF-8, not escaped, records joined by "&".
    QUANTITIES = ("items=1|1|12.50|平米|地板总面积&items=1|4|12.50|平米|防水地板总面积&"
                  "items=0|1024|12.50|平米|厨房&items=0|5|2|个|厨房&items=0|-1|3.00|平米|卧室&"
                  "garbage&")

    def grand_total(self, body):
        return re.search(r'id="grand_total">¥([0-9.]+)<', body.decode("utf-8")).group(1)

    def test_price_table(self):
        cases = [("as the program posts it", self.QUANTITIES.encode("utf-8")),
                 ("escaped like a form", "&".join(
                     "items=" + urllib.parse.quote_plus(part[len("items="):])
                     for part in self.QUANTITIES.split("&")[:5]).encode("ascii"))]
        for name, body in cases:
            with self.subTest(name):
                status, _, page = request(self.port, "POST", "/pub/design/303/cost.action", body,
                                          {"Content-Type": "application/x-www-form-urlencoded"})
                self.assertEqual(status, 200)
                text = page.decode("utf-8")
                for word in ("厨房", "卧室", "橡木地板", "布艺沙发", "地板总面积", "1100.00", "2599.00"):
                    self.assertIn(word, text)
                self.assertEqual(self.grand_total(page), "3699.00")

    def test_records_not_understood_are_counted(self):
        _, _, page = request(self.port, "POST", "/pub/design/303/cost.action",
                             self.QUANTITIES.encode("utf-8"))
        self.assertIn("有 1 条记录无法识别", page.decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
