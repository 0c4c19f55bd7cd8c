#!/usr/bin/python3
"""Serves a folder on 127.0.0.1 until Ctrl+C. Usage: serve-site.py FOLDER PORT"""

import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    try:
        httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), functools.partial(Handler, directory=folder))
    except OSError as e:
        print(f"web: cannot serve on 127.0.0.1 port {port}: {e.strerror}"
              f"{' (the port is busy; choose another with --port N)' if e.errno == 98 else ''}",
              file=sys.stderr)
        return 1
    print(f"ZORBLING is served at http://127.0.0.1:{httpd.server_address[1]}/  (Ctrl+C stops)",
          flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    httpd.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
