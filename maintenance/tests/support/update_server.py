#!/usr/bin/env python3
"""A loopback HTTP server for the updater's tests.

Serves the files of one folder: the request target's last path element, query part
included, names the file (so "/p/a.deb?t=1" serves the file "a.deb?t=1"); anything
else answers 404. The file named by --slow is sent in pieces of 64 bytes every 20 ms,
so a test can cancel while it is on its way; the file named by --stall is sent up to
its first quarter, then nothing more while the client stays.

Hostile answers under fixed paths, whatever the folder holds:
  /hostile/endless   200 without length, a body that never ends, as fast as it goes
  /hostile/stall     200 with a length, then nothing
  /hostile/trickle   200 without length, one byte every 100 ms for ever
  /hostile/loop      302 to itself, for ever
  /hostile/redirect/N[S]  302 to /hostile/redirect/N-1[S]; /hostile/redirect/0[S]
                     redirects to the folder's update.xml[S] (S: ".sig" or nothing)
Prints "PORT <n>" once it listens and serves until SIGTERM.
"""
import argparse
import http.server
import os
import signal
import sys
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--slow", default="")
    parser.add_argument("--stall", default="")
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def hostile(self):
            path = urllib.parse.urlsplit(self.path).path
            try:
                if path == "/hostile/endless":
                    self.send_response(200)
                    self.end_headers()
                    chunk = b"<Updater>" * 8192
                    while True:
                        self.wfile.write(chunk)
                elif path == "/hostile/stall":
                    self.send_response(200)
                    self.send_header("Content-Length", "1000")
                    self.end_headers()
                    self.wfile.flush()
                    self.wait_for_close()
                elif path == "/hostile/trickle":
                    self.send_response(200)
                    self.end_headers()
                    while True:
                        self.wfile.write(b" ")
                        self.wfile.flush()
                        time.sleep(0.1)
                elif path == "/hostile/loop":
                    self.send_response(302)
                    self.send_header("Location", self.path)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                elif path.startswith("/hostile/redirect/"):
                    last = path.rsplit("/", 1)[-1]
                    digits = len(last) - len(last.lstrip("0123456789"))
                    left, suffix = int(last[:digits]), last[digits:]
                    target = ("/hostile/redirect/%d%s" % (left - 1, suffix) if left > 0
                              else "/update/update.xml" + suffix)
                    self.send_response(302)
                    self.send_header("Location", target)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                else:
                    return False
            except (BrokenPipeError, ConnectionResetError):
                pass
            return True

        def wait_for_close(self):
            # Nothing is sent; the client's close ends the wait (or SIGTERM).
            self.connection.settimeout(None)
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass

        def do_GET(self):
            if self.path.startswith("/hostile/") and self.hostile():
                return
            name = urllib.parse.unquote(self.path.rsplit("/", 1)[-1])
            path = os.path.join(args.folder, name)
            if not name or name.startswith(".") or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                if name == args.slow:
                    for start in range(0, len(body), 64):
                        self.wfile.write(body[start:start + 64])
                        self.wfile.flush()
                        time.sleep(0.02)
                elif name == args.stall:
                    self.wfile.write(body[:len(body) // 4])
                    self.wfile.flush()
                    self.wait_for_close()
                else:
                    self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *unused: sys.exit(0))
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
