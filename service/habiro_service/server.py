"""The HTTP side: one server for the pages, "/xmlrpc", the model archives and the usage
post.

Connections and requests are handled apart. The listener (the thread that runs
serve_forever) accepts connections and watches the idle ones; a connection with a
request to read goes into a queue of at most QUEUE_SIZE for a pool of WORKERS threads,
which read and answer one request each and hand a kept-alive connection back to the
listener. So an idle or slow client costs a file descriptor, not a thread, and no more
than WORKERS requests are worked on at once. When the queue is full the listener
answers 503 itself; when the process runs out of file descriptors it stops accepting
for ACCEPT_PAUSE instead of trying again at once.

What one request may take:
  - its request line and headers must arrive within HEADER_DEADLINE, its body within
    BODY_DEADLINE, and no read waits longer than READ_TIMEOUT;
  - its body must come with a Content-Length no larger than its route allows; larger or
    unannounced bodies are refused before they are read;
  - bodies above LARGE_BODY share a budget of BODY_BUDGET bytes (503 when it stays
    exhausted for BUDGET_WAIT), and a large XML-RPC body is read past its first
    LARGE_BODY bytes only for a save call of a known account (rpc.RpcEndpoint.screen);
  - usage posts, which need no login, pass a rate gate per client address.

request_stop (from a signal handler) ends serve_forever: the listener and the idle
connections close, and the requests already read or queued are answered (with
"Connection: close"), up to STOP_DEADLINE. Everything a reply acknowledged was committed
before the reply was sent.
"""
import collections
import errno
import hmac
import http.cookies
import io
import logging
import os
import queue
import re
import selectors
import shutil
import socket
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from .forms import FormError, parse_form, parse_query, parse_usage_post
from .pages import SESSION_COOKIE, Pages, Response
from .rpc import CallReader, RpcEndpoint, TooLarge
from .throttle import Budget, RateGate

log = logging.getLogger("habiro.http")

KIB = 1024
MIB = 1024 * KIB

WORKERS = 16
QUEUE_SIZE = 512
BACKLOG = 1024
# Kept-alive connections waiting for their next request; beyond it the longest idle
# one is closed.
MAX_IDLE = 1000
IDLE_TIMEOUT = 60.0
HEADER_DEADLINE = 10.0
BODY_DEADLINE = 120.0
READ_TIMEOUT = 30.0
WRITE_TIMEOUT = 60.0
WRITE_MIN_TIMEOUT = 5.0
DISCARD_DEADLINE = 5.0
ACCEPT_PAUSE = 0.25
STOP_DEADLINE = 10.0

# Largest body per route; every other POST route takes small forms only.
BODY_LIMITS = {
    "/xmlrpc": 16 * MIB,                  # a design, its quantity list and a screenshot
    "/pub/design/save.action": 16 * MIB,  # the same, escaped as a form
    "/pub/design/303/cost.action": 2 * MIB,
    "/soft/user_log.php": 2 * MIB,
}
SMALL_BODY = 64 * KIB
LARGE_BODY = 64 * KIB
BODY_BUDGET = 64 * MIB
BUDGET_WAIT = 2.0
# Routes whose bodies are our own pages' urlencoded forms; the others read raw bodies.
FORM_ROUTES = {"/pub/user/login.action", "/pub/user/register.action", "/pub/design/save.action"}

USAGE_POST = "/soft/user_log.php"
# The program posts its usage at most once a minute and at exit.
USAGE_BURST, USAGE_EVERY = 20, 3.0
USAGE_TOTAL_BURST, USAGE_TOTAL_EVERY = 200, 0.1

_ARCHIVE = re.compile(r"/modelfiles/([^/]{1,16})/([^/]{1,16})\.7z")
_NOT_PRINTABLE = re.compile(r"[^\x20-\x5b\x5d-\x7e]")

_BUSY_TEXT = "服务器忙，请稍后再试\n".encode("utf-8")
_BUSY_REPLY = (b"HTTP/1.1 503 Service Unavailable\r\n"
               b"Content-Type: text/plain; charset=utf-8\r\n"
               b"Content-Length: " + str(len(_BUSY_TEXT)).encode("ascii") + b"\r\n"
               b"Retry-After: 1\r\nConnection: close\r\n\r\n" + _BUSY_TEXT)


def printable(text) -> str:
    """A client's text for the log: control characters, backslashes and everything
    outside ASCII as escapes, so a request cannot forge or garble log lines."""
    if text is None:
        return "-"
    return _NOT_PRINTABLE.sub(lambda m: ascii(m.group())[1:-1] if m.group() != "\\" else "\\\\",
                              str(text))


class Request:
    """What a page handler sees of one request."""

    def __init__(self, handler, query, body, form):
        self._handler = handler
        self.query = query
        self.body = body
        self.form = form
        self._user = False

    def header(self, name):
        return self._handler.headers.get(name, "")

    def session_token(self):
        """The web session's cookie token as sent, or ""."""
        cookie = http.cookies.SimpleCookie()
        try:
            cookie.load(self._handler.headers.get("Cookie", ""))
        except http.cookies.CookieError:
            return ""
        return cookie[SESSION_COOKIE].value if SESSION_COOKIE in cookie else ""

    def user(self):
        """(id, name) of the web session's user, or None."""
        if self._user is False:
            self._user = None
            token = self.session_token()
            if token:
                self._user = self._handler.server.app.store.session_user(token)
        return self._user


CHAT_VERIFY = "/chat/verify"
CHAT_KEY_HEADER = "X-Habiro-Chat-Key"


class App:
    def __init__(self, store, catalogue, chat_key=""):
        self.store = store
        self.chat_key = chat_key
        self.catalogue = catalogue
        self.rpc = RpcEndpoint(store)
        self.pages = Pages(store, catalogue)
        self.usage_gate = RateGate(USAGE_BURST, USAGE_EVERY, USAGE_TOTAL_BURST, USAGE_TOTAL_EVERY)
        self.routes = self.pages.routes()
        # Read and answered by the handler itself, piece by piece (Handler._xmlrpc).
        self.routes[("POST", "/xmlrpc")] = None
        self.routes[("POST", USAGE_POST)] = self.usage_post
        self.routes[("POST", CHAT_VERIFY)] = self.chat_verify

    def chat_verify(self, req):
        """The chat server's check of a chat login: form fields uin (the chat uin, an
        unsigned 32-bit number) and token. Only the chat server may ask: it proves it
        with the key in the data folder, which only the service's user can read.
        Answers "OK" and the identity's name (UTF-8) on the next line, or 403."""
        given = req.header(CHAT_KEY_HEADER).encode("ascii", "replace")
        if not self.chat_key or not hmac.compare_digest(given, self.chat_key.encode("ascii")):
            return Response(403, "NO\n", "text/plain; charset=utf-8")
        try:
            fields = urllib.parse.parse_qs(req.body.decode("ascii"), strict_parsing=True)
            uin = int(fields["uin"][0])
            token = fields["token"][0]
        except (UnicodeDecodeError, ValueError, KeyError, IndexError):
            return Response(400, "bad request\n", "text/plain; charset=utf-8")
        if not 0 < uin < 2 ** 32:
            return Response(403, "NO\n", "text/plain; charset=utf-8")
        user_id = uin - 2 ** 32 if uin >= 2 ** 31 else uin
        name = self.store.take_chat_token(user_id, token)
        if name is None:
            return Response(403, "NO\n", "text/plain; charset=utf-8")
        return Response(200, "OK\n" + name + "\n", "text/plain; charset=utf-8")

    def usage_post(self, req):
        try:
            settings, text, records = parse_usage_post(req.body)
        except FormError as error:
            return Response(400, f"bad usage post: {error}\n", "text/plain; charset=utf-8")
        self.store.store_usage(settings, text, records)
        return Response(200, "OK\n", "text/plain; charset=utf-8")


class _Timeout:
    """A socket's time-out, set only when it has to change by more than a second: each
    setting is a system call that gives up the interpreter lock, and under load every
    such call costs a wait for it."""

    def __init__(self, sock):
        self._sock = sock
        self._current = None

    def at_most(self, seconds):
        if self._current is None or seconds > self._current or seconds < self._current - 1.0:
            self._sock.settimeout(seconds)
            self._current = seconds

    def at_least(self, seconds, otherwise):
        if self._current is None or self._current < seconds:
            self._sock.settimeout(otherwise)
            self._current = otherwise


class _SocketReader(io.RawIOBase):
    """The socket as the raw stream under a handler's buffered reader. Each read waits
    at most READ_TIMEOUT and never past `deadline` (monotonic seconds, or None) by more
    than a second. While `held`, reads answer "nothing yet" without touching the
    socket, which lets the listener look at what is buffered already."""

    def __init__(self, sock, timeout):
        self._sock = sock
        self._timeout = timeout
        self.deadline = None
        self.held = False

    def readable(self):
        return True

    def readinto(self, buffer):
        if self.held:
            return None
        timeout = READ_TIMEOUT
        if self.deadline is not None:
            remaining = self.deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("the request took too long to arrive")
            timeout = min(timeout, remaining)
        self._timeout.at_most(timeout)
        return self._sock.recv_into(buffer)


class _SocketWriter:
    def __init__(self, sock, timeout):
        self._sock = sock
        self._timeout = timeout

    def write(self, data):
        # Each write may take the time-out left from reading, unless that is short.
        self._timeout.at_least(WRITE_MIN_TIMEOUT, WRITE_TIMEOUT)
        self._sock.sendall(data)
        return len(data)

    def flush(self):
        pass


class Handler(BaseHTTPRequestHandler):
    """One connection. Made by the listener when it accepts; serve_one reads and answers
    one request on a worker thread."""

    protocol_version = "HTTP/1.1"
    server_version = "HabiroService/1.0"
    # What a request line too broken to name its version is answered as: with a status
    # line and headers (the library's own default, HTTP/0.9, would send the bare body).
    default_request_version = "HTTP/1.0"

    def __init__(self, sock, client_address, server):
        # BaseRequestHandler would serve the whole connection right here.
        self.request = self.connection = sock
        self.client_address = client_address
        self.server = server
        # Headers and body leave in separate writes; without this the body waits for
        # the client's delayed acknowledgement on every keep-alive response.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        timeout = _Timeout(sock)
        self._reader = _SocketReader(sock, timeout)
        self.rfile = io.BufferedReader(self._reader, 64 * KIB)
        self.wfile = _SocketWriter(sock, timeout)
        self.close_connection = True

    def serve_one(self) -> bool:
        """Reads and answers one request; True when the connection stays open for the
        next one."""
        self.close_connection = True
        self.command = self.path = None
        self.requestline = ""
        self._reader.deadline = time.monotonic() + HEADER_DEADLINE
        try:
            self.handle_one_request()
        finally:
            self._reader.deadline = None
        return not self.close_connection

    def parse_request(self):
        if not super().parse_request():
            return False
        if len(self.requestline.split()) == 2:
            # The library takes "GET /path" as HTTP/0.9; nothing we serve speaks it.
            self.send_error(400, "Request line without a version")
            return False
        return True

    def has_buffered(self) -> bool:
        """Whether the next request (pipelined) is already read into the buffer."""
        self._reader.held = True
        try:
            return bool(self.rfile.peek(1))
        except (OSError, ValueError):
            return False
        finally:
            self._reader.held = False

    def close(self):
        try:
            self.connection.close()
        except OSError:
            pass

    def do_GET(self):
        self._serve("GET")

    def do_POST(self):
        self._serve("POST")

    def _serve(self, method):
        try:
            self._route(method)
        except (TimeoutError, ConnectionError) as error:
            log.warning("%s %s %s: %s", self.address_string(), method, self._logged_path(),
                        printable(error))
            self.close_connection = True
        except Exception:
            log.exception("request %s %s failed", method, self._logged_path())
            self.close_connection = True
            try:
                self._send(Response(500, "服务器内部错误\n", "text/plain; charset=utf-8"))
            except OSError:
                pass

    def _logged_path(self):
        """The request's path without its query (which may hold a password), escaped;
        the raw request line when it was too broken to have a path."""
        if self.path is None:
            return printable(self.requestline.strip() or "-")
        return printable(urllib.parse.urlsplit(self.path).path)

    def _route(self, method):
        parts = urllib.parse.urlsplit(self.path)
        path, query = parts.path, parse_query(parts.query)
        app = self.server.app
        if method == "GET":
            match = _ARCHIVE.fullmatch(path)
            if match:
                return self._send_archive(*match.groups())
        if (method, path) not in app.routes:
            other = "POST" if method == "GET" else "GET"
            if (other, path) in app.routes:
                return self._send(Response(405, "方法不允许\n", "text/plain; charset=utf-8",
                                           [("Allow", other)]))
            return self._send(Response(404, "没有这个页面\n", "text/plain; charset=utf-8"))
        handler = app.routes[(method, path)]
        if method == "GET":
            return self._send(handler(Request(self, query, b"", {})))
        length = self._content_length(BODY_LIMITS.get(path, SMALL_BODY))
        if length is None:
            return
        self._reader.deadline = time.monotonic() + BODY_DEADLINE
        if path == "/xmlrpc":
            return self._xmlrpc(length)
        if path == USAGE_POST and not app.usage_gate.allow(self.client_address[0]):
            self.close_connection = True
            return self._send(Response(429, "提交过于频繁\n", "text/plain; charset=utf-8",
                                       [("Retry-After", "10")]))
        with self.server.budget.hold(length if length > LARGE_BODY else 0, BUDGET_WAIT) as held:
            if not held:
                return self._send_busy()
            body = self._read_exactly(length)
            if body is None:
                return
            form = {}
            if path in FORM_ROUTES:
                try:
                    form = parse_form(body)
                except FormError as error:
                    return self._send(Response(400, f"{error}\n", "text/plain; charset=utf-8"))
            return self._send(handler(Request(self, query, body, form)))

    def _content_length(self, limit):
        """The announced body length, or None after an error reply."""
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            self.close_connection = True
            self._send(Response(411, "需要 Content-Length\n", "text/plain; charset=utf-8"))
            return None
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0:
            self.close_connection = True
            self._send(Response(400, "Content-Length 无效\n", "text/plain; charset=utf-8"))
            return None
        if length > limit:
            self._send_too_large(limit)
            return None
        return length

    def _send_too_large(self, limit):
        # The body is not read: the connection closes after the refusal.
        self.close_connection = True
        self._send(Response(413, f"请求过大（上限 {limit} 字节）\n", "text/plain; charset=utf-8"))

    def _send_busy(self):
        self.close_connection = True
        self._send(Response(503, _BUSY_TEXT, "text/plain; charset=utf-8", [("Retry-After", "1")]))

    def _read_exactly(self, length):
        """`length` bytes of the body, or None when the client stopped sending."""
        body = self.rfile.read(length)
        if len(body) != length:
            self.close_connection = True
            return None
        return body

    def _xmlrpc(self, length):
        rpc = self.server.app.rpc
        call = CallReader()
        head = self._read_exactly(min(length, LARGE_BODY))
        if head is None:
            return
        call.feed(head)
        left = length - len(head)
        if left:
            try:
                refusal = rpc.screen(call)
            except TooLarge:
                return self._send_too_large(LARGE_BODY)
            if refusal is not None:
                # Read away unparsed, so that the client gets its answer instead of a
                # reset connection.
                self._discard(left)
                return self._send_xml(refusal)
            with self.server.budget.hold(length, BUDGET_WAIT) as held:
                if not held:
                    return self._send_busy()
                while left and call.fault is None:
                    piece = self._read_exactly(min(left, 256 * KIB))
                    if piece is None:
                        return
                    call.feed(piece)
                    left -= len(piece)
                if left:
                    # A broken body is answered at once; the rest is not read.
                    self.close_connection = True
                return self._send_xml(rpc.reply(call))
        return self._send_xml(rpc.reply(call))

    def _discard(self, left):
        """Reads `left` bytes of the body and drops them, for at most DISCARD_DEADLINE;
        the connection closes after the answer when they did not all come."""
        self._reader.deadline = time.monotonic() + DISCARD_DEADLINE
        try:
            while left:
                piece = self.rfile.read(min(left, 64 * KIB))
                if not piece:
                    break
                left -= len(piece)
        except TimeoutError:
            pass
        if left:
            self.close_connection = True

    def _send_xml(self, document):
        self._send(Response(200, document, "text/xml; charset=GBK"))

    def _send_archive(self, group_text, id_text):
        file = self.server.app.catalogue.model_file(group_text, id_text, "7z")
        if file is None:
            return self._send(Response(404, "没有这个模型文件\n", "text/plain; charset=utf-8"))
        with file:
            size = os.fstat(file.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", "application/x-7z-compressed")
            self.send_header("Content-Length", str(size))
            self._send_connection_header()
            self.end_headers()
            shutil.copyfileobj(file, self.wfile, 256 * KIB)

    def _send_connection_header(self):
        if self.server.stopping:
            self.close_connection = True
        if self.close_connection:
            self.send_header("Connection", "close")

    def _send(self, response):
        self.send_response(response.status)
        self.send_header("Content-Type", response.content_type)
        self.send_header("Content-Length", str(len(response.body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in response.headers:
            self.send_header(name, value)
        self._send_connection_header()
        self.end_headers()
        self.wfile.write(response.body)

    def address_string(self):
        return self.client_address[0]

    def log_request(self, code="-", size="-"):
        # The path without its query; form bodies (which hold passwords) are never logged.
        log.info("%s %s %s %s", self.address_string(), printable(self.command),
                 self._logged_path(), code)

    def log_error(self, format, *args):
        log.warning("%s %s", self.address_string(), printable(format % args))


class Server:
    """The listener and its worker pool on one listening socket (bound when made)."""

    def __init__(self, address, app, workers=WORKERS, queue_size=QUEUE_SIZE):
        self.app = app
        self.socket = socket.create_server(address, backlog=BACKLOG)
        self.socket.setblocking(False)
        self.server_address = self.socket.getsockname()[:2]
        self.budget = Budget(BODY_BUDGET)
        # Set once the stop began: every answer after it closes its connection.
        self.stopping = False
        self._stop_asked = False
        self._wake_in, self._wake_out = socket.socketpair()
        self._wake_in.setblocking(False)
        self._wake_out.setblocking(False)
        self._selector = selectors.DefaultSelector()
        self._jobs = queue.Queue(queue_size)
        self._workers = [threading.Thread(target=self._work, name=f"worker-{n}", daemon=True)
                         for n in range(workers)]
        # Connections the workers are done with, for the listener to watch again.
        self._returned = collections.deque()
        # Watched connections in the order they became idle: handler -> expiry time.
        self._idle = {}
        # Requests queued or in work; the stop waits for it to reach 0.
        self._pending = 0
        self._pending_changed = threading.Condition()
        self._accept_paused_until = None
        self._out_of_files_told = False

    # -- the listener -------------------------------------------------------------------

    def serve_forever(self, on_ready=None):
        """Serves until request_stop, then finishes the requests in progress (up to
        STOP_DEADLINE). `on_ready` is called once the listener watches its socket."""
        for worker in self._workers:
            worker.start()
        self._selector.register(self.socket, selectors.EVENT_READ, self.socket)
        self._selector.register(self._wake_in, selectors.EVENT_READ, self._wake_in)
        if on_ready is not None:
            on_ready()
        while not self._stop_asked:
            for key, _ in self._selector.select(self._select_timeout()):
                if key.data is self.socket:
                    self._accept()
                elif key.data is self._wake_in:
                    self._drain_wake()
                else:
                    self._selector.unregister(key.fileobj)
                    self._idle.pop(key.data, None)
                    self._dispatch(key.data)
            self._take_returned()
            self._tidy(time.monotonic())
        self._finish()

    def request_stop(self):
        """Ends serve_forever; safe from a signal handler on the listener's thread."""
        self._stop_asked = True
        self._wake()

    def _select_timeout(self):
        timeout = 1.0
        now = time.monotonic()
        if self._idle:
            timeout = min(timeout, max(0.0, next(iter(self._idle.values())) - now))
        if self._accept_paused_until is not None:
            timeout = min(timeout, max(0.0, self._accept_paused_until - now))
        return timeout

    def _accept(self):
        for _ in range(64):
            try:
                sock, address = self.socket.accept()
            except BlockingIOError:
                return
            except OSError as error:
                if error.errno in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                    self._pause_accepting(error)
                    return
                if error.errno in (errno.ECONNABORTED, errno.EPROTO, errno.EPERM):
                    continue
                raise
            self._out_of_files_told = False
            handler = Handler(sock, address, self)
            # The program sends its request right after connecting: when it is there
            # already, the connection goes to a worker without being watched first.
            try:
                arrived = sock.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT)
            except BlockingIOError:
                arrived = None
            except OSError:
                arrived = b""
            if arrived:
                self._dispatch(handler)
            elif arrived is None:
                if len(self._idle) >= MAX_IDLE:
                    self._close_longest_idle()
                self._watch(handler)
            else:
                handler.close()

    def _pause_accepting(self, error):
        # The listening socket stays readable while connections wait in the backlog:
        # trying again at once would only spin. A longest-idle connection makes room.
        if not self._out_of_files_told:
            log.warning("cannot accept connections (%s); trying again every %.2f s",
                        error.strerror, ACCEPT_PAUSE)
            self._out_of_files_told = True
        self._close_longest_idle()
        self._selector.unregister(self.socket)
        self._accept_paused_until = time.monotonic() + ACCEPT_PAUSE

    def _tidy(self, now):
        if self._accept_paused_until is not None and now >= self._accept_paused_until:
            self._accept_paused_until = None
            self._selector.register(self.socket, selectors.EVENT_READ, self.socket)
        while self._idle:
            handler, expiry = next(iter(self._idle.items()))
            if expiry > now:
                break
            self._unwatch(handler)
            handler.close()

    def _watch(self, handler):
        self._selector.register(handler.connection, selectors.EVENT_READ, handler)
        self._idle[handler] = time.monotonic() + IDLE_TIMEOUT

    def _unwatch(self, handler):
        del self._idle[handler]
        self._selector.unregister(handler.connection)

    def _close_longest_idle(self):
        if self._idle:
            handler = next(iter(self._idle))
            self._unwatch(handler)
            handler.close()

    def _dispatch(self, handler):
        with self._pending_changed:
            self._pending += 1
        try:
            self._jobs.put_nowait(handler)
        except queue.Full:
            self._done()
            self._refuse_busy(handler)

    def _refuse_busy(self, handler):
        """503 from the listener, without a worker: whatever of the request has arrived
        is read away first, so that the close does not reset the answer."""
        sock = handler.connection
        try:
            sock.setblocking(False)
            try:
                if not sock.recv(64 * KIB):
                    handler.close()  # the client closed it: nothing to answer
                    return
            except BlockingIOError:
                pass
            sock.send(_BUSY_REPLY)
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        log.warning("%s refused: all %d workers busy and the queue full",
                    handler.address_string(), len(self._workers))
        handler.close()

    def _take_returned(self):
        while self._returned:
            handler = self._returned.popleft()
            if self.stopping:
                handler.close()
            elif handler.has_buffered():
                self._dispatch(handler)
            else:
                self._watch(handler)

    def _wake(self):
        try:
            self._wake_out.send(b"\0")
        except (BlockingIOError, OSError):
            pass  # already woken, or closed

    def _drain_wake(self):
        try:
            while self._wake_in.recv(4096):
                pass
        except BlockingIOError:
            pass

    # -- the workers --------------------------------------------------------------------

    def _work(self):
        while True:
            handler = self._jobs.get()
            if handler is None:
                return
            keep = False
            try:
                keep = handler.serve_one()
            except OSError:
                pass  # the client went away
            except Exception:
                log.exception("connection from %s failed", handler.address_string())
            finally:
                self._done()
            if keep and not self.stopping:
                self._returned.append(handler)
                self._wake()
            else:
                handler.close()

    def _done(self):
        with self._pending_changed:
            self._pending -= 1
            self._pending_changed.notify_all()

    # -- stopping -----------------------------------------------------------------------

    def _finish(self):
        self.stopping = True
        if self._accept_paused_until is None:
            self._selector.unregister(self.socket)
        # Connections still in the backlog are refused from here on.
        self.socket.close()
        for handler in list(self._idle):
            self._unwatch(handler)
            handler.close()
        while self._returned:
            self._returned.popleft().close()
        deadline = time.monotonic() + STOP_DEADLINE
        with self._pending_changed:
            log.info("stopping: %d requests in progress", self._pending)
            while self._pending:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    log.warning("stopping: %d requests not finished within %.0f s",
                                self._pending, STOP_DEADLINE)
                    break
                self._pending_changed.wait(remaining)
        for _ in self._workers:
            try:
                self._jobs.put_nowait(None)
            except queue.Full:
                break

    def server_close(self):
        for handler in list(self._idle):
            handler.close()
        self._idle.clear()
        for sock in (self.socket, self._wake_in, self._wake_out):
            sock.close()
        self._selector.close()
