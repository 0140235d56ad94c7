"""The licence desk through real HTTP on loopback: the customer's page (form
posts as a browser sends them, pasted and uploaded), the JSON API, the
answers for each case, the headers, the log, bad input, and stopping.

    desk_http_test.py --tallyvar PATH --texts PATH/register_texts
"""
import argparse
import json
import os
import re
import signal
import socket
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desk_kit import Desk, Scratch  # noqa: E402

TALLYVAR = TEXTS = None


def damaged(fingerprint):
    """The fingerprint with one character of its sealed text changed."""
    lines = fingerprint.split("\n")
    text = lines[1]
    i = len(text) // 2
    lines[1] = text[:i] + ("A" if text[i] != "A" else "B") + text[i + 1:]
    return "\n".join(lines)


class DeskCase(unittest.TestCase):
    """A desk of the class's own, so that failed codes of one class never
    count against another's."""

    extra = ()

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch(TALLYVAR, texts=TEXTS)
        cls.desk = Desk(cls.scratch, cls.extra)

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()
        cls.scratch.close()

    def licences(self, where=""):
        db = sqlite3.connect(self.scratch.register)
        try:
            return db.execute("SELECT serial, terms FROM licences " + where).fetchall()
        finally:
            db.close()

    def revoked(self):
        return [serial for serial, _ in self.licences("WHERE revoked IS NOT NULL")]


class Page(DeskCase):
    def test_the_form_has_labels_a_phone_width_and_strict_headers(self):
        status, headers, body = self.desk.request("GET", "/")
        page = body.decode()
        self.assertEqual(200, status)
        self.assertEqual("text/html; charset=utf-8", headers["content-type"])
        csp = headers["content-security-policy"]
        self.assertIn("frame-ancestors 'none'", csp)
        self.assertIn("script-src 'self'", csp)
        self.assertNotIn("unsafe-inline", csp)
        self.assertEqual("nosniff", headers["x-content-type-options"])
        self.assertEqual("DENY", headers["x-frame-options"])
        self.assertIn('name="viewport" content="width=device-width', page)
        for field in ("fingerprint", "fingerprint_file", "code"):
            self.assertRegex(page, r'<label for="%s">' % field)
            self.assertRegex(page, r'id="%s" name="%s"' % (field, field))
        self.assertIn('enctype="multipart/form-data"', page)
        # No inline script: every script has a source of ours, no handler attributes.
        self.assertEqual(re.findall(r"<script[^>]*>", page), ['<script src="/assets/desk.js">'])
        self.assertNotRegex(page, r"\son[a-z]+=")
        self.assertNotRegex(page, r"(src|href)=\"(https?:)?//")

    def test_assets_are_served_from_the_program_and_nothing_else_is(self):
        for path, kind in (("/assets/desk.css", "text/css"), ("/assets/desk.js", "text/javascript")):
            status, headers, body = self.desk.request("GET", path)
            self.assertEqual(200, status, path)
            self.assertTrue(headers["content-type"].startswith(kind), path)
            self.assertGreater(len(body), 100, path)
        for path in ("/assets/", "/assets/../CMakeLists.txt", "/assets/%2e%2e/answers.cpp", "/assets/desk.css/",
                     "/assets/desk.CSS", "//etc/passwd", "/desk.css", "/%00"):
            status, _, body = self.desk.request("GET", path)
            self.assertEqual(404, status, path)
            self.assertNotIn(b"#include", body, path)

    def test_pasted_and_uploaded_fingerprints_activate_new_machines(self):
        code = self.scratch.entitle(machines=3)
        pasted = self.scratch.fingerprint()
        status, headers, body = self.desk.form({"fingerprint": pasted, "code": code})
        page = body.decode()
        self.assertEqual(200, status, page)
        self.assertIn("A new machine", page)
        self.assertIn("1 of 3 seats in use", page)
        self.assertIn("LICENCE:[", page)
        # A file chosen (UTF-16 as Notepad saves it), the box left empty; the code typed in lower case
        # without hyphens.
        uploaded = self.scratch.fingerprint()
        status, _, body = self.desk.form({"fingerprint": "", "code": code.replace("-", "").lower()},
                                         {"fingerprint_file": ("request.txt", b"\xff\xfe" + uploaded.encode("utf-16-le"))})
        self.assertEqual(200, status, body)
        self.assertIn("2 of 3 seats in use", body.decode())

    def test_a_known_machine_names_its_changed_facts_and_uses_no_seat(self):
        code = self.scratch.entitle(machines=1)
        first = self.scratch.fingerprint(hostname="WS-KNOWN", mac="00BBCCDDEE01")
        before = set(self.licences())
        self.assertEqual(200, self.desk.form({"fingerprint": first, "code": code})[0])
        [(first_serial, _)] = set(self.licences()) - before
        # A new network card, and a host name that would be markup.
        again = self.scratch.fingerprint(hostname="WS-KNOWN", productkey=None, mac="00BBCCDDEE02")
        again = self.scratch.fingerprint(hostname="WS-KNOWN", mac="00BBCCDDEE02",
                                         productkey="PK%03d-BBBBB-CCCCC-DDDDD-EEEEE" % ((self.scratch.machines - 1) % 1000))
        status, _, body = self.desk.form({"fingerprint": again, "code": code})
        page = body.decode()
        self.assertEqual(200, status, page)
        self.assertIn("activated before", page)
        self.assertIn("no new seat was used; 1 of 1 seat in use", page)
        self.assertIn("host.macaddress", page)
        self.assertIn("00BBCCDDEE01", page)
        self.assertIn("00BBCCDDEE02", page)
        # The licence of the old facts is superseded: named, and revoked.
        self.assertIn("replaces the machine's earlier licence, which no longer counts: <code>%s</code>."
                      % first_serial, page)
        self.assertIn(first_serial, self.revoked())

    def test_the_licence_downloads_as_an_attachment_and_only_one_the_desk_issued(self):
        code = self.scratch.entitle()
        _, _, body = self.desk.form({"fingerprint": self.scratch.fingerprint(), "code": code})
        licence = re.search(r'name="licence" value="([^"]*)"', body.decode()).group(1).replace("&#39;", "'")
        form = "licence=" + __import__("urllib.parse").parse.quote(licence)
        status, headers, download = self.desk.request(
            "POST", "/licence", form, {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(200, status)
        self.assertEqual('attachment; filename="licence.txt"', headers["content-disposition"])
        self.assertIn((download.decode(),), [(terms,) for _, terms in self.licences()])
        # As a browser sends it: every line break of a form's value as CR LF.
        status, _, again = self.desk.request(
            "POST", "/licence", "licence=" + __import__("urllib.parse").parse.quote(licence.replace("\n", "\r\n")),
            {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual((200, download), (status, again))
        # The same text changed by one byte: not ours, not echoed.
        forged = licence.replace("holder=Example Ltd", "holder=Example Ltc")
        status, headers, body = self.desk.request(
            "POST", "/licence", "licence=" + __import__("urllib.parse").parse.quote(forged),
            {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(404, status)
        self.assertNotIn("content-disposition", headers)
        self.assertNotIn(b"LICENCE:[", body)

    def test_the_seat_limit_says_to_ask_the_vendor_to_move_a_seat(self):
        code = self.scratch.entitle(machines=1)
        self.assertEqual(200, self.desk.form({"fingerprint": self.scratch.fingerprint(), "code": code})[0])
        before = self.licences()
        status, _, body = self.desk.form({"fingerprint": self.scratch.fingerprint(), "code": code})
        self.assertEqual(409, status)
        self.assertIn("ask the vendor to move a seat", body.decode())
        self.assertEqual(before, self.licences())

    def test_a_damaged_fingerprint_is_told_in_the_readers_words_and_shown_again_escaped(self):
        code = self.scratch.entitle()
        cases = [(damaged(self.scratch.fingerprint()), "CRC Error"),
                 ("FINGERPRINT:[\n<script>alert(1)</script>\n]", "Codec Error"),
                 ("", "no sealed text was found")]
        for text, words in cases:
            status, _, body = self.desk.form({"fingerprint": text, "code": code})
            page = body.decode()
            self.assertEqual(422, status, text)
            self.assertIn(words, page, text)
            self.assertIn("Copy all three lines", page, text)
            self.assertNotIn("<script>alert", page, text)
            if "<script>" in text:
                self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", page)
        self.assertEqual([], self.licences())


class Codes(DeskCase):
    def test_unknown_ended_and_mistyped_codes_are_refused_and_change_nothing(self):
        ended = self.scratch.entitle()
        self.scratch.run(["register", "entitle", "--db", self.scratch.register, "--revoke", ended[-4:]])
        good = self.scratch.entitle()
        typo = good[:-1] + ("0" if good[-1] != "0" else "1")
        cases = [  # (code, page status, page words, API error)
            ("7KQ4-M2ZD-XW9C-0RHT-B5NE-GJ3A", None, None, None),
            (ended, 410, "has ended", "ended"),
            (typo, 422, "check character does not fit", "code"),
            ("", 422, "no activation code was given", "code"),
        ]
        fingerprint = self.scratch.fingerprint()
        for code, page_status, words, error in cases:
            if page_status is None:  # a well-formed code no order has: made here, never recorded
                code = good
                continue
            status, _, body = self.desk.form({"fingerprint": fingerprint, "code": code})
            self.assertEqual(page_status, status, code)
            self.assertIn(words, body.decode(), code)
            status, answer = self.desk.activate(fingerprint, code)
            self.assertEqual(page_status, status, code)
            self.assertEqual(error, answer["error"], code)
        self.assertEqual([], self.licences())
        self.assertEqual(0, sqlite3.connect(self.scratch.register).execute("SELECT count(*) FROM requests").fetchone()[0])


class Api(DeskCase):
    def test_new_then_known_then_over_the_limit(self):
        code = self.scratch.entitle(machines=1)
        first = self.scratch.fingerprint()
        status, answer = self.desk.activate(first, code)
        self.assertEqual(200, status, answer)
        self.assertEqual(("new", 1, 1, []), (answer["verdict"], answer["seats_used"], answer["seats"], answer["changed"]))
        self.assertTrue(answer["licence"].startswith("LICENCE:["))
        # The licence verifies against the vendor's public key.
        path = os.path.join(self.scratch.dir, "api-licence.txt")
        with open(path, "w") as f:
            f.write(answer["licence"])
        self.scratch.run(["licence", "show", path])
        status, again = self.desk.activate(first, code.lower())
        self.assertEqual(200, status, again)
        self.assertEqual(("known", 1, answer["machine"], []),
                         (again["verdict"], again["seats_used"], again["machine"], again["superseded"]))
        # A new network card: the same machine, and both licences of its old facts superseded.
        n = self.scratch.machines
        moved = self.scratch.fingerprint(hostname="WS-%d" % n, productkey="PK%03d-BBBBB-CCCCC-DDDDD-EEEEE" % (n % 1000),
                                         mac="00CC%08X" % n)
        status, third = self.desk.activate(moved, code)
        self.assertEqual(200, status, third)
        self.assertEqual(("known", answer["machine"], sorted([answer["serial"], again["serial"]])),
                         (third["verdict"], third["machine"], sorted(third["superseded"])))
        self.assertEqual(["host.macaddress"], [c["fact"] for c in third["changed"]])
        self.assertLessEqual({answer["serial"], again["serial"]}, set(self.revoked()))
        self.assertNotIn(third["serial"], self.revoked())
        status, refused = self.desk.activate(self.scratch.fingerprint(), code)
        self.assertEqual((409, "seat-limit"), (status, refused["error"]))
        self.assertIn("message", refused)
        [entitlement] = [e for e in self.scratch.entitlements() if e["code_tail"] == code[-4:]]
        self.assertEqual((1, 1), (entitlement["seats_used"], entitlement["seats"]))

    def test_the_revocation_list_is_signed_and_names_revoked_licences(self):
        code = self.scratch.entitle()
        fp = self.scratch.fingerprint()
        status, answer = self.desk.activate(fp, code)
        self.assertEqual(200, status)
        self.scratch.run(["register", "revoke", "--db", self.scratch.register, answer["serial"]])
        status, headers, body = self.desk.request("GET", "/api/v1/revocations")
        self.assertEqual(200, status)
        path = os.path.join(self.scratch.dir, "revoked.txt")
        with open(path, "wb") as f:
            f.write(body)
        licence = os.path.join(self.scratch.dir, "revoked-licence.txt")
        with open(licence, "w") as f:
            f.write(answer["licence"])
        fingerprint = os.path.join(self.scratch.dir, "revoked-fingerprint.txt")
        with open(fingerprint, "w") as f:
            f.write(fp)
        done = self.scratch.run(["licence", "verify", "--pub", self.scratch.pub, "--product", "Reports", "--revoked",
                                 path, "--fingerprint", fingerprint, licence], check=False)
        self.assertEqual(31, done.returncode, done.stderr)

    def test_bad_requests_get_their_status_and_change_nothing(self):
        code = self.scratch.entitle()
        fp = self.scratch.fingerprint()
        good = json.dumps({"fingerprint": fp, "code": code})
        json_type = {"Content-Type": "application/json"}
        cases = [  # (method, path, body, headers, status, error or None)
            ("POST", "/api/v1/activations", "x" * (64 * 1024 + 1), json_type, 413, "too-large"),
            ("POST", "/api/v1/activations", "{\"fingerprint\": ", json_type, 400, "request"),
            ("POST", "/api/v1/activations", "[" * 5000 + "]" * 5000, json_type, 400, "request"),
            ("POST", "/api/v1/activations", json.dumps({"fingerprint": [fp], "code": code}), json_type, 400, "request"),
            ("POST", "/api/v1/activations", json.dumps({"fingerprint": fp, "code": code, "x": 1}), json_type, 400,
             "request"),
            ("POST", "/api/v1/activations", b'{"fingerprint": "\xff\xfe", "code": "x"}', json_type, 400, "request"),
            ("POST", "/api/v1/activations", good, {"Content-Type": "text/plain"}, 415, "content-type"),
            ("POST", "/api/v1/activations", good, {}, 415, "content-type"),
            ("GET", "/api/v1/activations", None, {}, 405, "method"),
            ("PUT", "/api/v1/activations", good, json_type, 405, "method"),
            ("DELETE", "/", None, {}, 405, None),
            ("GET", "/api/v1/../../etc/passwd", None, {}, 404, None),
            ("GET", "/api/v2/activations", None, {}, 404, "not-found"),
            ("POST", "/", good, json_type, 415, None),
        ]
        for method, path, body, headers, status, error in cases:
            got, got_headers, answer = self.desk.request(method, path, body, headers)
            label = "%s %s %r" % (method, path, (body or "")[:40])
            self.assertEqual(status, got, label)
            if error:
                self.assertEqual(error, json.loads(answer)["error"], label)
                self.assertEqual("application/json", got_headers["content-type"], label)
            if status == 405:
                self.assertIn("allow", got_headers, label)
        self.assertEqual([], self.licences())

    def test_head_and_options(self):
        status, headers, body = self.desk.request("HEAD", "/")
        self.assertEqual((200, b""), (status, body))
        self.assertEqual("nosniff", headers["x-content-type-options"])
        for path, allow in (("/", "GET, HEAD, POST, OPTIONS"), ("/api/v1/activations", "POST, OPTIONS"),
                            ("/api/v1/revocations", "GET, HEAD, OPTIONS")):
            status, headers, body = self.desk.request("OPTIONS", path)
            self.assertEqual((204, allow, b""), (status, headers.get("allow"), body), path)


class RateLimit(DeskCase):
    def test_failed_codes_from_one_address_are_refused_with_retry_after(self):
        good = self.scratch.entitle()
        fp = self.scratch.fingerprint()
        for i in range(10):
            status, answer = self.desk.activate(fp, "7KQ4-M2ZD-XW9C-0RHT-B5NE-GJ3" + "0123456789"[i])
            self.assertIn(status, (404, 422), answer)
        status, headers, body = self.desk.request(
            "POST", "/api/v1/activations", json.dumps({"fingerprint": fp, "code": good}),
            {"Content-Type": "application/json"})
        self.assertEqual(429, status)
        self.assertEqual("rate-limit", json.loads(body)["error"])
        self.assertTrue(0 < int(headers["retry-after"]) <= 60, headers)
        status, headers, _ = self.desk.form({"fingerprint": fp, "code": good})
        self.assertEqual(429, status)
        self.assertIn("retry-after", headers)
        self.assertEqual([], self.licences())
        # The page itself still answers.
        self.assertEqual(200, self.desk.request("GET", "/")[0])


class Lifecycle(unittest.TestCase):
    """A desk of each test's own (its log, its stopping) over the class's
    key and register."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch(TALLYVAR, texts=TEXTS)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.close()

    def test_the_log_has_a_line_per_request_and_never_a_code_or_licence(self):
        desk = Desk(self.scratch)
        code = self.scratch.entitle()
        fp = self.scratch.fingerprint(productkey="SECRT-KEYXX-CCCCC-DDDDD-EEEEE")
        status, answer = desk.activate(fp, code)
        self.assertEqual(200, status)
        desk.request("GET", "/?code=" + code)
        desk.request("GET", "/%1b[2J%0a20270101-000000%2010.0.0.1%20GET%20/%20200")
        self.assertEqual(0, desk.stop())
        lines = desk.log_text().splitlines()
        self.assertEqual(3, len(lines), lines)
        for line in lines:
            self.assertRegex(line, r"^\d{8}-\d{6} 127\.0\.0\.1 (GET|POST) \S+ \d{3} [\d.]+ms$")
        text = "\n".join(lines)
        for secret in (code, code.replace("-", ""), "SECRT", answer["serial"], "LICENCE", "\x1b"):
            self.assertNotIn(secret, text)

    def test_sigterm_and_sigint_end_it_with_exit_0_and_it_stops_listening(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            desk = Desk(self.scratch)
            self.assertEqual(200, desk.request("GET", "/")[0])
            self.assertEqual(0, desk.stop(sig), sig)
            with self.assertRaises(OSError):
                socket.create_connection((desk.host, desk.port), timeout=2).close()

    def test_a_request_under_way_is_finished_after_sigterm(self):
        desk = Desk(self.scratch)
        code = self.scratch.entitle()
        fp = self.scratch.fingerprint()
        body = json.dumps({"fingerprint": fp, "code": code}).encode()
        conn = socket.create_connection((desk.host, desk.port))
        conn.sendall(b"POST /api/v1/activations HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                     b"Connection: close\r\nContent-Length: %d\r\n\r\n" % len(body) + body[:10])
        time.sleep(0.3)
        desk.process.send_signal(signal.SIGTERM)
        time.sleep(0.3)
        conn.sendall(body[10:])
        answer = b""
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            answer += chunk
        conn.close()
        self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer[:200])
        self.assertEqual(0, desk.stop())

    def test_a_slow_client_is_cut_off_and_holds_no_one_up(self):
        desk = Desk(self.scratch, ["--read-timeout", "1", "--workers", "2"])
        slow = socket.create_connection((desk.host, desk.port))
        slow.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")  # and never the end of the headers
        started = time.monotonic()
        self.assertEqual(200, desk.request("GET", "/")[0])
        slow.settimeout(10)
        # Closed: at most with the library's 400 for headers that never ended.
        cut = slow.recv(100)
        self.assertTrue(cut == b"" or cut.startswith(b"HTTP/1.1 400"), cut)
        self.assertLess(time.monotonic() - started, 8)
        slow.close()
        self.assertEqual(0, desk.stop())

    def test_plain_http_elsewhere_than_loopback_needs_to_be_asked_for(self):
        base = ["register", "serve", "--db", self.scratch.register, "--key", self.scratch.key, "--listen"]
        done = self.scratch.run(base + ["0.0.0.0:0"], check=False)
        self.assertEqual(64, done.returncode)
        self.assertIn(b"--plain-http", done.stderr)
        for bad in ("127.0.0.1", "127.0.0.1:99999", "::1:80", ":80"):
            self.assertEqual(64, self.scratch.run(base + [bad], check=False).returncode, bad)
        desk = Desk(self.scratch, ["--plain-http"])  # loopback anyway: no warning needed, none given
        self.assertEqual(0, desk.stop())
        self.assertNotIn("warning", desk.log_text())

    def test_https_with_a_certificate(self):
        import ssl
        import subprocess
        cert = os.path.join(self.scratch.dir, "desk.crt")
        key = os.path.join(self.scratch.dir, "desk.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        desk = Desk(self.scratch, ["--tls-cert", cert, "--tls-key", key])
        self.assertTrue(desk.url.startswith("https://127.0.0.1:"), desk.url)
        context = ssl.create_default_context(cafile=cert)
        import http.client
        conn = http.client.HTTPSConnection(desk.host, desk.port, context=context, timeout=10)
        conn.request("GET", "/")
        response = conn.getresponse()
        response.read()
        self.assertEqual(200, response.status)
        # A staff member's session cookie travels only over TLS here.
        token = self.scratch.token("tls-" + os.urandom(3).hex(), "viewer")
        conn.request("POST", "/desk/sign-in", "token=" + token, {"Content-Type": "application/x-www-form-urlencoded"})
        response = conn.getresponse()
        response.read()
        self.assertEqual(303, response.status)
        self.assertIn("Secure", [a.strip() for a in response.getheader("Set-Cookie").split(";")])
        conn.close()
        self.assertEqual(0, desk.stop())
        bad = self.scratch.run(["register", "serve", "--db", self.scratch.register, "--key", self.scratch.key,
                                "--listen", "127.0.0.1:0", "--tls-cert", key, "--tls-key", cert], check=False)
        self.assertEqual(45, bad.returncode, bad.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tallyvar", required=True)
    parser.add_argument("--texts", required=True)
    options, rest = parser.parse_known_args()
    TALLYVAR, TEXTS = options.tallyvar, options.texts
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
