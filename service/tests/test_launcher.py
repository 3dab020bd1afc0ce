"""The launcher: first start and restart of a data folder, stop signals, and a kill
right after acknowledged saves."""
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import stat
import tempfile
import threading
import unittest

from support import SAMPLE_DESIGNS, Service, call_body, get, make_content, parse_reply, rpc, wait_until

DEMO = ("demo@habiro.local", "demo1234")


class LauncherTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="habiro-launcher-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.data_dir = os.path.join(self.tmp, "data")
        make_content(os.path.join(self.data_dir, "content"))
        self.designs_file = os.path.join(self.tmp, "designs.json")
        with open(self.designs_file, "w", encoding="utf-8") as file:
            json.dump(SAMPLE_DESIGNS, file, ensure_ascii=False)

    def start(self, designs_file=None):
        service = Service(self.data_dir, designs_file or self.designs_file).start()
        self.addCleanup(service.kill)
        return service

    def demo_login(self, service):
        reply = rpc(service.port, "SoftAPI.login", *DEMO)
        self.assertEqual(reply["SIGN"], 1)
        return reply["USER_ID"]

    def test_first_start_tells_the_demo_account_once(self):
        first = self.start()
        self.assertEqual(first.next_line(30), f"DEMO {DEMO[0]} {DEMO[1]}")
        self.demo_login(first)
        self.assertEqual(first.stop(), 0)
        again = self.start()
        self.assertEqual(again.lines, [f"PORT {again.port}"])
        self.assertIsNone(again.next_line(0.2), "no second DEMO line")
        self.demo_login(again)

    def test_port_is_told_once_the_service_answers(self):
        # Read at the moment the line comes: the data folder is ready, nothing waits.
        service = Service(self.data_dir, self.designs_file)
        self.addCleanup(service.kill)
        ready = {}

        def on_port(port):
            users = sqlite3.connect(os.path.join(self.data_dir, "habiro.db")).execute(
                "SELECT name FROM users").fetchall()
            ready["users"] = users
            ready["status"] = get(port, "/pub/help/index.htm")[0]

        service.on_port = on_port
        service.start()
        self.assertEqual(ready, {"users": [(DEMO[0],)], "status": 200})
        self.assertEqual(service.next_line(30), f"DEMO {DEMO[0]} {DEMO[1]}")

    def test_stop_finishes_requests_in_progress(self):
        service = self.start()
        body = call_body("SoftAPI.loadDesignHouse", [-1, "", 10])
        head = b"POST /xmlrpc HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body)
        finishing = socket.create_connection(("127.0.0.1", service.port), timeout=30)
        stuck = socket.create_connection(("127.0.0.1", service.port), timeout=30)
        self.addCleanup(finishing.close)
        self.addCleanup(stuck.close)
        finishing.sendall(head + body[:20])
        stuck.sendall(head + body[:20])
        # A request made afterwards is answered only after the two were taken up.
        self.assertEqual(get(service.port, "/pub/help/index.htm")[0], 200)

        service.process.send_signal(signal.SIGTERM)
        wait_until(lambda: re.search(r"stopping: \d+ requests in progress", service.log_text()),
                   30, "the stop to begin")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", service.port), timeout=5)
        finishing.sendall(body[20:])
        answer = finishing.makefile("rb").read()
        self.assertTrue(answer.startswith(b"HTTP/1.1 200 "), answer[:100])
        self.assertIn(b"Connection: close", answer)
        self.assertEqual(parse_reply(answer.split(b"\r\n\r\n", 1)[1]),
                         {"SIGN": 1, "DESIGN_HOUSE_DATA": "ROOMTEN"})
        # The one that never completes is given up at the deadline.
        self.assertEqual(service.process.wait(30), 0)
        self.assertIn("1 requests not finished", service.log_text())

    def test_database_files_are_only_the_owners(self):
        database = os.path.join(self.data_dir, "habiro.db")
        first = self.start()
        self.demo_login(first)
        self.assertEqual(first.stop(), 0)
        # One made before, readable by everybody, is taken back too.
        os.chmod(database, 0o644)
        again = self.start()
        self.demo_login(again)
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(database + suffix):
                with self.subTest(suffix or "database"):
                    self.assertEqual(stat.S_IMODE(os.stat(database + suffix).st_mode), 0o600)

    def test_stop_signals(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                service = self.start()
                self.assertEqual(service.stop(sig), 0)

    def test_stop_with_an_idle_connection_open(self):
        service = self.start()
        idle = socket.create_connection(("127.0.0.1", service.port))
        self.addCleanup(idle.close)
        self.assertEqual(service.stop(), 0)

    def test_kill_after_acknowledged_saves_loses_nothing(self):
        service = self.start()
        user_id = self.demo_login(service)
        saved = {}
        # Saves from several threads at once, then a kill the moment the last is answered.
        def save(index):
            reply = rpc(service.port, "SoftAPI.saveDesignHouse", user_id, DEMO[1], -1,
                        f"DESIGN{index}" * 1000, 10.0, 2.6, 1.0, b"", "")
            saved[reply["DESIGN_HOUSE_ID"]] = f"DESIGN{index}" * 1000
        threads = [threading.Thread(target=save, args=(i,)) for i in range(6)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        overwritten = next(iter(saved))
        self.assertEqual(rpc(service.port, "SoftAPI.saveDesignHouse", user_id, DEMO[1], overwritten,
                             "OVERWRITTEN", 10.0, 2.6, 1.0, b"", "")["SIGN"], 1)
        saved[overwritten] = "OVERWRITTEN"
        service.kill()
        self.assertEqual(len(saved), 6)

        restarted = self.start()
        for design_id, data in saved.items():
            reply = rpc(restarted.port, "SoftAPI.loadDesignHouse", user_id, DEMO[1], design_id)
            self.assertEqual(reply, {"SIGN": 1, "DESIGN_HOUSE_DATA": data})

    def test_without_a_designs_file_no_samples(self):
        service = self.start(os.path.join(self.tmp, "missing.json"))
        self.assertEqual(rpc(service.port, "SoftAPI.loadDesignHouse", -1, "", 10)["SIGN"], 0)
        self.assertNotIn("load_model_room(", get(service.port, "/pub/modelroom/index.htm")[2].decode())

    def test_bad_designs_entries_are_left_out(self):
        entries = [{"kind": "modelroom", "id": 4, "name": "好", "design": "GOOD"},
                   {"kind": "garden", "id": 5, "name": "坏", "design": "BADKIND"},
                   {"kind": "modelroom", "id": 100000, "name": "坏", "design": "IDOFAUSERDESIGN"},
                   {"kind": "house", "id": 6, "name": "坏", "design": "不是ASCII"},
                   {"kind": "house", "id": "7", "name": "坏", "design": "IDASTEXT"}]
        path = os.path.join(self.tmp, "mixed.json")
        with open(path, "w", encoding="utf-8") as file:
            json.dump(entries, file, ensure_ascii=False)
        service = self.start(path)
        self.assertEqual(rpc(service.port, "SoftAPI.loadDesignHouse", -1, "", 4)["DESIGN_HOUSE_DATA"],
                         "GOOD")
        for method, sample_id in (("SoftAPI.loadDesignHouse", 5), ("SoftAPI.load3DHouse", 6),
                                  ("SoftAPI.load3DHouse", 7)):
            self.assertEqual(rpc(service.port, method, -1, "", sample_id)["SIGN"], 0)


if __name__ == "__main__":
    unittest.main()
