#!/usr/bin/env python3
"""A loopback HTTP server for the updater's tests.

Serves the files of one folder: the request target's last path element, query part
included, names the file (so "/p/a.deb?t=1" serves the file "a.deb?t=1"); anything
else answers 404. The file named by --slow is sent in pieces of 64 bytes every 20 ms,
so a test can cancel while it is on its way. Prints "PORT <n>" once it listens and
serves until SIGTERM.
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
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def do_GET(self):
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
