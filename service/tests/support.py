"""Helpers of the service tests: a small content folder, the service as a child process
on a free loopback port, HTTP requests and XML-RPC calls written the way the program
writes them (GBK bytes in the strings, no encoding declaration)."""
import html
import http.client
import json
import os
import queue
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import xmlrpc.client

SERVICE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUN = os.path.join(SERVICE_DIR, "run")
START_TIMEOUT = 60
STOP_TIMEOUT = 30

# A few catalogue items: an ordinary piece, a lamp whose glisten is its light parameter
# text, a texture, and ids on both sides of the group boundary (1023 | 1024).
LAMP_PARAMETERS = "1*1*0.9*0*0*-1*1*120*60*15*8*0*0*0"
CATALOGUE = [
    {"id": 5, "name": "布艺沙发", "type": 0, "price": 1299.5, "glisten": "0.3",
     "category": "沙发", "description": "三人位布艺沙发"},
    {"id": 1023, "name": "吸顶灯", "type": 5, "price": 199.0, "glisten": LAMP_PARAMETERS,
     "category": "灯具", "description": "圆形吸顶灯"},
    {"id": 1024, "name": "橡木地板", "type": 15, "price": 88.0, "glisten": "0.9",
     "category": "地板", "description": "实木地板"},
]
ARCHIVES = {(1, 5): b"7z\xbc\xaf\x27\x1c sofa archive", (1, 1023): b"7z\xbc\xaf\x27\x1c lamp",
            (2, 1024): b"7z\xbc\xaf\x27\x1c floor"}
PICTURE = b"\x89PNG\r\n\x1a\n a preview"

SAMPLE_DESIGNS = [
    {"kind": "modelroom", "id": 10, "name": "新手样板间", "design": "ROOMTEN"},
    {"kind": "modelroom", "id": 3, "name": "餐厅", "design": "ROOMTHREE"},
    {"kind": "house", "id": 7, "name": "两室一厅", "design": "PLANSEVEN"},
]


def wait_until(condition, timeout, what):
    """Polls condition() until it answers a true value, up to timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def make_content(content_dir):
    os.makedirs(content_dir, exist_ok=True)
    with open(os.path.join(content_dir, "catalogue.json"), "w", encoding="utf-8") as file:
        json.dump(CATALOGUE, file, ensure_ascii=False)
    for (group, model_id), data in ARCHIVES.items():
        folder = os.path.join(content_dir, "modelfiles", str(group))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"{model_id}.7z"), "wb") as file:
            file.write(data)
        with open(os.path.join(folder, f"{model_id}.png"), "wb") as file:
            file.write(PICTURE)


class Service:
    """The service as a child process, started the way scripts start it."""

    def __init__(self, data_dir, designs_file, preexec_fn=None):
        self.data_dir = data_dir
        self.designs_file = designs_file
        self.preexec_fn = preexec_fn
        # Called with the port as soon as its line is read, before anything else.
        self.on_port = None
        self.process = None
        self.port = None
        self.lines = []

    def start(self):
        self.stderr = open(os.path.join(os.path.dirname(self.data_dir), "service.log"), "ab")
        self.process = subprocess.Popen(
            [sys.executable, RUN, "--port", "0", "--data", self.data_dir,
             "--designs", self.designs_file],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr,
            preexec_fn=self.preexec_fn)
        self._queue = queue.Queue()
        threading.Thread(target=self._read_stdout, args=(self.process.stdout, self._queue),
                         daemon=True).start()
        first = self.next_line(START_TIMEOUT)
        match = re.fullmatch(r"PORT (\d+)", first or "")
        if not match:
            self.kill()
            raise AssertionError(f"first line of the service was {first!r}: {self.log_tail()}")
        self.port = int(match.group(1))
        if self.on_port is not None:
            self.on_port(self.port)
        # The port line comes once the service answers.
        if not self._answers():
            raise AssertionError(f"the service does not answer: {self.log_tail()}")
        return self

    @staticmethod
    def _read_stdout(stream, lines):
        for raw in stream:
            lines.put(raw.decode("utf-8", "replace").rstrip("\n"))
        lines.put(None)

    def next_line(self, timeout):
        try:
            line = self._queue.get(timeout=timeout)
        except queue.Empty:
            return None
        if line is not None:
            self.lines.append(line)
        return line

    def _answers(self):
        try:
            return get(self.port, "/pub/help/index.htm")[0] == 200
        except OSError:
            return False

    def log_tail(self):
        return self.log_text()[-2000:]

    def log_text(self):
        """The service's log so far (of every start in this data folder's parent)."""
        with open(os.path.join(os.path.dirname(self.data_dir), "service.log"), "rb") as file:
            return file.read().decode("utf-8", "replace")

    def stop(self, sig=signal.SIGTERM):
        """Stops with a signal; answers the exit code."""
        if self.process is None:
            return None
        self.process.send_signal(sig)
        try:
            code = self.process.wait(STOP_TIMEOUT)
        finally:
            self._close()
        return code

    def kill(self):
        if self.process is None:
            return
        self.process.kill()
        self.process.wait(STOP_TIMEOUT)
        self._close()

    def _close(self):
        self.process.stdout.close()
        self.stderr.close()
        self.process = None


class ServiceTestCase(unittest.TestCase):
    """One service per test class, in its own temporary folder with the test content."""

    designs = SAMPLE_DESIGNS
    # Run in the service's process before it starts (resource limits).
    service_preexec = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="habiro-service-")
        cls.data_dir = os.path.join(cls.tmp, "data")
        make_content(os.path.join(cls.data_dir, "content"))
        cls.prepare_content(os.path.join(cls.data_dir, "content"))
        cls.designs_file = os.path.join(cls.tmp, "designs.json")
        if cls.designs is not None:
            with open(cls.designs_file, "w", encoding="utf-8") as file:
                json.dump(cls.designs, file, ensure_ascii=False)
        cls.service = Service(cls.data_dir, cls.designs_file, cls.service_preexec).start()
        cls.port = cls.service.port

    @classmethod
    def prepare_content(cls, content_dir):
        """Changes the test content before the service starts."""

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def database(self):
        conn = sqlite3.connect(os.path.join(self.data_dir, "habiro.db"), timeout=30)
        conn.row_factory = sqlite3.Row
        self.addCleanup(conn.close)
        return conn

    _names = 0

    @classmethod
    def unique(cls, prefix="用户"):
        cls._names += 1
        return f"{prefix}{os.getpid()}_{cls._names}"

    def register(self, name, password="secret12"):
        """A new account through the registration page; answers (user id, cookie)."""
        status, headers, body = post_form(self.port, "/pub/user/register.action",
                                          {"user_name": name, "password": password,
                                           "password2": password})
        self.assertEqual(status, 200, body.decode("utf-8", "replace"))
        return int(field_value(body, "user_id")), session_of(headers)


# -- HTTP --------------------------------------------------------------------------------

def request(port, method, path, body=None, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        response = conn.getresponse()
        return response.status, response.getheaders(), response.read()
    finally:
        conn.close()


def get(port, path, cookie=None):
    return request(port, "GET", path, headers={"Cookie": cookie} if cookie else {})


def post_form(port, path, fields, cookie=None):
    headers = {"Content-Type": "application/x-www-form-urlencoded"}
    if cookie:
        headers["Cookie"] = cookie
    return request(port, "POST", path, urllib.parse.urlencode(fields).encode("ascii"), headers)


def session_of(headers):
    for name, value in headers:
        if name.lower() == "set-cookie" and value.startswith("habiro_session="):
            return value.split(";", 1)[0]
    return None


def field_value(body, element_id):
    """The value attribute of the element with this id, as the panels read it."""
    text = body.decode("utf-8")
    match = re.search(r'<input[^>]*\bid="%s"[^>]*>' % re.escape(element_id), text)
    if not match:
        return None
    value = re.search(r'\bvalue="([^"]*)"', match.group(0))
    return html.unescape(value.group(1)) if value else ""


# -- XML-RPC as the program writes it ------------------------------------------------------

def _escape(data: bytes) -> bytes:
    return data.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;")


def xml_value(value) -> bytes:
    """str values go as GBK bytes, bytes values as they are (the UTF-8 quantity list)."""
    if isinstance(value, bool):
        raise TypeError("no booleans in these calls")
    if isinstance(value, int):
        return b"<value><int>%d</int></value>" % value
    if isinstance(value, float):
        return b"<value><double>" + repr(value).encode("ascii") + b"</double></value>"
    if isinstance(value, str):
        value = value.encode("gbk")
    return b"<value><string>" + _escape(value) + b"</string></value>"


def call_body(method, params, declaration=b'<?xml version="1.0"?>\r\n'):
    return (declaration + b"<methodCall><methodName>" + method.encode("ascii")
            + b"</methodName>\r\n<params>"
            + b"".join(b"<param>" + xml_value(p) + b"</param>" for p in params)
            + b"</params></methodCall>\r\n")


def parse_reply(data: bytes):
    """The reply read as the program reads it: a GBK document that says so."""
    declaration = b'<?xml version="1.0" encoding="GBK"?>'
    if not data.startswith(declaration):
        raise AssertionError(f"reply does not declare GBK: {data[:60]!r}")
    text = data.decode("gbk")[len(declaration):]
    return xmlrpc.client.loads(text)[0][0]


def rpc(port, method, *params, body=None):
    status, headers, data = request(port, "POST", "/xmlrpc", body or call_body(method, params),
                                    {"Content-Type": "text/xml"})
    if status != 200:
        raise AssertionError(f"HTTP {status}: {data[:200]!r}")
    return parse_reply(data)
