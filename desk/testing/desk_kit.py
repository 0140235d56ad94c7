"""A live licence desk for the tests: a scratch folder with a throwaway
vendor key and register, `tallyvar register serve` started on a free
loopback port (its URL read from its first line of output), and small HTTP
helpers over http.client. Fingerprints are sealed by one `register_texts
--seal` a scratch folder holds open (register/testing/register_texts.cpp,
the container's own sealing; `tallyvar seal` a fingerprint when the test is
given no register_texts), a load's many by the register's synthetic texts;
codes made by `tallyvar register entitle`: the desk is the real program end
to end.
"""
import http.client
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import urllib.parse
import uuid


class Scratch:
    """A folder with a vendor key pair and a register location."""

    def __init__(self, tallyvar, register=None, texts=None):
        self.tallyvar = tallyvar
        self.texts = texts
        self.sealer = None
        self.dir = tempfile.mkdtemp(prefix="tallyvar-desk-")
        self.register = register or os.path.join(self.dir, "register.sqlite")
        self.run(["licence", "keygen", os.path.join(self.dir, "vendor")])
        self.key = os.path.join(self.dir, "vendor.key")
        self.pub = os.path.join(self.dir, "vendor.pub")
        self.machines = 0
        self.synthetic = 0

    def close(self):
        if self.sealer:
            self.sealer.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def run(self, args, input=None, check=True):
        done = subprocess.run([self.tallyvar] + args, input=input, capture_output=True)
        if check and done.returncode != 0:
            raise AssertionError("tallyvar %s: exit %d\n%s" % (" ".join(args), done.returncode,
                                                             done.stderr.decode(errors="replace")))
        return done

    def entitle(self, customer="Example Ltd", product="Reports", machines=1, extra=(), register=None):
        """A new entitlement's code, as printed (grouped), in the scratch
        folder's register unless another is given."""
        done = self.run(["register", "entitle", "--db", register or self.register, "--customer", customer, "--product",
                         product, "--machines", str(machines), "--days", "365"] + list(extra))
        return done.stdout.decode().strip()

    def token(self, name, role="staff"):
        """A new staff token's text (register token add)."""
        done = self.run(["register", "token", "add", "--db", self.register, "--name", name, "--role", role, "--json"])
        return json.loads(done.stdout)["token"]

    def entitlements(self):
        done = self.run(["register", "entitlements", "--db", self.register, "--json"])
        return [json.loads(line) for line in done.stdout.decode().splitlines()]

    def fingerprint(self, hostname=None, productkey=None, mac=None, guid=None):
        """A sealed fingerprint text (three lines, as the window shows it) of
        a new machine unless its facts are given."""
        self.machines += 1
        n = self.machines
        facts = [("host.fpguid", guid or "{%s}" % uuid.uuid4()),
                 ("host.fpdate", "20270301-101500"),
                 ("host.hostname", hostname if hostname is not None else "WS-%d" % n),
                 ("host.productkey", productkey or "PK%03d-BBBBB-CCCCC-DDDDD-EEEEE" % (n % 1000)),
                 ("host.macaddress", mac or "00AA%08X" % n)]
        if self.texts is None:
            text = "".join("%s=%s\n" % fact for fact in facts).encode()
            sealed = self.run(["seal"], input=text).stdout.decode().strip()
        else:
            if self.sealer is None:
                self.sealer = Sealer(self.texts)
            sealed = self.sealer.seal(facts)
        return "FINGERPRINT:[\n%s\n]\n" % sealed


    def new_machines(self, count):
        """Fingerprints of count distinct new machines, sealed by one run of
        register_texts (the scratch folder's texts): for a load."""
        done = subprocess.run([self.texts, str(count), str(self.synthetic)], capture_output=True, check=True)
        self.synthetic += count
        lines = done.stdout.decode().split()
        assert len(lines) == count, done.stderr.decode(errors="replace")
        return ["FINGERPRINT:[\n%s\n]\n" % line for line in lines]


class Sealer:
    """`register_texts --seal`, held open: a document of facts in, its sealed
    text out, one at a time (threads take turns)."""

    def __init__(self, texts):
        self.process = subprocess.Popen([texts, "--seal"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lock = threading.Lock()

    def seal(self, facts):
        """The sealed text of the (name, value) facts, in order."""
        document = "".join("%s=%s\n" % fact for fact in facts) + "\n"
        with self.lock:
            self.process.stdin.write(document.encode())
            self.process.stdin.flush()
            sealed = self.process.stdout.readline().decode().strip()
        if not sealed:
            raise AssertionError("register_texts --seal sealed nothing (exit %s)" % self.process.poll())
        return sealed

    def close(self):
        self.process.stdin.close()
        self.process.stdout.close()
        self.process.wait()


class Desk:
    """`tallyvar register serve` on a free loopback port."""

    def __init__(self, scratch, extra=(), register=None):
        self.scratch = scratch
        self.log_path = os.path.join(scratch.dir, "desk-%s.log" % uuid.uuid4().hex[:8])
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [scratch.tallyvar, "register", "serve", "--db", register or scratch.register, "--listen",
             "127.0.0.1:0", "--key", scratch.key] + list(extra),
            stdout=subprocess.PIPE, stderr=self.log)
        self.url = self.process.stdout.readline().decode().strip()
        if not self.url.startswith("http"):
            self.stop()
            raise AssertionError("the desk did not start: " + self.log_text())
        parsed = urllib.parse.urlsplit(self.url)
        self.host, self.port = parsed.hostname, parsed.port

    def connection(self, timeout=30):
        return http.client.HTTPConnection(self.host, self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None):
        """(status, headers as a dict of lower-case names, body bytes)."""
        conn = self.connection()
        try:
            conn.request(method, path, body=body, headers=headers or {})
            response = conn.getresponse()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
        finally:
            conn.close()

    def activate(self, fingerprint, code):
        """(status, answer object) of the API."""
        status, _, body = self.request("POST", "/api/v1/activations",
                                       json.dumps({"fingerprint": fingerprint, "code": code}),
                                       {"Content-Type": "application/json"})
        return status, json.loads(body)

    def staff(self, method, path, token=None, body=None, headers=None):
        """(status, headers, answer object or None) of the staff's API with the token."""
        headers = dict(headers or {})
        if token is not None:
            headers["Authorization"] = "Bearer " + token
        if body is not None and not isinstance(body, (str, bytes)):
            body = json.dumps(body)
            headers.setdefault("Content-Type", "application/json")
        status, answer_headers, data = self.request(method, path, body, headers)
        return status, answer_headers, json.loads(data) if data and answer_headers.get(
            "content-type", "").startswith("application/json") else None

    def form(self, fields, files=None):
        """Posts the page's form as a browser does (multipart)."""
        boundary = "----desk" + uuid.uuid4().hex
        parts = []
        for name, value in fields.items():
            parts.append(("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n" % (boundary, name)).encode()
                         + value.encode() + b"\r\n")
        for name, (filename, content) in (files or {}).items():
            parts.append(("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                          "Content-Type: text/plain\r\n\r\n" % (boundary, name, filename)).encode()
                         + content + b"\r\n")
        body = b"".join(parts) + ("--%s--\r\n" % boundary).encode()
        return self.request("POST", "/", body, {"Content-Type": "multipart/form-data; boundary=" + boundary})

    def stop(self, sig=signal.SIGTERM, timeout=30):
        """Signals the desk and returns its exit code."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        self.process.stdout.close()
        self.log.close()
        return code

    def log_text(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")


def parallel(calls):
    """Runs the calls on threads of their own, all at once; their results in order."""
    results = [None] * len(calls)
    start = threading.Barrier(len(calls))

    def run(i):
        start.wait()
        try:
            results[i] = calls[i]()
        except Exception as error:  # a failed call is a result too
            results[i] = error

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(calls))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results
