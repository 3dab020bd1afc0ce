"""The five XML-RPC methods, called as the program calls them."""
import base64
import unittest
import xmlrpc.client

from support import (ServiceTestCase, call_body, parse_reply, request, rpc)

DEMO = ("demo@habiro.local", "demo1234")
INT32_MAX = 2**31 - 1


class LoginTest(ServiceTestCase):
    def test_login_answers(self):
        cases = [
            ("demo account", DEMO, 1),
            ("wrong password", (DEMO[0], "demo12345"), 0),
            ("unknown user", ("nobody@habiro.local", "demo1234"), 0),
            ("empty texts", ("", ""), 0),
            ("name case differs", (DEMO[0].upper(), DEMO[1]), 1),
            ("oversized name", ("n" * 65, "demo1234"), -1),
            ("oversized password", (DEMO[0], "p" * 129), -1),
        ]
        for name, (user, password), sign in cases:
            with self.subTest(name):
                reply = rpc(self.port, "SoftAPI.login", user, password)
                self.assertEqual(reply["SIGN"], sign, reply)
                if sign == 1:
                    self.assertGreater(reply["USER_ID"], 0)
                else:
                    self.assertTrue(reply["MESSAGE"])

    def test_gbk_names_and_passwords_round_trip(self):
        # Registered through the UTF-8 page, logged in with GBK bytes: the same account.
        # Names with markup characters travel escaped, as the program's writer escapes.
        cases = [("chinese", "张三丰" + self.unique(""), "密码很长很长"),
                 ("markup", "李&<四>" + self.unique(""), "a&b<c>d"),
                 ("mixed", "Wang王" + self.unique(""), "pass词 word")]
        for name, user, password in cases:
            with self.subTest(name):
                user_id, _ = self.register(user, password)
                reply = rpc(self.port, "SoftAPI.login", user, password)
                self.assertEqual((reply["SIGN"], reply["USER_ID"]), (1, user_id))
                self.assertEqual(rpc(self.port, "SoftAPI.login", user, password + "x")["SIGN"], 0)

    def test_declarations_of_the_request(self):
        user, password = "赵六" + self.unique(""), "六六六六六六"
        user_id, _ = self.register(user, password)
        cases = [
            ("no declaration at all", b"", "gbk"),
            ("version only", b'<?xml version="1.0"?>', "gbk"),
            ("declared GBK", b'<?xml version="1.0" encoding="GBK"?>', "gbk"),
            ("declared GB2312", b"<?xml version='1.0' encoding='gb2312'?>", "gbk"),
            ("declared UTF-8", b'<?xml version="1.0" encoding="UTF-8"?>', "utf-8"),
        ]
        for name, declaration, codec in cases:
            with self.subTest(name):
                body = call_body("SoftAPI.login", [], declaration).replace(
                    b"<params></params>",
                    b"<params><param><value><string>" + user.encode(codec)
                    + b"</string></value></param><param><value>" + password.encode(codec)
                    + b"</value></param></params>")
                reply = rpc(self.port, "", body=body)
                self.assertEqual((reply["SIGN"], reply["USER_ID"]), (1, user_id))

    def test_bytes_that_are_not_gbk_are_refused(self):
        body = call_body("SoftAPI.login", [b"\xff\xfe\x80", b"x"])
        self.assertEqual(rpc(self.port, "", body=body)["SIGN"], -1)

    def test_refusal_message_arrives_in_gbk(self):
        _, _, data = request(self.port, "POST", "/xmlrpc",
                             call_body("SoftAPI.login", ["nobody", "x"]))
        self.assertIn("用户名或密码错误".encode("gbk"), data)
        self.assertEqual(parse_reply(data)["MESSAGE"], "用户名或密码错误")


class DesignCallsTest(ServiceTestCase):
    def login(self, password="secret12"):
        """A new account: (id, password); its name is kept in last_name."""
        self.last_name = self.unique()
        user_id, _ = self.register(self.last_name, password)
        return user_id, password

    def save(self, user, design_id, data, product_list=b"", picture="", price=100.0):
        return rpc(self.port, "SoftAPI.saveDesignHouse", user[0], user[1], design_id, data,
                   12.5, 2.6, price, product_list, picture)

    def test_save_check_load_and_overwrite(self):
        user = self.login()
        self.assertEqual(rpc(self.port, "SoftAPI.checkDesignHouseId", *user, -1)["SIGN"], 0,
                         "a design without id goes to the save page")
        saved = self.save(user, -1, "FIRSTDESIGN")
        self.assertEqual(saved["SIGN"], 1)
        design_id = saved["DESIGN_HOUSE_ID"]
        self.assertGreaterEqual(design_id, 100000)
        self.assertEqual(rpc(self.port, "SoftAPI.checkDesignHouseId", *user, design_id)["SIGN"], 1)
        self.assertEqual(self.save(user, design_id, "SECONDVERSION")["SIGN"], 1)
        reply = rpc(self.port, "SoftAPI.loadDesignHouse", *user, design_id)
        self.assertEqual(reply, {"SIGN": 1, "DESIGN_HOUSE_DATA": "SECONDVERSION"})
        reply = rpc(self.port, "SoftAPI.load3DHouse", *user, design_id)
        self.assertEqual(reply["DESIGN_HOUSE_DATA"], "SECONDVERSION")
        # The login names the user's latest design and hands its string over.
        login = rpc(self.port, "SoftAPI.login", self.last_name, user[1])
        self.assertEqual((login["DESIGN_HOUSE_ID"], login["DESIGN_HOUSE_DATA"]),
                         (design_id, "SECONDVERSION"))

    def test_login_without_designs(self):
        user = self.login()
        reply = rpc(self.port, "SoftAPI.login", self.last_name, user[1])
        self.assertEqual((reply["SIGN"], reply["DESIGN_HOUSE_ID"], reply["DESIGN_HOUSE_DATA"]),
                         (1, -1, ""))

    def test_quantity_list_in_utf8_and_the_screenshot_are_stored(self):
        user = self.login()
        product_list = "items=1|1|12.50|平米|地板总面积&items=0|5|2|个|厨房&"
        picture = b"\x89PNG\r\n\x1a\n" + bytes(range(256))
        reply = self.save(user, -1, "WITHLIST", product_list.encode("utf-8"),
                          base64.b64encode(picture).decode("ascii"))
        row = self.database().execute(
            "SELECT product_list, picture, area, height, price FROM designs WHERE id = ?",
            (reply["DESIGN_HOUSE_ID"],)).fetchone()
        self.assertEqual(row["product_list"], product_list)
        self.assertEqual(row["picture"], picture)
        self.assertEqual((row["area"], row["height"], row["price"]), (12.5, 2.6, 100.0))
        # A later save without a screenshot keeps the stored one.
        self.save(user, reply["DESIGN_HOUSE_ID"], "AGAIN")
        row = self.database().execute("SELECT picture FROM designs WHERE id = ?",
                                       (reply["DESIGN_HOUSE_ID"],)).fetchone()
        self.assertEqual(row["picture"], picture)

    def test_someone_elses_design_is_refused(self):
        owner, other = self.login(), self.login()
        design_id = self.save(owner, -1, "OWNERS")["DESIGN_HOUSE_ID"]
        cases = [
            ("load", "SoftAPI.loadDesignHouse", (*other, design_id)),
            ("load as floor plan", "SoftAPI.load3DHouse", (*other, design_id)),
            ("check", "SoftAPI.checkDesignHouseId", (*other, design_id)),
            ("overwrite", "SoftAPI.saveDesignHouse",
             (*other, design_id, "STOLEN", 1.0, 2.6, 0.0, b"", "")),
            ("owner id with a wrong password", "SoftAPI.loadDesignHouse",
             (owner[0], "wrong!", design_id)),
            ("anonymous id", "SoftAPI.loadDesignHouse", (-7, "", design_id)),
        ]
        for name, method, params in cases:
            with self.subTest(name):
                self.assertEqual(rpc(self.port, method, *params)["SIGN"], 0)
        self.assertEqual(rpc(self.port, "SoftAPI.loadDesignHouse", *owner, design_id)
                         ["DESIGN_HOUSE_DATA"], "OWNERS")

    def test_samples_are_public(self):
        cases = [
            ("sample room, nobody logged in", "SoftAPI.loadDesignHouse", (-1, "", 10), "ROOMTEN"),
            ("sample room, anonymous id", "SoftAPI.loadDesignHouse", (-3, "", 3), "ROOMTHREE"),
            ("floor plan", "SoftAPI.load3DHouse", (-1, "", 7), "PLANSEVEN"),
            ("floor plan id is no sample room", "SoftAPI.loadDesignHouse", (-1, "", 7), None),
            ("sample room id is no floor plan", "SoftAPI.load3DHouse", (-1, "", 10), None),
            ("missing sample", "SoftAPI.loadDesignHouse", (-1, "", 99), None),
            ("missing user design", "SoftAPI.loadDesignHouse", (-1, "", 99999999), None),
        ]
        for name, method, params, data in cases:
            with self.subTest(name):
                reply = rpc(self.port, method, *params)
                if data is None:
                    self.assertEqual(reply["SIGN"], 0)
                else:
                    self.assertEqual(reply, {"SIGN": 1, "DESIGN_HOUSE_DATA": data})

    def test_samples_cannot_be_overwritten(self):
        user = self.login()
        self.assertEqual(self.save(user, 10, "MINE")["SIGN"], 0)
        self.assertEqual(rpc(self.port, "SoftAPI.loadDesignHouse", -1, "", 10)["DESIGN_HOUSE_DATA"],
                         "ROOMTEN")

    def test_bad_values_are_refused(self):
        user = self.login()
        design = "OK"
        cases = [
            ("negative id", "SoftAPI.loadDesignHouse", (*user, -5)),
            ("id beyond 32 bits", "SoftAPI.loadDesignHouse", (*user, INT32_MAX + 1)),
            ("user id beyond 32 bits", "SoftAPI.checkDesignHouseId", (2**40, user[1], 100000)),
            ("oversized design", "SoftAPI.saveDesignHouse",
             (*user, -1, "A" * (4 * 1024 * 1024 + 1), 1.0, 2.6, 1.0, b"", "")),
            ("design not ASCII", "SoftAPI.saveDesignHouse",
             (*user, -1, "设计", 1.0, 2.6, 1.0, b"", "")),
            ("design with a line break", "SoftAPI.saveDesignHouse",
             (*user, -1, "AB\r\nCD", 1.0, 2.6, 1.0, b"", "")),
            ("negative area", "SoftAPI.saveDesignHouse",
             (*user, -1, design, -1.0, 2.6, 1.0, b"", "")),
            ("price not finite", "SoftAPI.saveDesignHouse",
             (*user, -1, design, 1.0, 2.6, float("inf"), b"", "")),
            ("screenshot not Base64", "SoftAPI.saveDesignHouse",
             (*user, -1, design, 1.0, 2.6, 1.0, b"", "not*base64")),
            ("oversized screenshot", "SoftAPI.saveDesignHouse",
             (*user, -1, design, 1.0, 2.6, 1.0, b"", "A" * (6 * 1024 * 1024))),
        ]
        before = self.database().execute("SELECT COUNT(*) FROM designs").fetchone()[0]
        for name, method, params in cases:
            with self.subTest(name):
                reply = rpc(self.port, method, *params)
                self.assertEqual(reply["SIGN"], -1, reply)
                self.assertTrue(reply["MESSAGE"])
        self.assertEqual(self.database().execute("SELECT COUNT(*) FROM designs").fetchone()[0], before)

    def test_malformed_calls_get_faults(self):
        cases = [
            ("not XML", b"hello", -32700),
            ("a reply, not a call", xmlrpc.client.dumps((1,), methodresponse=True).encode(), -32700),
            ("entity declarations", b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "b">]>'
                                    b"<methodCall><methodName>SoftAPI.login</methodName></methodCall>",
             -32700),
            ("unknown method", call_body("SoftAPI.deleteEverything", []), -32601),
            ("too few parameters", call_body("SoftAPI.login", ["demo"]), -32602),
            ("string for an int", call_body("SoftAPI.loadDesignHouse", ["1", "x", 10]), -32602),
            ("boolean for an int", call_body("SoftAPI.loadDesignHouse", [1, "x", 10]).replace(
                b"<int>1</int>", b"<boolean>1</boolean>"), -32602),
        ]
        for name, body, code in cases:
            with self.subTest(name):
                with self.assertRaises(xmlrpc.client.Fault) as caught:
                    rpc(self.port, "", body=body)
                self.assertEqual(caught.exception.faultCode, code)

    def test_http_level_refusals(self):
        cases = [
            ("body over the limit", "POST", {"Content-Length": str(17 * 1024 * 1024)}, 413),
            ("GET of the endpoint", "GET", {}, 405),
        ]
        for name, method, headers, status in cases:
            with self.subTest(name):
                self.assertEqual(request(self.port, method, "/xmlrpc", None, headers)[0], status)


if __name__ == "__main__":
    unittest.main()
