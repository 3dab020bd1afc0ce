"""The HTTP side: one threaded server for the pages, "/xmlrpc", the model archives and
the usage post.

Each connection gets its own thread (daemon threads: a stop does not wait for idle
keep-alive connections; everything a reply acknowledged is already committed).
Bodies must come with a Content-Length no larger than their route allows; larger or
unannounced bodies are refused before they are read.
"""
import http.cookies
import logging
import os
import re
import shutil
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from .forms import FormError, parse_form, parse_query, parse_usage_post
from .pages import SESSION_COOKIE, Pages, Response
from .rpc import RpcEndpoint

log = logging.getLogger("habiro.http")

KIB = 1024
MIB = 1024 * KIB
# Largest body per route; every other POST route takes small forms only.
BODY_LIMITS = {
    "/xmlrpc": 16 * MIB,                  # a design, its quantity list and a screenshot
    "/pub/design/save.action": 16 * MIB,  # the same, escaped as a form
    "/pub/design/303/cost.action": 2 * MIB,
    "/soft/user_log.php": 4 * MIB,
}
SMALL_BODY = 64 * KIB
# Routes whose bodies are our own pages' urlencoded forms; the others read raw bodies.
FORM_ROUTES = {"/pub/user/login.action", "/pub/user/register.action", "/pub/design/save.action"}

_ARCHIVE = re.compile(r"/modelfiles/([^/]{1,16})/([^/]{1,16})\.7z")


class Request:
    """What a page handler sees of one request."""

    def __init__(self, handler, query, body, form):
        self._handler = handler
        self.query = query
        self.body = body
        self.form = form
        self._user = False

    def user(self):
        """(id, name) of the web session's user, or None."""
        if self._user is False:
            self._user = None
            cookie = http.cookies.SimpleCookie()
            try:
                cookie.load(self._handler.headers.get("Cookie", ""))
            except http.cookies.CookieError:
                return None
            if SESSION_COOKIE in cookie:
                self._user = self._handler.server.app.store.session_user(cookie[SESSION_COOKIE].value)
        return self._user


class App:
    def __init__(self, store, catalogue):
        self.store = store
        self.catalogue = catalogue
        self.rpc = RpcEndpoint(store)
        self.pages = Pages(store, catalogue)
        self.routes = self.pages.routes()
        self.routes[("POST", "/xmlrpc")] = self.xmlrpc
        self.routes[("POST", "/soft/user_log.php")] = self.usage_post

    def xmlrpc(self, req):
        return Response(200, self.rpc.handle(req.body), "text/xml; charset=GBK")

    def usage_post(self, req):
        try:
            settings, text, records = parse_usage_post(req.body)
        except FormError as error:
            return Response(400, f"bad usage post: {error}\n", "text/plain; charset=utf-8")
        self.store.store_usage(settings, text, records)
        return Response(200, "OK\n", "text/plain; charset=utf-8")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes; without this the body waits for the
    # client's delayed acknowledgement on every keep-alive response.
    disable_nagle_algorithm = True
    server_version = "HabiroService/1.0"
    # A client that stops sending in the middle of a request loses its connection.
    timeout = 60

    def do_GET(self):
        self._serve("GET")

    def do_POST(self):
        self._serve("POST")

    def _serve(self, method):
        try:
            self._route(method)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        except Exception:
            log.exception("request %s %s failed", method, self._path_only())
            self.close_connection = True
            try:
                self._send(Response(500, "服务器内部错误\n", "text/plain; charset=utf-8"))
            except OSError:
                pass

    def _path_only(self):
        return urllib.parse.urlsplit(self.path).path

    def _route(self, method):
        parts = urllib.parse.urlsplit(self.path)
        path, query = parts.path, parse_query(parts.query)
        app = self.server.app
        if method == "GET":
            match = _ARCHIVE.fullmatch(path)
            if match:
                return self._send_archive(*match.groups())
        handler = app.routes.get((method, path))
        if handler is None:
            other = "POST" if method == "GET" else "GET"
            if (other, path) in app.routes:
                return self._send(Response(405, "方法不允许\n", "text/plain; charset=utf-8",
                                           [("Allow", other)]))
            return self._send(Response(404, "没有这个页面\n", "text/plain; charset=utf-8"))
        body, form = b"", {}
        if method == "POST":
            body = self._read_body(BODY_LIMITS.get(path, SMALL_BODY))
            if body is None:
                return
            if path in FORM_ROUTES:
                try:
                    form = parse_form(body)
                except FormError as error:
                    return self._send(Response(400, f"{error}\n", "text/plain; charset=utf-8"))
        return self._send(handler(Request(self, query, body, form)))

    def _read_body(self, limit):
        """The request body, or None after an error reply."""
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
            # The body is not read: the connection closes after the refusal.
            self.close_connection = True
            self._send(Response(413, f"请求过大（上限 {limit} 字节）\n", "text/plain; charset=utf-8"))
            return None
        body = self.rfile.read(length)
        if len(body) != length:
            self.close_connection = True
            return None
        return body

    def _send_archive(self, group_text, id_text):
        path = self.server.app.catalogue.model_file(group_text, id_text, "7z")
        if path is None:
            return self._send(Response(404, "没有这个模型文件\n", "text/plain; charset=utf-8"))
        with open(path, "rb") as file:
            size = os.fstat(file.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", "application/x-7z-compressed")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            shutil.copyfileobj(file, self.wfile, 256 * KIB)

    def _send(self, response):
        self.send_response(response.status)
        self.send_header("Content-Type", response.content_type)
        self.send_header("Content-Length", str(len(response.body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in response.headers:
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(response.body)

    def log_request(self, code="-", size="-"):
        # The path without its query; form bodies (which hold passwords) are never logged.
        log.info("%s %s %s %s", self.address_string(), self.command, self._path_only(), code)

    def log_error(self, format, *args):
        log.warning("%s %s", self.address_string(), format % args)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, address, app):
        super().__init__(address, Handler)
        self.app = app
