#!/usr/bin/python3
"""A stand-in for the licence desk's activation call, for activate's tests:
answers POST /api/v1/activations with a reply the test prepared, chosen by
the activation code the request carries.

    canned_desk.py FOLDER

Serves HTTP on 127.0.0.1 at a port the system chooses, written to
FOLDER/port once it listens. For code C it answers FOLDER/C.status (the
HTTP status, "200" by default) with the bytes of FOLDER/C.body, and a
Content-Type of application/json; a code without a body is answered 404
{"error":"no-record",...}. Each request's body is saved as
FOLDER/request.json, and a line "METHOD PATH CONTENT-TYPE" appended to
FOLDER/requests.log. Stops on SIGTERM.
"""
import http.server
import json
import os
import signal
import sys

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        if status in (301, 302, 307, 308):
            self.send_header("Location", "/elsewhere")
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(os.path.join(folder, "request.json"), "wb") as saved:
            saved.write(body)
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Content-Type", "")))
        if self.path != "/api/v1/activations":
            return self.answer(404, b'{"error":"not-found","message":"there is no such endpoint"}')
        try:
            code = json.loads(body)["code"]
        except (ValueError, KeyError, TypeError):
            return self.answer(400, b'{"error":"input","message":"not the two texts"}')
        base = os.path.join(folder, os.path.basename(code))
        if not os.path.exists(base + ".body"):
            return self.answer(404, b'{"error":"no-record","message":"no order has this code"}')
        status = 200
        if os.path.exists(base + ".status"):
            with open(base + ".status") as f:
                status = int(f.read())
        with open(base + ".body", "rb") as f:
            reply = f.read()
        content_type = "text/html" if reply.startswith(b"<") else "application/json"
        self.answer(status, reply, content_type)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
with open(os.path.join(folder, "port.new"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.new"), os.path.join(folder, "port"))
server.serve_forever()
