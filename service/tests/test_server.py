"""The listener and its worker pool, in this process with a stand-in application whose
pages wait until the test lets them go: how many requests are worked on at once, the
queue and its 503, kept-alive and pipelined connections, and the body budget."""
import http.client
import socket
import threading
import unittest
from unittest import mock

from support import wait_until

from habiro_service import server as http_server
from habiro_service.pages import Response
from habiro_service.throttle import Budget


class HeldApp:
    """Pages: /held waits for `release` (counting how many wait at once), /quick
    answers at once; POST /held reads its body first, then waits like GET /held."""

    def __init__(self):
        self.release = threading.Event()
        self.lock = threading.Lock()
        self.waiting = 0
        self.most_waiting = 0
        self.routes = {("GET", "/held"): self.held, ("GET", "/quick"): self.quick,
                       ("POST", "/held"): self.held}
        self.usage_gate = None

    def held(self, req):
        with self.lock:
            self.waiting += 1
            self.most_waiting = max(self.most_waiting, self.waiting)
        try:
            self.release.wait(30)
        finally:
            with self.lock:
                self.waiting -= 1
        return Response(200, "held\n", "text/plain")

    def quick(self, req):
        return Response(200, "quick\n", "text/plain")


class ServerTestCase(unittest.TestCase):
    workers = 2
    queue_size = 2

    def setUp(self):
        limits = mock.patch.dict(http_server.BODY_LIMITS, {"/held": 1024 * 1024})
        limits.start()
        self.addCleanup(limits.stop)
        self.app = HeldApp()
        self.server = http_server.Server(("127.0.0.1", 0), self.app, workers=self.workers,
                                         queue_size=self.queue_size)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.addCleanup(self.stop)

    def stop(self):
        self.app.release.set()
        self.server.request_stop()
        self.thread.join(30)
        self.server.server_close()

    def send(self, raw: bytes) -> socket.socket:
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=30)
        self.addCleanup(sock.close)
        sock.sendall(raw)
        return sock

    @staticmethod
    def answers(sock, count=1):
        """The status codes of the next `count` answers on the connection."""
        reader = sock.makefile("rb")
        codes = []
        for _ in range(count):
            status = reader.readline().split()
            headers = http.client.parse_headers(reader)
            reader.read(int(headers.get("Content-Length", "0")))
            codes.append(int(status[1]) if len(status) > 1 else None)
        return codes

    def waiting(self, count):
        wait_until(lambda: self.app.waiting >= count, 30, f"{count} requests in the pages")


class PoolTest(ServerTestCase):
    def test_no_more_than_the_workers_at_once_and_503_when_the_queue_is_full(self):
        held = [self.send(b"GET /held HTTP/1.1\r\nHost: x\r\n\r\n") for _ in range(2)]
        self.waiting(2)
        queued = [self.send(b"GET /held HTTP/1.1\r\nHost: x\r\n\r\n") for _ in range(2)]
        # The queue holds two; the listener answers the next request itself.
        wait_until(lambda: self.server._jobs.qsize() == 2, 30, "two queued requests")
        refused = self.send(b"GET /quick HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertEqual(self.answers(refused), [503])

        self.app.release.set()
        for sock in held + queued:
            self.assertEqual(self.answers(sock), [200])
        self.assertEqual(self.app.most_waiting, 2)

    def test_idle_and_slow_connections_hold_no_worker(self):
        # More idle connections than workers, and one that has sent half its headers.
        idle = [self.send(b"") for _ in range(5)]
        slow = self.send(b"GET /quick HTTP/1.1\r\nHo")
        for _ in range(3):
            with self.subTest("a page beside them"):
                self.assertEqual(self.answers(self.send(b"GET /quick HTTP/1.1\r\nHost: x\r\n\r\n")),
                                 [200])
        slow.sendall(b"st: x\r\n\r\n")
        self.assertEqual(self.answers(slow), [200])
        self.assertEqual(len(idle), 5)

    def test_kept_alive_and_pipelined_requests_are_all_answered(self):
        sock = self.send(b"GET /quick HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertEqual(self.answers(sock), [200])
        # The next one on the same connection, after it went back to the listener, and
        # three at once in one write (the second and third wait in the read buffer).
        sock.sendall(b"GET /quick HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertEqual(self.answers(sock), [200])
        sock.sendall(b"GET /quick HTTP/1.1\r\nHost: x\r\n\r\n" * 3)
        self.assertEqual(self.answers(sock, 3), [200, 200, 200])


class BudgetTest(ServerTestCase):
    workers = 4

    def test_large_bodies_beyond_the_budget_are_refused_small_ones_pass(self):
        self.server.budget = Budget(300 * 1024)
        large = b"x" * (200 * 1024)

        def post(body):
            return self.send(b"POST /held HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n"
                             % len(body) + body)

        first = post(large)
        self.waiting(1)
        second = post(large)
        small = post(b"y" * 1000)
        self.assertEqual(self.answers(second), [503])
        self.waiting(2)
        self.app.release.set()
        self.assertEqual(self.answers(first), [200])
        self.assertEqual(self.answers(small), [200])


if __name__ == "__main__":
    unittest.main()
