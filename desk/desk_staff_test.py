"""The staff's API and pages through real HTTP on loopback, against a live
desk over an SQLite register and over a real PostgreSQL server: tokens and
roles (401, 403), every endpoint, paging, errors, every change audited and
nothing changed by a refusal; crafted paths, queries, headers, cookies and
CSRF tokens. Tokens come from `register token add`, machines from the
customer's own API: the desk is the real program end to end.

    desk_staff_test.py --tallyvar PATH --pgserver PATH/pgserver.sh --texts PATH/register_texts
"""
import argparse
import http.client
import json
import os
import re
import sqlite3
import subprocess
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desk_kit import Desk, Scratch  # noqa: E402

TALLYVAR = PGSERVER = TEXTS = None
HOSTILE = "<script>alert(1)</script>"


def many_fingerprints(scratch, count):
    """count fingerprints of new machines, every identity fact its own."""
    def one():
        tag = os.urandom(4).hex().upper()
        return scratch.fingerprint(hostname="PAGE-" + tag, productkey="PK000-BBBBB-CCCCC-DDDDD-" + tag[:5],
                                   mac="00BB" + tag)
    return [one() for _ in range(count)]


class StaffApi:
    """The table of the API, run by a class per engine (below)."""

    register = None  # None: an SQLite file in the scratch folder

    @classmethod
    def setUpClass(cls):
        cls.server = None
        if cls.register == "postgresql":
            started = subprocess.run(["sh", PGSERVER, "start"], capture_output=True, text=True)
            if started.returncode != 0:
                raise AssertionError("no PostgreSQL server: " + started.stderr)
            cls.server, uri = started.stdout.splitlines()[:2]
            cls.scratch = Scratch(TALLYVAR, register=uri, texts=TEXTS)
        else:
            cls.scratch = Scratch(TALLYVAR, texts=TEXTS)
        try:
            cls.code = cls.scratch.entitle(customer="Example Ltd", machines=70, extra=["--max-transfers", "1"])
            cls.staff_token = cls.scratch.token("alice", "staff")
            cls.viewer_token = cls.scratch.token("victor", "viewer")
            cls.desk = Desk(cls.scratch)
            cls.machines = {}  # id -> (fingerprint, serial)
            for i in range(3):
                fingerprint = cls.scratch.fingerprint(hostname=HOSTILE if i == 0 else None)
                status, answer = cls.desk.activate(fingerprint, cls.code)
                assert status == 200, answer
                cls.machines[answer["machine"]] = (fingerprint, answer["serial"])
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "desk", None):
            cls.desk.stop()
        cls.scratch.close()
        if cls.server:
            subprocess.run(["sh", PGSERVER, "stop", cls.server])

    def api(self, method, path, token="staff", body=None, headers=None):
        token = {"staff": self.staff_token, "viewer": self.viewer_token}.get(token, token)
        return self.desk.staff(method, path, token, body, headers)

    def state(self):
        """Everything a change would touch: machines, licences, entitlements and the audit."""
        listed = self.scratch.run(["register", "list", "--db", self.scratch.register, "--json"]).stdout
        _, _, audit = self.api("GET", "/api/v1/audit")
        _, _, entitlements = self.api("GET", "/api/v1/entitlements")
        return listed, audit, entitlements

    def audit(self):
        return self.api("GET", "/api/v1/audit")[2]["entries"]

    def new_machine(self, code=None, hostname=None):
        # A product key of its own, so that its last characters find this machine alone.
        key = "PK000-BBBBB-CCCCC-DDDDD-%s" % os.urandom(3).hex().upper()[:5]
        fingerprint = self.scratch.fingerprint(hostname=hostname, productkey=key)
        status, answer = self.desk.activate(fingerprint, code or self.code)
        self.assertEqual(200, status, answer)
        return answer["machine"], answer["serial"]

    def test_no_token_a_bad_one_or_a_viewers_change_is_refused_and_changes_nothing(self):
        machine, serial = self.new_machine()
        before = self.state()
        gets = ["/api/v1/machines", "/api/v1/machines/%d" % machine, "/api/v1/entitlements", "/api/v1/audit"]
        posts = [("/api/v1/licences/%s/revoke" % serial, None), ("/api/v1/machines/%d/retire" % machine, None),
                 ("/api/v1/entitlements", {"customer": "X", "product": "Y", "machines": 1, "days": 1})]
        bad_headers = [  # (Authorization, why it is no token)
            (None, "none"),
            ("Bearer tvs_" + "A" * 43, "no such token"),
            ("Bearer " + self.staff_token + "x", "a longer one"),
            ("bearer " + self.staff_token, "the scheme's case"),
            ("Bearer  " + self.staff_token, "two spaces"),
            ("Basic " + self.staff_token, "another scheme"),
            ("Bearer " + self.staff_token + ", Bearer " + self.staff_token, "two tokens"),
            ("Bearer " + self.staff_token[:-1], "one character short"),
        ]
        for path in gets + [p for p, _ in posts]:
            for header, why in bad_headers:
                with self.subTest(path=path, why=why):
                    method = "GET" if path in gets else "POST"
                    headers = {"Authorization": header} if header is not None else {}
                    status, answer_headers, answer = self.desk.staff(method, path, None, None, headers)
                    self.assertEqual(401, status, answer)
                    self.assertEqual("Bearer", answer_headers.get("www-authenticate"))
                    self.assertEqual("unauthorized", answer["error"])
        for path, body in posts:
            with self.subTest(path=path, role="viewer"):
                status, _, answer = self.api("POST", path, "viewer", body)
                self.assertEqual(403, status, answer)
                self.assertEqual("forbidden", answer["error"])
        # A viewer reads.
        for path in gets:
            self.assertEqual(200, self.api("GET", path, "viewer")[0], path)
        self.assertEqual(before, self.state())

    def test_a_repeated_authorization_header_is_no_token(self):
        conn = self.desk.connection()
        try:
            conn.putrequest("GET", "/api/v1/machines")
            conn.putheader("Authorization", "Bearer " + self.staff_token)
            conn.putheader("Authorization", "Bearer " + self.staff_token)
            conn.endheaders()
            response = conn.getresponse()
            response.read()
            self.assertEqual(401, response.status)
        finally:
            conn.close()

    def test_search_by_each_field_and_pages_of_fifty(self):
        code = self.scratch.entitle(customer="Paging Ltd", machines=100)
        made = []
        for fingerprint in many_fingerprints(self.scratch, 53):
            status, answer = self.desk.activate(fingerprint, code)
            self.assertEqual(200, status, answer)
            made.append((answer["machine"], answer["serial"]))
        ids = {m for m, _ in made}
        pages, after = [], ""
        while True:
            status, _, page = self.api("GET", "/api/v1/machines?customer=Paging+Ltd" + after)
            self.assertEqual(200, status, page)
            pages.append([m["id"] for m in page["machines"]])
            if page["next"] is None:
                break
            after = "&after=%d" % page["next"]
        self.assertEqual([50, 3], [len(p) for p in pages])
        self.assertEqual(ids, set(pages[0]) | set(pages[1]))
        self.assertEqual(sorted(ids, reverse=True), pages[0] + pages[1])  # newest first, no overlap
        # One machine by each of its facts.
        machine, serial = made[3]
        _, _, shown = self.api("GET", "/api/v1/machines/%d" % machine)
        facts = shown["machine"]["facts"]
        mac = re.sub("[^0-9A-Fa-f]", "", facts["host.macaddress"])
        hyphened = "-".join(mac[i:i + 2] for i in range(0, 12, 2)).lower()
        for query in ("host=" + urllib.parse.quote(facts["host.hostname"]), "mac=" + mac, "mac=" + hyphened,
                      "key=" + facts["host.productkey"][-5:].lower(), "serial=" + serial,
                      "customer=Paging+Ltd&host=" + urllib.parse.quote(facts["host.hostname"])):
            with self.subTest(query=query):
                status, _, found = self.api("GET", "/api/v1/machines?" + query)
                self.assertEqual(200, status, found)
                self.assertEqual([machine], [m["id"] for m in found["machines"]])
        # A search that fits nothing is an empty page, not an error.
        _, _, none = self.api("GET", "/api/v1/machines?host=nothing-like-it")
        self.assertEqual({"machines": [], "next": None}, none)

    def test_crafted_queries_are_refused(self):
        cases = ["after=abc", "after=0", "after=-1", "after=01", "after=1e3", "after=" + "9" * 19,
                 "colour=blue", "host=" + "x" * 257, "customer=%FF%FE"]
        for query in cases:
            with self.subTest(query=query):
                status, _, answer = self.api("GET", "/api/v1/machines?" + query)
                if query.startswith("customer="):
                    self.assertEqual(200, status, answer)  # any bytes are a customer: none has them
                    self.assertEqual([], answer["machines"])
                else:
                    self.assertEqual(400, status, answer)
                    self.assertEqual("request", answer["error"])
        for query in ["since=yesterday", "since=2027-02-30", "before=x", "limit=5"]:
            with self.subTest(query=query):
                self.assertEqual(400, self.api("GET", "/api/v1/audit?" + query)[0])

    def test_crafted_paths_are_no_endpoint(self):
        machine, serial = next(iter(self.machines.items()))
        cases = [("GET", "/api/v1/machines/0"), ("GET", "/api/v1/machines/01"), ("GET", "/api/v1/machines/-1"),
                 ("GET", "/api/v1/machines/1x"), ("GET", "/api/v1/machines/" + "9" * 19),
                 ("GET", "/api/v1/machines/%d/" % machine), ("GET", "/api/v1/machines//%d" % machine),
                 ("POST", "/api/v1/licences/%s/revoke" % serial[1][:-1]),
                 ("POST", "/api/v1/licences/%s/revoke" % serial[1].upper()),
                 ("POST", "/api/v1/licences/%s%%00/revoke" % serial[1]),
                 ("POST", "/api/v1/licences/%s/revoke/" % serial[1]),
                 ("GET", "/api/v1/audit/1"), ("GET", "/api/v1/tokens")]
        before = self.state()
        for method, path in cases:
            with self.subTest(path=path):
                status, _, answer = self.api(method, path)
                self.assertEqual(404, status, answer)
                self.assertEqual("not-found", answer["error"])
        self.assertEqual(before, self.state())
        for method, path, allow in (("GET", "/api/v1/licences/%s/revoke" % serial[1], "POST, OPTIONS"),
                                    ("DELETE", "/api/v1/machines/%d" % machine, "GET, HEAD, OPTIONS")):
            status, headers, answer = self.api(method, path)
            self.assertEqual((405, "method", allow), (status, answer["error"], headers["allow"]))

    def test_a_machine_with_its_history_licences_and_audit(self):
        machine, serial = self.new_machine(hostname=HOSTILE)
        status, _, shown = self.api("GET", "/api/v1/machines/%d" % machine)
        self.assertEqual(200, status, shown)
        self.assertEqual(HOSTILE, shown["machine"]["facts"]["host.hostname"])  # JSON: the text as it is
        self.assertRegex(shown["machine"]["facts"]["host.productkey"], r"^\.\.\.[A-Z0-9]{5}$")
        self.assertEqual([serial], [licence["serial"] for licence in shown["licences"]])
        self.assertEqual(["request", "licence"], [next(k for k in ("request", "licence") if k in step)
                                                  for step in shown["history"]])
        self.assertEqual([], shown["audit"])
        self.api("POST", "/api/v1/licences/%s/revoke" % serial)
        _, _, shown = self.api("GET", "/api/v1/machines/%d" % machine)
        [entry] = shown["audit"]
        self.assertEqual(("alice", "revoke licence", serial, machine),
                         (entry["actor"], entry["action"], entry["serial"], entry["machine"]))
        self.assertIsNotNone(shown["licences"][0]["revoked"])
        status, _, answer = self.api("GET", "/api/v1/machines/999999")
        self.assertEqual((404, "no-record"), (status, answer["error"]))

    def test_revoking_a_licence_is_audited_and_listed(self):
        machine, serial = self.new_machine()
        status, _, answer = self.api("POST", "/api/v1/licences/%s/revoke" % serial)
        self.assertEqual(200, status, answer)
        self.assertEqual((serial, machine), (answer["serial"], answer["machine"]))
        self.assertIsNotNone(answer["revoked"])
        self.assertEqual(("revoke licence", serial), (self.audit()[0]["action"], self.audit()[0]["serial"]))
        status, _, listed = self.desk.request("GET", "/api/v1/revocations")
        self.assertIn(serial, listed.decode())
        # Again: refused, and no second entry in the audit.
        before = self.state()
        status, _, answer = self.api("POST", "/api/v1/licences/%s/revoke" % serial)
        self.assertEqual((409, "revoked"), (status, answer["error"]), answer)
        self.assertEqual(before, self.state())
        # A serial of the right form that no licence has: nothing changed.
        before = self.state()
        status, _, answer = self.api("POST", "/api/v1/licences/%s/revoke" % ("0" * 32))
        self.assertEqual((404, "no-record"), (status, answer["error"]))
        self.assertEqual(before, self.state())

    def test_moving_a_seat_counts_against_the_transfers_allowed(self):
        # The customer's licence allows one transfer: the first retiring moves a seat, the second is refused.
        first, first_serial = self.new_machine()
        second, _ = self.new_machine()
        status, _, answer = self.api("POST", "/api/v1/machines/%d/retire" % first)
        self.assertEqual(200, status, answer)
        self.assertIsNotNone(answer["machine"]["retired"])
        self.assertIn(first_serial, answer["revoked"])
        self.assertEqual(("retire machine", first), (self.audit()[0]["action"], self.audit()[0]["machine"]))
        before = self.state()
        status, _, answer = self.api("POST", "/api/v1/machines/%d/retire" % second)
        self.assertEqual((409, "transfer"), (status, answer["error"]), answer)
        status, _, answer = self.api("POST", "/api/v1/machines/%d/retire" % first)
        self.assertEqual((404, "no-record"), (status, answer["error"]), answer)
        self.assertEqual(before, self.state())

    def test_an_entitlement_made_by_the_api_shows_its_code_once_and_activates(self):
        terms = {"customer": "New Co", "product": "Reports", "machines": 2, "days": 30, "features": ["export", "pdf"],
                 "max_transfers": 3}
        status, _, made = self.api("POST", "/api/v1/entitlements", body=terms)
        self.assertEqual(200, status, made)
        self.assertEqual(["code", "entitlement"], sorted(made))
        self.assertRegex(made["code"], r"^([0-9A-Z]{4}-){5}[0-9A-Z]{4}$")
        status, answer = self.desk.activate(self.scratch.fingerprint(), made["code"])
        self.assertEqual((200, 1), (status, answer["seats_used"]), answer)
        _, _, listed = self.api("GET", "/api/v1/entitlements?customer=New+Co")
        [shown] = listed["entitlements"]
        self.assertEqual(1, listed["total"])
        self.assertEqual((made["entitlement"], 1, 2, ["export", "pdf"], 3, made["code"][-4:]),
                         (shown["id"], shown["seats_used"], shown["machines"], shown["features"],
                          shown["max_transfers"], shown["code_tail"]))
        self.assertNotIn(made["code"].replace("-", ""), json.dumps(listed).replace("-", ""))
        entry = self.audit()[0]
        self.assertEqual(("create entitlement", made["entitlement"]), (entry["action"], entry["entitlement"]))
        self.assertNotIn(made["code"], json.dumps(self.audit()))

    def test_bad_entitlement_terms_are_refused_and_change_nothing(self):
        good = {"customer": "Bad Terms Ltd", "product": "Reports", "machines": 1, "days": 30}
        cases = [  # (body, content type, status)
            ("{", "application/json", 400),
            ("[]", "application/json", 400),
            (json.dumps(good), "text/plain", 415),
            (dict(good, colour="blue"), None, 400),
            (dict(good, expires="2099-01-01"), None, 400),  # both days and expires
            ({k: v for k, v in good.items() if k != "days"}, None, 400),  # neither
            (dict(good, machines="1"), None, 400),
            (dict(good, machines=0), None, 400),
            (dict(good, machines=-1), None, 400),
            (dict(good, machines=1.5), None, 400),
            (dict(good, days=36501), None, 400),
            (dict(good, customer=" Leading space"), None, 400),
            (dict(good, customer=""), None, 400),
            (dict(good, customer=["A"]), None, 400),
            (dict(good, features="pdf"), None, 400),
            (dict(good, features=["PDF"]), None, 400),
            (dict(good, features=[["pdf"]]), None, 400),
            (dict(good, features=["a,b"]), None, 400),
            (dict({k: v for k, v in good.items() if k != "days"}, expires="2001-01-01"), None, 400),
            (dict({k: v for k, v in good.items() if k != "days"}, expires="2099-02-30"), None, 400),
            ('{"customer": "A", "customer": "B"}', "application/json", 400),
        ]
        before = self.state()
        for body, content_type, expected in cases:
            with self.subTest(body=body):
                headers = {"Content-Type": content_type} if content_type else {}
                status, _, answer = self.api("POST", "/api/v1/entitlements", body=body, headers=headers)
                self.assertEqual(expected, status, answer)
                self.assertIn(answer["error"], ("request", "content-type"))
        self.assertEqual(before, self.state())

    def test_the_audit_pages_and_filters(self):
        for _ in range(3):
            self.api("POST", "/api/v1/licences/%s/revoke" % self.new_machine()[1])
        _, _, everything = self.api("GET", "/api/v1/audit")
        entries = everything["entries"]
        self.assertGreaterEqual(len(entries), 3)
        ids = [e["id"] for e in entries]
        self.assertEqual(sorted(ids, reverse=True), ids)
        # The cursor: the entries below an id.
        _, _, older = self.api("GET", "/api/v1/audit?before=%d" % ids[0])
        self.assertEqual(ids[1:], [e["id"] for e in older["entries"]][:len(ids) - 1])
        self.assertEqual([], self.api("GET", "/api/v1/audit?since=2999-01-01")[2]["entries"])
        self.assertEqual(ids, [e["id"] for e in self.api("GET", "/api/v1/audit?since=2000-01-01")[2]["entries"]])

    def test_no_token_or_code_in_the_log_or_the_audit(self):
        # Secrets sent where they do not belong (a path, a query string) too.
        for path in ("/api/v1/machines?token=" + self.staff_token, "/api/v1/" + self.viewer_token,
                     "/desk/sign-in?token=" + self.staff_token):
            self.assertIn(self.desk.request("POST", path, "", {"Content-Type": "application/x-www-form-urlencoded"})[0],
                          (400, 401, 404, 405), path)
        status, _, made = self.api("POST", "/api/v1/entitlements",
                                   body={"customer": "Log Ltd", "product": "Reports", "machines": 1, "days": 1})
        self.assertEqual(200, status)
        secrets = [self.staff_token, self.viewer_token, made["code"], made["code"].replace("-", ""), self.code]
        audit = json.dumps(self.audit())
        log = self.desk.log_text()
        self.assertIn("/api/v1/entitlements", log)
        for secret in secrets:
            self.assertNotIn(secret, log)
            self.assertNotIn(secret, audit)


class StaffApiOnSqlite(StaffApi, unittest.TestCase):
    register = None


class StaffApiOnPostgresql(StaffApi, unittest.TestCase):
    register = "postgresql"


class StaffPagesOverHttp(unittest.TestCase):
    """The pages' sessions, cookies and CSRF tokens, as a crafting client
    sends them (the browser test walks the same pages as staff do)."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch(TALLYVAR, texts=TEXTS)
        cls.code = cls.scratch.entitle(machines=10)
        cls.token = cls.scratch.token("sam", "staff")
        cls.desk = Desk(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()
        cls.scratch.close()

    def sign_in(self, token=None, source="127.0.0.1", path="/desk/sign-in", headers=None):
        """(status, headers, page) of the sign-in form's post, from the source address."""
        body = urllib.parse.urlencode({"token": token if token is not None else self.token})
        conn = http.client.HTTPConnection(self.desk.host, self.desk.port, timeout=30, source_address=(source, 0))
        try:
            conn.request("POST", path, body, dict({"Content-Type": "application/x-www-form-urlencoded"}, **(headers or {})))
            response = conn.getresponse()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read().decode()
        finally:
            conn.close()

    def session(self):
        status, headers, _ = self.sign_in()
        self.assertEqual(303, status)
        cookie = headers["set-cookie"]
        return cookie.split(";")[0]

    def page(self, path, cookie):
        status, _, page = self.desk.request("GET", path, None, {"Cookie": cookie})
        return status, page.decode()

    def post(self, path, cookie, fields):
        return self.desk.request("POST", path, urllib.parse.urlencode(fields),
                                 {"Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded"})

    def csrf(self, page):
        return re.search(r'name="csrf" value="([^"]+)"', page).group(1)

    def licences(self):
        return self.scratch.run(["register", "list", "--db", self.scratch.register, "--json"]).stdout

    def test_a_sign_in_starts_a_new_strict_session_each_time(self):
        status, headers, _ = self.sign_in()
        self.assertEqual((303, "/desk"), (status, headers["location"]))
        cookie = headers["set-cookie"]
        attributes = [a.strip() for a in cookie.split(";")]
        self.assertRegex(attributes[0], r"^tallyvar_staff=[A-Za-z0-9_-]{43}$")
        self.assertEqual({"Path=/desk", "HttpOnly", "SameSite=Strict"}, set(attributes[1:]))  # no Secure without TLS
        again = self.session()
        self.assertNotEqual(attributes[0], again)
        # Each works; the page never shows the token, and the first session's id is in no page.
        for session in (attributes[0], again):
            status, page = self.page("/desk", session)
            self.assertEqual(200, status)
            self.assertIn("Dashboard", page)
            self.assertNotIn(self.token, page)
            self.assertNotIn(session.split("=", 1)[1], page)

    def test_signing_out_ends_the_session(self):
        cookie = self.session()
        _, page = self.page("/desk", cookie)
        status, headers, _ = self.post("/desk/sign-out", cookie, {"csrf": self.csrf(page)})
        self.assertEqual(303, status)
        self.assertIn("Max-Age=0", headers["set-cookie"])
        status, page = self.page("/desk/machines", cookie)
        self.assertEqual(401, status)
        self.assertIn("Sign in", page)

    def test_crafted_cookies_are_no_session(self):
        real = self.session()
        value = real.split("=", 1)[1]
        cases = ["", "tallyvar_staff=", "tallyvar_staff=" + "A" * 43, "tallyvar_staff=" + value[:-1],
                 "tallyvar_staff=" + value + "A", "%s; %s" % (real, real), "tallyvar_staff=\"%s\"" % value,
                 "tallyvar_staff=" + value.swapcase()]
        for cookie in cases:
            with self.subTest(cookie=cookie):
                status, page = self.page("/desk/entitlements", cookie)
                self.assertEqual(401, status)
                self.assertIn('action="/desk/sign-in"', page)
        self.assertEqual(200, self.page("/desk/entitlements", real)[0])

    def test_a_change_without_the_csrf_token_or_with_another_changes_nothing(self):
        fingerprint = self.scratch.fingerprint()
        status, answer = self.desk.activate(fingerprint, self.code)
        self.assertEqual(200, status)
        cookie, other = self.session(), self.session()
        _, other_page = self.page("/desk", other)
        revoke = "/desk/licences/%s/revoke" % answer["serial"]
        status, page = self.page(revoke, cookie)
        self.assertEqual(200, status)
        good = self.csrf(page)
        before = self.licences()
        for fields in ({}, {"csrf": ""}, {"csrf": good[:-1]}, {"csrf": good + "A"}, {"csrf": self.csrf(other_page)},
                       {"csrf": good.upper() if good.upper() != good else good.lower()}):
            with self.subTest(fields=fields):
                status, _, _ = self.post(revoke, cookie, fields)
                self.assertEqual(403, status)
        self.assertEqual(before, self.licences())
        # The right one, once.
        status, headers, _ = self.post(revoke, cookie, {"csrf": good})
        self.assertEqual((303, "/desk/machines/%d" % answer["machine"]), (status, headers["location"]))
        self.assertNotEqual(before, self.licences())

    def test_search_pages_carry_their_filters_and_escape_what_was_typed(self):
        code = self.scratch.entitle(customer="Many & Co", machines=60)
        made = []
        for fingerprint in many_fingerprints(self.scratch, 52):
            status, answer = self.desk.activate(fingerprint, code)
            self.assertEqual(200, status, answer)
            made.append(answer["machine"])
        cookie = self.session()
        status, page = self.page("/desk/machines?customer=Many+%26+Co", cookie)
        self.assertEqual(200, status)
        first = [int(m) for m in re.findall(r'<a href="/desk/machines/(\d+)">', page)]
        link = re.search(r'id="next-page" href="([^"]+)"', page).group(1).replace("&amp;", "&")
        self.assertEqual("/desk/machines?customer=Many%20%26%20Co&after=" + str(first[-1]), link)
        status, page = self.page(link, cookie)
        second = [int(m) for m in re.findall(r'<a href="/desk/machines/(\d+)">', page)]
        self.assertEqual((50, 2), (len(first), len(second)))
        self.assertEqual(sorted(made, reverse=True), first + second)
        self.assertNotIn("next-page", page)
        # What was typed comes back in the form as text.
        status, page = self.page("/desk/machines?host=" + urllib.parse.quote('"><b id=x>'), cookie)
        self.assertEqual(200, status)
        self.assertIn('value="&quot;&gt;&lt;b id=x&gt;"', page)
        self.assertEqual(400, self.page("/desk/machines?after=x", cookie)[0])

    def test_the_entitlement_form_refuses_bad_terms_and_shows_a_new_code_once(self):
        cookie = self.session()
        _, page = self.page("/desk/entitlements", cookie)
        csrf = self.csrf(page)
        good = {"csrf": csrf, "customer": "Form Co", "product": "Reports", "machines": "2", "days": "30"}
        before = self.scratch.entitlements()
        for fields, words in ((dict(good, customer="x" * 300), "at most 256 characters"),
                              (dict(good, customer='<b id="x">', days=""), "exactly one of days and expires"),
                              (dict(good, machines="two"), "machines is a whole number")):
            with self.subTest(fields=fields):
                status, _, body = self.post("/desk/entitlements", cookie, fields)
                self.assertEqual(422, status)
                self.assertIn(words, body.decode())
                self.assertNotIn('<b id="x">', body.decode())
        self.assertEqual(before, self.scratch.entitlements())
        status, _, body = self.post("/desk/entitlements", cookie, good)
        self.assertEqual(200, status)
        code = re.search(r'<p class="code" id="code">([0-9A-Z-]+)</p>', body.decode()).group(1)
        self.assertEqual(len(before) + 1, len(self.scratch.entitlements()))
        self.assertNotIn(code, self.page("/desk/entitlements", cookie)[1])

    def test_the_signed_revocation_list_downloads_for_a_session(self):
        cookie = self.session()
        status, headers, body = self.desk.request("GET", "/desk/revocations", None, {"Cookie": cookie})
        self.assertEqual(200, status)
        self.assertEqual('attachment; filename="revoked.txt"', headers["content-disposition"])
        self.assertTrue(body.startswith(b"REVOKED:["), body[:40])
        self.assertEqual(401, self.desk.request("GET", "/desk/revocations")[0])

    def test_a_revoked_tokens_session_ends(self):
        name = "temp-" + os.urandom(3).hex()
        token = self.scratch.token(name, "viewer")
        status, headers, _ = self.sign_in(token)
        cookie = headers["set-cookie"].split(";")[0]
        self.assertEqual(200, self.page("/desk/machines", cookie)[0])
        self.scratch.run(["register", "token", "revoke", "--db", self.scratch.register, name])
        self.assertEqual(401, self.page("/desk/machines", cookie)[0])

    def test_failed_sign_ins_are_limited_per_address_and_the_right_token_never_waits(self):
        # Another client address (127.0.0.2) keeps this class's own sign-ins free.
        for _ in range(10):
            self.assertEqual(401, self.sign_in("tvs_" + "B" * 43, source="127.0.0.2")[0])
        status, headers, _ = self.sign_in("tvs_" + "B" * 43, source="127.0.0.2")
        self.assertEqual(429, status)
        self.assertGreater(int(headers["retry-after"]), 0)
        # The right token from the same address (staff behind one proxy) signs in.
        self.assertEqual(303, self.sign_in(source="127.0.0.2")[0])
        self.assertEqual(429, self.sign_in("x", source="127.0.0.2")[0])
        self.assertEqual(303, self.sign_in()[0])  # another address signs in

    def test_a_secret_or_a_csrf_token_in_the_query_string_is_refused_and_not_logged(self):
        cookie = self.session()
        _, page = self.page("/desk/entitlements", cookie)
        csrf = self.csrf(page)
        before = self.scratch.entitlements()
        query = urllib.parse.urlencode({"csrf": csrf, "customer": "Query Co", "product": "Reports", "machines": "1",
                                        "days": "30"})
        cases = [  # (what, path, body, cookie); the subtest names the case, never its secret
            ("a token in the query", "/desk/sign-in?token=" + self.token, "", None),
            ("and in the body too", "/desk/sign-in?token=" + self.token, "token=" + self.token, None),
            ("a change in the query", "/desk/entitlements?" + query, "", cookie),
            ("its CSRF token in the body", "/desk/entitlements?" + query, "csrf=" + csrf, cookie),
            ("a sign-out's CSRF token in the query", "/desk/sign-out?csrf=" + csrf, "", cookie),
        ]
        for what, path, body, session in cases:
            with self.subTest(case=what):
                headers = {"Content-Type": "application/x-www-form-urlencoded"}
                if session:
                    headers["Cookie"] = session
                status, answer_headers, _ = self.desk.request("POST", path, body, headers)
                self.assertEqual(400, status)
                self.assertNotIn("set-cookie", answer_headers)
        self.assertEqual(before, self.scratch.entitlements())
        self.assertEqual(200, self.page("/desk", cookie)[0], "still signed in")
        log = self.desk.log_text()
        self.assertIn("/desk/sign-in", log)
        for secret in (self.token, csrf, cookie.split("=", 1)[1]):
            self.assertNotIn(secret, log)

    def test_a_post_from_another_origin_changes_nothing(self):
        own = "http://%s:%d" % (self.desk.host, self.desk.port)
        cases = [  # (headers, status)
            ({"Origin": "http://evil.example"}, 403),
            ({"Origin": "null"}, 403),
            ({"Origin": own + ".evil.example"}, 403),
            ({"Origin": own.replace("http:", "https:")}, 403),
            ({"Sec-Fetch-Site": "cross-site"}, 403),
            ({"Sec-Fetch-Site": "same-site"}, 403),
            ({"Origin": own, "Sec-Fetch-Site": "cross-site"}, 403),
            ({"Origin": "null", "Sec-Fetch-Site": "cross-site"}, 403),
            ({"Origin": "null", "Sec-Fetch-Site": "none"}, 403),
            ({"Origin": own, "Sec-Fetch-Site": "same-origin"}, 303),
            ({"Origin": "null", "Sec-Fetch-Site": "same-origin"}, 303),  # our pages are no-referrer
            ({"Sec-Fetch-Site": "none"}, 303),
            ({}, 303),
        ]
        for headers, expected in cases:
            with self.subTest(headers=headers):
                status, answer_headers, _ = self.sign_in(headers=headers)
                self.assertEqual(expected, status)
                self.assertEqual(expected == 303, "set-cookie" in answer_headers)
        # A change too: the session and its CSRF token do not make another site's post ours.
        cookie = self.session()
        _, page = self.page("/desk/entitlements", cookie)
        before = self.scratch.entitlements()
        status, _, _ = self.desk.request(
            "POST", "/desk/entitlements",
            urllib.parse.urlencode({"csrf": self.csrf(page), "customer": "Evil Co", "product": "Reports",
                                    "machines": "1", "days": "30"}),
            {"Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded", "Origin": "http://evil.example"})
        self.assertEqual(403, status)
        self.assertEqual(before, self.scratch.entitlements())

    def test_a_machines_staff_actions_are_bounded_and_say_so(self):
        status, answer = self.desk.activate(self.scratch.fingerprint(), self.code)
        self.assertEqual(200, status)
        machine = answer["machine"]
        with sqlite3.connect(self.scratch.register, timeout=30) as db:
            db.executemany("INSERT INTO staff_audit (time, actor, action, machine_id, detail) VALUES (?, ?, ?, ?, ?)",
                           [(1000 + i, "sam", "note", machine, "entry %d" % i) for i in range(501)])
        db.close()
        status, page = self.page("/desk/machines/%d" % machine, self.session())
        self.assertEqual(200, status)
        self.assertIn("Showing the newest 500 staff actions on this machine", page)
        self.assertEqual(500, page.count('<li class="staff">'))
        self.assertNotIn("entry 0<", page)
        # The API: 50, then the audit's cursor through the rest of them.
        token = self.scratch.token("reader-" + os.urandom(3).hex(), "viewer")
        status, _, shown = self.desk.staff("GET", "/api/v1/machines/%d" % machine, token)
        self.assertEqual(200, status, shown)
        self.assertEqual(50, len(shown["audit"]))
        seen, after = [e["id"] for e in shown["audit"]], shown["audit_next"]
        while after is not None:
            status, _, page_ = self.desk.staff("GET", "/api/v1/audit?machine=%d&before=%d" % (machine, after), token)
            self.assertEqual(200, status, page_)
            self.assertEqual({machine}, {e["machine"] for e in page_["entries"]})
            seen += [e["id"] for e in page_["entries"]]
            after = page_["next"]
        self.assertEqual(501, len(set(seen)))

    def test_a_crafted_serial_in_the_register_is_shown_as_text(self):
        status, answer = self.desk.activate(self.scratch.fingerprint(), self.code)
        self.assertEqual(200, status)
        crafted = '"><b id="x">'
        with sqlite3.connect(self.scratch.register, timeout=30) as db:
            db.execute("UPDATE licences SET serial = ? WHERE serial = ?", (crafted, answer["serial"]))
        db.close()
        status, page = self.page("/desk/machines/%d" % answer["machine"], self.session())
        self.assertEqual(200, status)
        self.assertNotIn('<b id="x">', page)
        self.assertIn("&quot;&gt;&lt;b id=&quot;x&quot;&gt;", page)
        self.assertIn('action="/desk/licences/%22%3E%3Cb%20id%3D%22x%22%3E/revoke"', page)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tallyvar", required=True)
    parser.add_argument("--pgserver", required=True)
    parser.add_argument("--texts", required=True)
    options, rest = parser.parse_known_args()
    TALLYVAR, PGSERVER, TEXTS = options.tallyvar, options.pgserver, options.texts
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
