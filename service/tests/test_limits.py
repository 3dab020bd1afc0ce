"""What the service withstands from clients other than the program: broken requests,
requests that arrive too slowly, large bodies of unknown callers, floods of usage
posts and a process that runs out of file descriptors."""
import os
import re
import resource
import socket
import threading
import time
import unittest
import urllib.parse

from support import ServiceTestCase, call_body, get, parse_reply, request, rpc, wait_until


def exchange(port, raw: bytes, timeout=30):
    """Sends raw bytes on a new connection and answers everything that comes back
    until the service closes it."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        sock.sendall(raw)
        received = b""
        while True:
            try:
                piece = sock.recv(65536)
            except ConnectionResetError:
                break
            if not piece:
                break
            received += piece
        return received


def status_of(answer: bytes):
    match = re.match(rb"HTTP/1\.[01] (\d{3}) ", answer)
    return int(match.group(1)) if match else None


def high_water_mark_kib(pid):
    with open(f"/proc/{pid}/status") as file:
        return int(re.search(r"VmHWM:\s+(\d+) kB", file.read()).group(1))


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class BrokenRequestTest(ServiceTestCase):
    def test_each_gets_an_answer_and_the_service_goes_on(self):
        cases = [
            ("one word", b"GARBAGE\r\n\r\n", 400),
            ("method only", b"GET\r\n\r\n", 400),
            ("a word too many", b"GET /pub/help/index.htm HTTP/1.1 more\r\n\r\n", 400),
            ("HTTP/0.9 form", b"GET /pub/help/index.htm\r\n\r\n", 400),
            ("version not a number", b"GET / HTTP/x.y\r\n\r\n", 400),
            ("unknown version", b"GET / HTTP/2.5\r\n\r\n", 505),
            ("binary method", b"\x00\x01\x02 / HTTP/1.1\r\n\r\n", 501),
            ("request line too long", b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\n\r\n", 414),
            ("header line too long", b"GET / HTTP/1.1\r\nX-Long: " + b"a" * 70000 + b"\r\n\r\n", 431),
            ("too many headers", b"GET / HTTP/1.1\r\n" + b"X-A: 1\r\n" * 101 + b"\r\n", 431),
            ("content length not a number",
             b"POST /xmlrpc HTTP/1.1\r\nContent-Length: many\r\n\r\n", 400),
        ]
        for name, raw, code in cases:
            with self.subTest(name):
                self.assertEqual(status_of(exchange(self.port, raw)), code)
        self.assertEqual(get(self.port, "/pub/help/index.htm")[0], 200)
        self.assertNotIn("Traceback", self.service.log_text())

    def test_control_characters_in_logged_paths_are_escaped(self):
        cases = [
            ("in a path", b"GET /pub/\x1b[2J\x7fforged\\line\xff HTTP/1.1\r\nConnection: close\r\n\r\n",
             404, "GET /pub/\\x1b[2J\\x7fforged\\\\line\\xff 404"),
            ("in a broken request line", b"GET /a\rb\x1b HTTP/1.1\r\n\r\n",
             400, "- GET /a\\rb\\x1b HTTP/1.1 400"),
        ]
        for name, raw, code, logged in cases:
            with self.subTest(name):
                self.assertEqual(status_of(exchange(self.port, raw)), code)
                wait_until(lambda: logged in self.service.log_text(), 30, f"the log line {logged}")
        for character in "\x1b\x7f\r":
            self.assertNotIn(character, self.service.log_text())


class SlowHeaderTest(ServiceTestCase):
    def test_headers_that_trickle_in_are_cut_at_the_deadline(self):
        # Each piece comes well within the wait for one read; only a deadline for the
        # whole header ends it (10 s).
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as sock:
            sock.sendall(b"GET /pub/help/index.htm HTTP/1.1\r\n")
            started = time.monotonic()
            closed = False
            while time.monotonic() - started < 25:
                try:
                    sock.sendall(b"X-Slow: 1\r\n")
                    sock.settimeout(0.5)
                    closed = sock.recv(1024) == b""
                except socket.timeout:
                    continue
                except OSError:
                    closed = True
                if closed:
                    break
            self.assertTrue(closed, "the connection stayed open")
            self.assertLess(time.monotonic() - started, 20)
        self.assertEqual(get(self.port, "/pub/help/index.htm")[0], 200)


class LargeBodyTest(ServiceTestCase):
    def save_body(self, user_id, password, design, picture=""):
        return call_body("SoftAPI.saveDesignHouse",
                         [user_id, password, -1, design, 10.0, 2.6, 1.0, b"", picture])

    def test_large_bodies_of_unknown_callers_cost_little(self):
        user_id, _ = self.register(self.unique())
        # GBK text costs the parser the most memory; 16 MiB is the route's limit.
        filler = "中" * (8 * 1024 * 1024 - 1000)
        bodies = [self.save_body(user_id, "wrong password", filler),
                  self.save_body(999_999, "secret12", filler)]
        before = high_water_mark_kib(self.service.process.pid)
        replies = [None] * 8

        def send(index):
            body = bodies[index % 2]
            answer = exchange(self.port, b"POST /xmlrpc HTTP/1.1\r\nConnection: close\r\nContent-Type: text/xml\r\n"
                              b"Content-Length: %d\r\n\r\n" % len(body) + body, 120)
            replies[index] = answer

        threads = [threading.Thread(target=send, args=(i,)) for i in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(120)
        for answer in replies:
            self.assertEqual(status_of(answer), 200, answer[:200])
            self.assertEqual(parse_reply(answer.split(b"\r\n\r\n", 1)[1])["SIGN"], 0)
        grown = high_water_mark_kib(self.service.process.pid) - before
        self.assertLess(grown, 64 * 1024, f"the service grew by {grown} KiB")

    def test_a_large_save_of_a_known_caller_is_stored(self):
        user_id, _ = self.register(self.unique())
        design = "D" * (4 * 1024 * 1024 - 10)
        status, _, data = request(self.port, "POST", "/xmlrpc",
                                  self.save_body(user_id, "secret12", design, "QUJD" * 500_000),
                                  {"Content-Type": "text/xml"})
        self.assertEqual(status, 200)
        reply = parse_reply(data)
        self.assertEqual(reply["SIGN"], 1, reply)
        loaded = rpc(self.port, "SoftAPI.loadDesignHouse", user_id, "secret12",
                     reply["DESIGN_HOUSE_ID"])
        self.assertTrue(loaded["DESIGN_HOUSE_DATA"] == design)

    def test_large_bodies_of_other_calls_are_refused(self):
        cases = [
            ("login", call_body("SoftAPI.login", ["someone", "x" * 100_000])),
            ("load", call_body("SoftAPI.loadDesignHouse", [1, "secret12", 10]) + b" " * 100_000),
            ("save with its caller too far in", call_body(
                "SoftAPI.saveDesignHouse", [1, "secret12"]).replace(b"<params>", b"<params>" + b" " * 70_000)),
        ]
        for name, body in cases:
            with self.subTest(name):
                self.assertEqual(request(self.port, "POST", "/xmlrpc", body,
                                         {"Content-Type": "text/xml"})[0], 413)


class UsageLimitTest(ServiceTestCase):
    def post(self, body, headers=()):
        return request(self.port, "POST", "/soft/user_log.php", body,
                       {"Content-Type": "application/x-www-form-urlencoded", **dict(headers)})[0]

    def test_posts_are_limited_in_size_and_rate(self):
        data = b"data=" + urllib.parse.quote('{"logs": [], "settings": {}}').encode("ascii")
        # Refused before the body is read, so the body is not sent.
        self.assertEqual(self.post(None, {"Content-Length": str(3 * 1024 * 1024)}), 413)
        codes = [self.post(data) for _ in range(25)]
        # 20 at once, then one every 3 s (a slow run may get one more).
        self.assertEqual(codes[:20], [200] * 20)
        self.assertEqual(codes[-3:], [429] * 3)
        stored = self.database().execute("SELECT COUNT(*) FROM usage_posts").fetchone()[0]
        self.assertEqual(stored, codes.count(200))


def few_files():
    # Room for the service's own files and a few dozen connections.
    resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))


class FileDescriptorTest(ServiceTestCase):
    service_preexec = staticmethod(few_files)

    def test_running_out_of_file_descriptors_does_not_spin(self):
        pid = self.service.process.pid
        connections = [socket.create_connection(("127.0.0.1", self.port)) for _ in range(150)]
        try:
            wait_until(lambda: "cannot accept connections" in self.service.log_text(), 30,
                       "the service to run out of file descriptors")
            used = cpu_seconds(pid)
            time.sleep(2)  # what is measured: the service's CPU time over these seconds
            self.assertLess(cpu_seconds(pid) - used, 0.5)
        finally:
            for sock in connections:
                sock.close()
        wait_until(lambda: self._page_answers(), 30, "the service to answer again")

    def _page_answers(self):
        try:
            return get(self.port, "/pub/help/index.htm")[0] == 200
        except OSError:
            return False


if __name__ == "__main__":
    unittest.main()
