"""Model archives at the download addresses, and the usage-log post."""
import json
import os
import unittest
import urllib.parse

from support import ARCHIVES, ServiceTestCase, get, request


class ArchiveTest(ServiceTestCase):
    def test_archives_are_served(self):
        # Ids 1023 and 1024 sit on both sides of a group boundary.
        for (group, model_id), data in ARCHIVES.items():
            with self.subTest(model_id=model_id):
                status, headers, body = get(self.port, f"/modelfiles/{group}/{model_id}.7z")
                self.assertEqual((status, body), (200, data))
                self.assertEqual(dict(headers)["Content-Length"], str(len(data)))

    def test_other_names_are_refused(self):
        cases = [
            ("missing archive", "/modelfiles/1/6.7z"),
            ("group that does not hold the id", "/modelfiles/2/5.7z"),
            ("parent folder as group", "/modelfiles/../catalogue.7z"),
            ("escaped traversal", "/modelfiles/1/..%2f..%2fcatalogue.json%00.7z"),
            ("encoded dots", "/modelfiles/%2e%2e/5.7z"),
            ("negative id", "/modelfiles/1/-5.7z"),
            ("id with letters", "/modelfiles/1/5a.7z"),
            ("signed group", "/modelfiles/+1/5.7z"),
            ("huge id", "/modelfiles/1/99999999999999999.7z"),
            ("picture through the archive route", "/modelfiles/1/5.png"),
            ("nested path", "/modelfiles/1/1/5.7z"),
            ("absolute path in the id", "/modelfiles/1//etc/passwd.7z"),
        ]
        for name, path in cases:
            with self.subTest(name):
                self.assertEqual(get(self.port, path)[0], 404)


class LinkTest(ServiceTestCase):
    """Links placed in the content folder, to files outside it and to other models."""

    @classmethod
    def prepare_content(cls, content_dir):
        secret = os.path.join(os.path.dirname(content_dir), "secret.txt")
        with open(secret, "w") as file:
            file.write("not for the web")
        models = os.path.join(content_dir, "modelfiles")
        os.symlink(secret, os.path.join(models, "1", "6.7z"))
        os.symlink(os.path.join(models, "1", "5.7z"), os.path.join(models, "1", "7.7z"))
        os.symlink(secret, os.path.join(models, "1", "6.png"))
        # A group folder that is a link to a real one holding a file of its group.
        with open(os.path.join(models, "2", "2048.7z"), "wb") as file:
            file.write(ARCHIVES[(2, 1024)])
        os.symlink(os.path.join(models, "2"), os.path.join(models, "3"))

    def test_links_are_not_followed(self):
        cases = [
            ("archive linked to a file outside", "/modelfiles/1/6.7z"),
            ("archive linked to another model", "/modelfiles/1/7.7z"),
            ("picture linked to a file outside", "/pub/product/303/picture?modelId=6"),
            ("group folder linked to another", "/modelfiles/3/2048.7z"),
        ]
        for name, path in cases:
            with self.subTest(name):
                self.assertEqual(get(self.port, path)[0], 404)
        # The real files beside them are served.
        self.assertEqual(get(self.port, "/modelfiles/1/5.7z")[0], 200)
        self.assertEqual(get(self.port, "/modelfiles/2/1024.7z")[0], 200)


class UsagePostTest(ServiceTestCase):
    def post(self, body):
        # As the program's upload thread sends it: the field, "=", the escaped text.
        return request(self.port, "POST", "/soft/user_log.php", body,
                       {"Content-Type": "application/x-www-form-urlencoded"})

    def collection(self, logs, login_time="2026年12月15日10时05分09秒"):
        return {"logs": logs,
                "settings": {"login_time": login_time, "logout_time": "", "mac": "00-1A-2B-3C-4D-5E ",
                             "version": "3, 0, 5, 0"}}

    def stored(self, post_id):
        db = self.database()
        post = db.execute("SELECT * FROM usage_posts WHERE id = ?", (post_id,)).fetchone()
        records = db.execute("SELECT user_id, region_type, operate_group, operate_type, objects"
                             " FROM usage_records WHERE post_id = ? ORDER BY id", (post_id,)).fetchall()
        return post, [tuple(r) for r in records]

    def last_post_id(self):
        return self.database().execute("SELECT MAX(id) FROM usage_posts").fetchone()[0] or 0

    def test_posts_are_stored(self):
        logs = [{"objects": "", "operate_type": 1, "operate_group": -1, "region_type": 2, "user_id": -1},
                {"objects": {"model": 5}, "operate_type": 7, "operate_group": 3, "region_type": 5,
                 "user_id": 100001}]
        cases = [
            ("UTF-8 text", json.dumps(self.collection(logs), ensure_ascii=False, indent=3).encode("utf-8"),
             2),
            ("GBK text", json.dumps(self.collection(logs), ensure_ascii=False).encode("gbk"), 2),
            ("first send: logs null", json.dumps(self.collection(None)).encode("ascii"), 0),
            ("no new records", json.dumps(self.collection([])).encode("ascii"), 0),
        ]
        for name, data, count in cases:
            with self.subTest(name):
                status, _, _ = self.post(b"data=" + urllib.parse.quote(data).encode("ascii"))
                self.assertEqual(status, 200)
                post, records = self.stored(self.last_post_id())
                self.assertEqual(post["login_time"], "2026年12月15日10时05分09秒")
                self.assertEqual(post["version"], "3, 0, 5, 0")
                self.assertEqual(len(records), count)
                if count:
                    self.assertEqual(records[0], (-1, 2, -1, 1, '""'))
                    self.assertEqual(json.loads(records[1][4]), {"model": 5})

    def test_bad_posts_are_refused(self):
        good = self.collection([{"objects": "", "operate_type": 1, "operate_group": -1,
                                 "region_type": 2, "user_id": -1}])
        bad_record = self.collection([{"operate_type": "one", "operate_group": -1,
                                       "region_type": 2, "user_id": -1}])
        cases = [
            ("no data field", b"other=" + urllib.parse.quote(json.dumps(good)).encode()),
            ("not JSON", b"data=%7Bnot%20json"),
            ("not an object", b"data=" + urllib.parse.quote("[1, 2]").encode()),
            ("record field of the wrong type", b"data=" + urllib.parse.quote(json.dumps(bad_record)).encode()),
            ("neither UTF-8 nor GBK", b"data=%FF%FF%FF"),
        ]
        before = self.last_post_id()
        for name, body in cases:
            with self.subTest(name):
                self.assertEqual(self.post(body)[0], 400)
        self.assertEqual(self.last_post_id(), before)


if __name__ == "__main__":
    unittest.main()
