"""Chat tokens: issued by the web login and by SoftAPI.chatToken, checked once by the
chat server through /chat/verify with the key of the data folder. A page login's chat
pass gets further tokens while its web session lives."""
import os
import unittest
import urllib.parse

from support import ServiceTestCase, field_value, get, post_form, request, rpc, session_of

DEMO = ("demo@habiro.local", "demo1234")


class ChatTokenTest(ServiceTestCase):
    def key(self):
        with open(os.path.join(self.data_dir, "chat_server.key"), encoding="ascii") as file:
            return file.read().strip()

    def verify(self, uin, token, key=None):
        body = urllib.parse.urlencode({"uin": uin, "token": token}).encode("ascii")
        headers = {"Content-Type": "application/x-www-form-urlencoded",
                   "X-Habiro-Chat-Key": self.key() if key is None else key}
        status, _, reply = request(self.port, "POST", "/chat/verify", body, headers)
        return status, reply.decode("utf-8")

    def test_key_file_is_private(self):
        mode = os.stat(os.path.join(self.data_dir, "chat_server.key")).st_mode & 0o777
        self.assertEqual(mode, 0o600)

    def test_login_token_serves_one_chat_login(self):
        reply = rpc(self.port, "SoftAPI.login", *DEMO)
        token, uin = reply["CHAT_TOKEN"], reply["USER_ID"]
        self.assertEqual(self.verify(uin, token), (200, f"OK\n{DEMO[0]}\n"))
        self.assertEqual(self.verify(uin, token)[0], 403, "a token is taken once")

    def test_refusals(self):
        uin = rpc(self.port, "SoftAPI.login", *DEMO)["USER_ID"]
        cases = [
            ("wrong key", lambda t: self.verify(uin, t, key="0" * 64)),
            ("no key", lambda t: self.verify(uin, t, key="")),
            ("other uin", lambda t: self.verify(uin + 1, t)),
            ("made-up token", lambda t: self.verify(uin, "x" + t)),
        ]
        for name, check in cases:
            with self.subTest(name):
                token = rpc(self.port, "SoftAPI.chatToken", uin, DEMO[1])["CHAT_TOKEN"]
                self.assertEqual(check(token)[0], 403)
                # A refused check by someone else does not use the token up.
                if name != "made-up token" and name != "other uin":
                    self.assertEqual(self.verify(uin, token)[0], 200)

    def test_expired_token_is_refused(self):
        uin = rpc(self.port, "SoftAPI.login", *DEMO)["USER_ID"]
        token = rpc(self.port, "SoftAPI.chatToken", uin, DEMO[1])["CHAT_TOKEN"]
        conn = self.database()
        conn.execute("UPDATE chat_tokens SET created_at = created_at - 301")
        conn.commit()
        self.assertEqual(self.verify(uin, token)[0], 403)

    def test_chat_token_needs_the_password(self):
        uin = rpc(self.port, "SoftAPI.login", *DEMO)["USER_ID"]
        self.assertEqual(rpc(self.port, "SoftAPI.chatToken", uin, "wrong")["SIGN"], 0)

    def test_guests_get_distinct_identities(self):
        first = rpc(self.port, "SoftAPI.chatToken", -1, "")
        second = rpc(self.port, "SoftAPI.chatToken", -1, "")
        self.assertLess(first["USER_ID"], 0)
        self.assertNotEqual(first["USER_ID"], second["USER_ID"])
        uin = first["USER_ID"] + 2 ** 32
        self.assertEqual(self.verify(uin, first["CHAT_TOKEN"]),
                         (200, f"OK\n{first['USER_NAME']}\n"))
        # A guest's token does not prove another guest.
        self.assertEqual(self.verify(second["USER_ID"] + 2 ** 32, first["CHAT_TOKEN"])[0], 403)

    def test_a_guest_keeps_its_identity_with_its_key(self):
        first = rpc(self.port, "SoftAPI.chatToken", -1, "")
        key = first["GUEST_KEY"]
        self.assertTrue(key)
        again = rpc(self.port, "SoftAPI.chatToken", first["USER_ID"], key)
        self.assertEqual((again["USER_ID"], again["USER_NAME"]),
                         (first["USER_ID"], first["USER_NAME"]))
        self.assertNotEqual(again["CHAT_TOKEN"], first["CHAT_TOKEN"])
        self.assertEqual(self.verify(first["USER_ID"] + 2 ** 32, again["CHAT_TOKEN"]),
                         (200, f"OK\n{first['USER_NAME']}\n"))
        # Another guest's key, or none, makes a new identity.
        other = rpc(self.port, "SoftAPI.chatToken", -1, "")
        for user_id, password in ((first["USER_ID"], other["GUEST_KEY"]),
                                  (first["USER_ID"], ""), (first["USER_ID"], "x" + key)):
            with self.subTest(password=password):
                fresh = rpc(self.port, "SoftAPI.chatToken", user_id, password)
                self.assertNotIn(fresh["USER_ID"], (first["USER_ID"], other["USER_ID"]))

    def page_login(self):
        """The login page as the user dialog shows it: (user id, chat pass, cookie)."""
        status, headers, body = post_form(self.port, "/pub/user/login.action",
                                          {"user_name": DEMO[0], "password": DEMO[1]})
        self.assertEqual(status, 200)
        chat_pass = field_value(body, "chat_pass")
        self.assertTrue(chat_pass)
        self.assertNotEqual(chat_pass, field_value(body, "chat_token"))
        return int(field_value(body, "user_id")), chat_pass, session_of(headers)

    def test_a_page_logins_chat_pass_gets_tokens_while_its_session_lives(self):
        uin, chat_pass, cookie = self.page_login()
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                reply = rpc(self.port, "SoftAPI.chatToken", uin, chat_pass)
                self.assertEqual((reply["SIGN"], reply["USER_ID"], reply["USER_NAME"]),
                                 (1, uin, DEMO[0]))
                self.assertEqual(self.verify(uin, reply["CHAT_TOKEN"]), (200, f"OK\n{DEMO[0]}\n"))
        other = self.register(self.unique())[0]
        for name, user_id, given in (("another account", other, chat_pass),
                                     ("made-up pass", uin, "x" + chat_pass),
                                     ("empty", uin, "")):
            with self.subTest(name):
                self.assertEqual(rpc(self.port, "SoftAPI.chatToken", user_id, given)["SIGN"], 0)
        # The visitor page ends the web session, and the pass with it.
        get(self.port, "/pub/user/anonym.action?type=standard", cookie)
        self.assertEqual(rpc(self.port, "SoftAPI.chatToken", uin, chat_pass)["SIGN"], 0)

    def test_a_chat_pass_ends_with_an_expired_session(self):
        uin, chat_pass, _ = self.page_login()
        conn = self.database()
        conn.execute("UPDATE sessions SET created_at = created_at - 31 * 24 * 3600")
        conn.commit()
        self.assertEqual(rpc(self.port, "SoftAPI.chatToken", uin, chat_pass)["SIGN"], 0)


if __name__ == "__main__":
    unittest.main()
