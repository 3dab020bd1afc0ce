#!/usr/bin/env python3
"""Loopback counterparts of the HTTP downloader's tests: an origin server, an HTTP
proxy and a SOCKS4/4a/5 proxy, each on a free port ("PORT <n>" on stdout), each
writing one JSON line per request to --log. SIGTERM stops them.

  origin --folder DIR      files of DIR under these paths:
      /files/NAME          200 with Content-Length and Last-Modified; "Range: bytes=N-"
                           gives 206 (or 416 with "Content-Range: bytes */SIZE" past the end)
      /norange/NAME        the same, Range ignored
      /auth/NAME           needs Basic "user:secret", else 401
      /flaky/K/NAME        503 to the first K requests of that path, then as /files/
      /slow/NAME           the body one byte every 20 ms
      /short/NAME          Content-Length 100 more than is sent, then the close
      /redirect/CODE?to=X  that code with "Location: X" (without X: this same address)
      /nolength            a body without Content-Length
      /quiet               never answers
      /status/CODE         that code, empty body
      /longheader/N/NAME   as /files/, with one header line of N bytes (without CR LF)
      /badrange/NAME       "Range: bytes=N-" gets a 206 that starts at byte 0
  deaf                     takes connections and never reads from them (a tiny receive
                           buffer, so the client's sending stalls); one record each
  httpproxy [--user U --password P]    absolute-form requests, Proxy-Authorization checked
  socks [--user U --password P] [--choose M]    SOCKS4, 4a and 5 (the version byte
                           decides); --choose makes SOCKS5 answer method M whatever is offered
Host names of the form NAME.invalid are taken as 127.0.0.1 by the proxies (the client
cannot resolve them, so it must hand the name over).
"""
import argparse
import base64
import json
import os
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

LAST_MODIFIED = "Sun, 06 Jun 2010 08:49:37 GMT"
log_lock = threading.Lock()
counters = {}


def log(args, record):
    with log_lock:
        with open(args.log, "a") as f:
            f.write(json.dumps(record) + "\n")


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def parse_head(head):
    lines = head.split("\r\n")
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    return lines[0], headers


def resolve(host):
    return "127.0.0.1" if host.endswith(".invalid") else host


def relay(a, b):
    def pump(src, dst):
        try:
            while True:
                chunk = src.recv(65536)
                if not chunk:
                    break
                dst.sendall(chunk)
        except OSError:
            pass
        for s in (dst,):
            try:
                s.shutdown(socket.SHUT_WR)
            except OSError:
                pass
    t = threading.Thread(target=pump, args=(b, a), daemon=True)
    t.start()
    pump(a, b)
    t.join(30)


class Origin(socketserver.BaseRequestHandler):
    def answer(self, code, headers=(), body=b"", send_body=True):
        text = "HTTP/1.1 %d X\r\n" % code
        for name, value in headers:
            text += "%s: %s\r\n" % (name, value)
        text += "Connection: close\r\n\r\n"
        self.request.sendall(text.encode("latin-1") + (body if send_body else b""))

    def serve_file(self, name, headers, head_only, use_range=True, slow=False, short=False,
                   padding=0, bad_range=False):
        path = os.path.join(self.server.args.folder, name)
        if "/" in name or not os.path.isfile(path):
            self.answer(404, [("Content-Length", "0")])
            return
        with open(path, "rb") as f:
            body = f.read()
        code = 200
        extra = [("Last-Modified", LAST_MODIFIED)]
        rng = headers.get("range", "")
        if use_range and rng.startswith("bytes=") and rng.endswith("-"):
            start = int(rng[6:-1])
            if start >= len(body):
                self.answer(416, [("Content-Range", "bytes */%d" % len(body)), ("Content-Length", "0")])
                return
            if bad_range:
                start = 0
            extra.append(("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body))))
            body = body[start:]
            code = 206
        if padding:
            extra.append(("X-Padding", "p" * (padding - len("X-Padding: "))))
        length = len(body) + (100 if short else 0)
        if slow:
            self.answer(code, [("Content-Length", str(length))] + extra, b"")
            for i in range(len(body)):
                self.request.sendall(body[i:i + 1])
                time.sleep(0.02)
            return
        self.answer(code, [("Content-Length", str(length))] + extra, body, not head_only)

    def handle(self):
        head, _ = read_head(self.request)
        if head is None:
            return
        line, headers = parse_head(head)
        method, target = line.split(" ")[0], line.split(" ")[1]
        if target.startswith("http://"):
            target = "/" + target.split("/", 3)[3] if target.count("/") >= 3 else "/"
        log(self.server.args, {"kind": "origin", "line": line, "method": method,
                               "target": target, "headers": headers})
        parsed = urllib.parse.urlsplit(target)
        parts = parsed.path.split("/")[1:]
        head_only = method == "HEAD"
        try:
            if parts[0] == "files":
                self.serve_file(parts[1], headers, head_only)
            elif parts[0] == "norange":
                self.serve_file(parts[1], headers, head_only, use_range=False)
            elif parts[0] == "auth":
                want = "Basic " + base64.b64encode(b"user:secret").decode()
                if headers.get("authorization") != want:
                    self.answer(401, [("Content-Length", "0")])
                else:
                    self.serve_file(parts[1], headers, head_only)
            elif parts[0] == "flaky":
                with log_lock:
                    counters[parsed.path] = counters.get(parsed.path, 0) + 1
                    seen = counters[parsed.path]
                if seen <= int(parts[1]):
                    self.answer(503, [("Content-Length", "0")])
                else:
                    self.serve_file(parts[2], headers, head_only)
            elif parts[0] == "slow":
                self.serve_file(parts[1], headers, head_only, slow=True)
            elif parts[0] == "short":
                self.serve_file(parts[1], headers, head_only, short=True)
            elif parts[0] == "redirect":
                # Without a target it sends the client back to itself.
                to = urllib.parse.parse_qs(parsed.query).get("to", [target])[0]
                self.answer(int(parts[1]), [("Location", to), ("Content-Length", "0")])
            elif parts[0] == "nolength":
                self.answer(200, [], b"a body without a length")
            elif parts[0] == "quiet":
                time.sleep(30)
            elif parts[0] == "longheader":
                self.serve_file(parts[2], headers, head_only, padding=int(parts[1]))
            elif parts[0] == "badrange":
                self.serve_file(parts[1], headers, head_only, bad_range=True)
            elif parts[0] == "status":
                self.answer(int(parts[1]), [("Content-Length", "0")])
            else:
                self.answer(404, [("Content-Length", "0")])
        except (BrokenPipeError, ConnectionResetError):
            pass


class HttpProxy(socketserver.BaseRequestHandler):
    def handle(self):
        args = self.server.args
        head, rest = read_head(self.request)
        if head is None:
            return
        line, headers = parse_head(head)
        target = line.split(" ")[1]
        log(args, {"kind": "httpproxy", "line": line, "headers": headers})
        if args.user:
            want = "Basic " + base64.b64encode(("%s:%s" % (args.user, args.password)).encode()).decode()
            if headers.get("proxy-authorization") != want:
                self.request.sendall(b"HTTP/1.1 407 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
        url = urllib.parse.urlsplit(target)
        upstream = socket.create_connection((resolve(url.hostname), url.port or 80), timeout=30)
        kept = [l for l in head.split("\r\n") if not l.lower().startswith("proxy-authorization:")]
        upstream.sendall(("\r\n".join(kept) + "\r\n\r\n").encode("latin-1") + rest)
        relay(self.request, upstream)
        upstream.close()


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def recv_until_nul(sock):
    data = b""
    while True:
        c = recv_exact(sock, 1)
        if c == b"\0":
            return data
        data += c


class Socks(socketserver.BaseRequestHandler):
    def handle(self):
        args = self.server.args
        s = self.request
        try:
            version = recv_exact(s, 1)[0]
            if version == 4:
                command, port = struct.unpack(">BH", recv_exact(s, 3))
                address = socket.inet_ntoa(recv_exact(s, 4))
                userid = recv_until_nul(s).decode("latin-1")
                host = address
                kind = "socks4"
                if address.startswith("0.0.0.") and address != "0.0.0.0":
                    host = recv_until_nul(s).decode("latin-1")
                    kind = "socks4a"
                log(args, {"kind": kind, "host": host, "port": port, "userid": userid})
                upstream = socket.create_connection((resolve(host), port), timeout=30)
                s.sendall(b"\x00\x5a" + b"\x00" * 6)
            else:
                count = recv_exact(s, 1)[0]
                methods = list(recv_exact(s, count))
                if args.choose is not None:
                    method = args.choose
                elif args.user:
                    method = 2 if 2 in methods else 0xFF
                else:
                    method = 0
                s.sendall(bytes([5, method]))
                user = None
                if method == 2:
                    recv_exact(s, 1)
                    user = recv_exact(s, recv_exact(s, 1)[0]).decode("latin-1")
                    password = recv_exact(s, recv_exact(s, 1)[0]).decode("latin-1")
                    ok = user == args.user and password == args.password
                    s.sendall(b"\x01" + (b"\x00" if ok else b"\x01"))
                    if not ok:
                        log(args, {"kind": "socks5", "methods": methods, "user": user, "refused": True})
                        return
                elif method == 0xFF:
                    log(args, {"kind": "socks5", "methods": methods, "refused": True})
                    return
                _, command, _, atyp = recv_exact(s, 4)
                if atyp == 1:
                    host = socket.inet_ntoa(recv_exact(s, 4))
                else:
                    host = recv_exact(s, recv_exact(s, 1)[0]).decode("latin-1")
                port = struct.unpack(">H", recv_exact(s, 2))[0]
                log(args, {"kind": "socks5", "methods": methods, "user": user, "atyp": atyp,
                           "host": host, "port": port})
                upstream = socket.create_connection((resolve(host), port), timeout=30)
                s.sendall(b"\x05\x00\x00\x01\x7f\x00\x00\x01" + struct.pack(">H", 1080))
        except (ConnectionError, OSError):
            return
        relay(s, upstream)
        upstream.close()


class Deaf(socketserver.BaseRequestHandler):
    def handle(self):
        log(self.server.args, {"kind": "deaf"})
        # Held open, unread, until the client goes (or the server is stopped).
        time.sleep(120)


class DeafServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        super().server_bind()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["origin", "httpproxy", "socks", "deaf"])
    parser.add_argument("--folder", default=".")
    parser.add_argument("--log", required=True)
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--choose", type=int, default=None)
    args = parser.parse_args()
    handler = {"origin": Origin, "httpproxy": HttpProxy, "socks": Socks, "deaf": Deaf}[args.kind]
    server = (DeafServer if args.kind == "deaf" else Server)(("127.0.0.1", 0), handler)
    server.args = args
    signal.signal(signal.SIGTERM, lambda *unused: sys.exit(0))
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
