"""Cross-checks the licence commands of tallyvar against the independent
reader, verifier and signer in licence.py (Python's `cryptography`):
  - licences that `tallyvar licence issue` signed read and verify here, bind
    the fingerprint's facts as the format says, and the keys that keygen
    wrote (encrypted too) load here;
  - a licence signed here from the same terms verifies with tallyvar;
  - for every licence of a table of altered and crafted ones, both sides
    give the same status;
  - key ids agree; format 1 licences signed here still verify with
    tallyvar; a licence of a second key verifies with both keys given and
    names its key otherwise;
  - revocation lists signed on either side are read alike, and for a table
    of altered and crafted lists both sides agree;
  - no output of any command holds the private key.

Usage: licence_crosscheck_test.py --tallyvar PATH [unittest args]
"""

import os
import subprocess
import sys
import tempfile
import unittest

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

import licence

TALLYVAR = None
NOW = "20270601-000000"
FACTS = [(b"host.fpguid", b"{6B29FC40-CA47-1067-B31D-00DD010662DA}"),
         (b"host.fpdate", b"20270301-101500"),
         (b"host.hostname", b"WS-0142"),
         (b"host.productkey", b"00330-80000-00000-AA123"),
         (b"host.macaddress", b"001A2B3C4D5E")]
EXIT = {licence.VALID: 0, licence.UNREADABLE: 20, licence.FORGED: 21, licence.PRODUCT: 22,
        licence.NOT_YET: 23, licence.EXPIRED: 24, licence.MACHINE: 25, licence.REVOKED: 31,
        licence.UNKNOWN_KEY: 32}
# A revocation list that cannot be used, whatever the reason.
LIST_REFUSED = 34


class Workspace:
    """A scratch folder, the commands run in it and everything they printed."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.printed = b""

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run(self, *args, stdin=b""):
        done = subprocess.run([TALLYVAR] + list(args), input=stdin, capture_output=True,
                              timeout=60)
        self.printed += done.stdout + done.stderr
        return done.returncode, done.stdout, done.stderr

    def fingerprint(self, name, facts):
        lines = b"".join(n + b"=" + v + b"\n" for n, v in facts)
        code, out, err = self.run("seal", stdin=lines)
        assert code == 0, err
        return self.write(name, out)


def now_seconds():
    return licence.stamp_seconds(NOW.encode("ascii"))


class LicenceCrossCheck(unittest.TestCase):
    # The vendor's key pair, the request and the host fingerprints are made
    # once for the class: the tests only read them, and write files of their
    # own names beside them.
    @classmethod
    def setUpClass(cls):
        cls.ws = Workspace()
        cls.addClassCleanup(cls.ws.folder.cleanup)
        cls.ws.write("phrase", b"a passphrase of the vendor's\n")
        code, _, err = cls.ws.run("licence", "keygen", "--passphrase-file", cls.ws.path("phrase"),
                                  cls.ws.path("vendor"))
        if code != 0:
            raise AssertionError("keygen: exit %d, %r" % (code, err))
        cls.public_pem = cls.ws.read("vendor.pub")
        cls.request = cls.ws.fingerprint("request.txt", FACTS)
        cls.hosts = {tuple(FACTS): cls.request}  # sealed fingerprints of the hosts judged
        cls.issued = {}  # licences tallyvar issued, by their terms

    def issue(self, *terms):
        """The licence tallyvar issues for the request on these terms (each
        set of terms issued once)."""
        if terms not in self.issued:
            name = "licence%d.txt" % len(self.issued)
            code, _, err = self.ws.run(
                "licence", "issue", "--key", self.ws.path("vendor.key"), "--passphrase-file",
                self.ws.path("phrase"), "--now", "20270301-120000", "-o", self.ws.path(name),
                *terms, self.request)
            self.assertEqual(code, 0, err)
            self.issued[terms] = self.ws.read(name)
        return self.issued[terms]

    def tallyvar_status(self, text, facts=FACTS, product=None, pubs=("vendor.pub",),
                        revoked=None):
        if tuple(facts) not in self.hosts:
            self.hosts[tuple(facts)] = self.ws.fingerprint("host%d.txt" % len(self.hosts), facts)
        fingerprint = self.hosts[tuple(facts)]
        args = ["licence", "verify", "--now", NOW, "--fingerprint", fingerprint,
                self.ws.write("check.txt", text)]
        for pub in pubs:
            args[2:2] = ["--pub", self.ws.path(pub)]
        if product is not None:
            args[2:2] = ["--product", product.decode("latin-1")]
        if revoked is not None:
            args[2:2] = ["--revoked", self.ws.write("revoked.txt", revoked)]
        code, _, _ = self.ws.run(*args)
        return code

    def second_key(self):
        """A second vendor key made here, its public key written as new.pub."""
        key = Ed25519PrivateKey.generate()
        self.ws.write("new.pub", key.public_key().public_bytes(
            serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo))
        return key, self.ws.read("new.pub")

    def vendor_key(self):
        return serialization.load_pem_private_key(self.ws.read("vendor.key"),
                                                  password=b"a passphrase of the vendor's")

    def test_key_ids_and_rotation(self):
        code, out, err = self.ws.run("licence", "keygen", self.ws.path("unlocked"))
        self.assertEqual(code, 0, err)
        self.assertIn(b"key id      " + licence.key_id(self.ws.read("unlocked.pub")) + b"\n", out)
        text = self.issue("--product", "P", "--perpetual")
        self.assertEqual(licence.read(text).fields[b"key"], licence.key_id(self.public_pem))
        self.assertEqual(licence.read(text).fields[b"format"], b"2")
        new_key, new_pem = self.second_key()
        fields = self.fields_from(text)
        pems = [self.public_pem, new_pem]
        for what, case_text in [("the old key's", text),
                                ("the new key's", licence.sign(fields, new_key)),
                                ("format 1, the old key's", licence.sign(fields, self.vendor_key(), 1)),
                                ("format 1, the new key's", licence.sign(fields, new_key, 1))]:
            for pubs in (("vendor.pub",), ("vendor.pub", "new.pub"), ("new.pub",)):
                keys = [pems[("vendor.pub", "new.pub").index(pub)] for pub in pubs]
                expected = licence.verify(case_text, keys, dict(FACTS), now_seconds())
                self.assertEqual(self.tallyvar_status(case_text, pubs=pubs), EXIT[expected],
                                 "%s under %s: %s" % (what, pubs, expected))
        # The unknown key is named by its id.
        self.ws.write("check.txt", licence.sign(fields, new_key))
        code, _, err = self.ws.run("licence", "verify", "--pub", self.ws.path("vendor.pub"),
                                   "--now", NOW, "--fingerprint", self.request,
                                   self.ws.path("check.txt"))
        self.assertEqual(code, 32)
        self.assertIn(b"key id " + licence.key_id(new_pem), err)

    def test_revocation_lists_agree(self):
        text = self.issue("--product", "P", "--perpetual")
        serial = licence.read(text).fields[b"serial"]
        others = [b"%032x" % n for n in (1, 2, 0xffff)]
        code, _, err = self.ws.run("licence", "revoke", "--key", self.ws.path("vendor.key"),
                                   "--passphrase-file", self.ws.path("phrase"), "--now", NOW,
                                   "-o", self.ws.path("tv_list.txt"),
                                   *[s.decode() for s in [others[2], serial, others[0]]])
        self.assertEqual(code, 0, err)
        status, read = licence.check_revocation(self.ws.read("tv_list.txt"), self.public_pem)
        self.assertEqual(status, licence.TRUSTED)
        self.assertEqual(read.serials, sorted([serial] + [others[0], others[2]]))
        self.assertEqual(read.key, licence.key_id(self.public_pem))
        self.assertEqual(read.issued, NOW.encode())

        vendor = self.vendor_key()
        new_key, new_pem = self.second_key()
        good = licence.sign_revocation(NOW.encode(), [serial] + others, vendor)
        self.assertEqual(licence.sign_revocation(NOW.encode(), others + [serial, serial], vendor),
                         good)
        lines = good.split(b"\n")
        cases = [
            ("tallyvar's list", self.ws.read("tv_list.txt")),
            ("signed here", good),
            ("an empty list", licence.sign_revocation(NOW.encode(), [], vendor)),
            ("without the serial", licence.sign_revocation(NOW.encode(), others, vendor)),
            ("CRLF", good.replace(b"\n", b"\r\n")),
            ("another key's", licence.sign_revocation(NOW.encode(), [serial], new_key)),
            ("a serial taken out", b"\n".join(l for l in lines if l != b"serial=" + serial)),
            ("serials swapped", b"\n".join(lines[:4] + [lines[5], lines[4]] + lines[6:])),
            ("a licence's frame", good.replace(b"REVOKED:[", b"LICENCE:[")),
            ("trailing junk", good + b"x"),
            ("oversized", good + b"\n" * licence.MAX_REVOCATION_BYTES),
        ]
        start = 0
        for line in good.split(b"\n")[:-1]:
            for i in {start, start + len(line) // 2, start + len(line)}:
                cases.append(("byte %d flipped" % i, good[:i] + bytes([good[i] ^ 1]) + good[i + 1:]))
            start += len(line) + 1
        for what, list_text in cases:
            status, read = licence.check_revocation(list_text, [self.public_pem])
            if status == licence.TRUSTED:
                expected = EXIT[licence.verify(text, self.public_pem, dict(FACTS), now_seconds(),
                                               revoked=set(read.serials))]
            else:
                expected = LIST_REFUSED
            self.assertEqual(self.tallyvar_status(text, revoked=list_text), expected,
                             "%s: %s\n%r" % (what, status, list_text[:600]))
        # With the second key given too, its list counts.
        self.assertEqual(self.tallyvar_status(text, pubs=("vendor.pub", "new.pub"),
                                              revoked=licence.sign_revocation(NOW.encode(), [serial],
                                                                              new_key)), 31)

    def test_keys_load_here_and_the_private_key_never_leaves_its_file(self):
        key = serialization.load_pem_private_key(self.ws.read("vendor.key"),
                                                 password=b"a passphrase of the vendor's")
        public = key.public_key().public_bytes(serialization.Encoding.PEM,
                                               serialization.PublicFormat.SubjectPublicKeyInfo)
        self.assertEqual(public, self.public_pem)
        self.assertIn(b"ENCRYPTED PRIVATE KEY", self.ws.read("vendor.key"))
        text = self.issue("--product", "P", "--days", "30")
        code, _, err = self.ws.run("licence", "keygen", self.ws.path("plain"))
        self.assertEqual(code, 0, err)
        self.ws.run("licence", "show", self.ws.write("shown.txt", text))
        for name in ("vendor.key", "plain.key"):
            for line in self.ws.read(name).splitlines():
                if not line.startswith(b"-----"):
                    self.assertNotIn(line, self.ws.printed, name)
        raw = serialization.load_pem_private_key(self.ws.read("plain.key"), None).private_bytes(
            serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
            serialization.NoEncryption())
        self.assertNotIn(raw.hex().encode("ascii"), self.ws.printed)

    def test_licences_tallyvar_issued_verify_here(self):
        text = self.issue("--product", "Tallyvar Reports", "--holder", "Example Ltd",
                          "--expires", "2028-02-29", "--feature", "export", "--feature", "audit",
                          "--tolerate", "1", "--require", "macaddress")
        read = licence.read(text)
        f = read.fields
        self.assertEqual(f[b"features"], b"audit,export")
        self.assertEqual(f[b"expires"], b"20280229-235959")
        self.assertEqual(f[b"require"], b"host.macaddress")
        self.assertEqual(f[b"request"], dict(FACTS)[b"host.fpguid"])
        salt = bytes.fromhex(f[b"salt"].decode("ascii"))
        for name in licence.IDENTITY:
            self.assertEqual(f[name], licence.fact_digest(salt, name, dict(FACTS)[name]))
            self.assertNotIn(dict(FACTS)[name], text)
        self.assertEqual(licence.verify(text, self.public_pem, dict(FACTS), now_seconds(),
                                        b"Tallyvar Reports"), licence.VALID)

    def test_a_licence_signed_here_verifies_with_tallyvar(self):
        key = Ed25519PrivateKey.generate()
        public_pem = key.public_key().public_bytes(
            serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo)
        self.ws.write("here.pub", public_pem)
        text = licence.sign(self.fields_from(self.issue("--product", "Tallyvar Reports",
                                                        "--perpetual")), key)
        self.assertEqual(licence.verify(text, public_pem, dict(FACTS), now_seconds()),
                         licence.VALID)
        self.assertEqual(self.tallyvar_status(text, pubs=("here.pub",)), 0)

    def fields_from(self, text):
        return dict(licence.read(text).fields)

    def test_both_sides_give_the_same_status(self):
        text = self.issue("--product", "Tallyvar Reports", "--days", "365", "--tolerate", "1",
                          "--require", "hostname")
        other_key = Ed25519PrivateKey.generate()
        fields = self.fields_from(text)
        new_mac = [(n, b"02005E102030" if n == b"host.macaddress" else v) for n, v in FACTS]
        new_name = [(n, b"WS-0143" if n == b"host.hostname" else v) for n, v in FACTS]
        no_key = [(n, v) for n, v in FACTS if n != b"host.productkey"]

        def altered(name, value):
            changed = dict(fields)
            changed[name] = value
            return changed

        def swapped(text, a, b):
            lines = text.split(b"\n")
            lines[a], lines[b] = lines[b], lines[a]
            return b"\n".join(lines)

        cases = [
            ("as issued", text, FACTS, None),
            ("CRLF", text.replace(b"\n", b"\r\n"), FACTS, None),
            ("the right product", text, FACTS, b"Tallyvar Reports"),
            ("another product", text, FACTS, b"Other"),
            ("another MAC, tolerated", text, new_mac, None),
            ("another host name, required", text, new_name, None),
            ("the host lacks a fact", text, no_key, None),
            ("another vendor", licence.sign(fields, other_key), FACTS, None),
            ("a BOM", b"\xef\xbb\xbf" + text, FACTS, None),
            ("trailing junk", text + b" ", FACTS, None),
            ("fields swapped", swapped(text, 2, 3), FACTS, None),
            ("a field twice", text.replace(b"\nsalt=", b"\ntolerate=1\nsalt="), FACTS, None),
            ("oversized", text + b"\n" * licence.MAX_BYTES, FACTS, None),
        ]
        # A byte flipped at the start, the middle and the end of every line
        # (licence_test flips every byte of a licence, in-process).
        start = 0
        for line in text.split(b"\n")[:-1]:
            for i in {start, start + len(line) // 2, start + len(line)}:
                cases.append(("byte %d flipped" % i, text[:i] + bytes([text[i] ^ 1]) + text[i + 1:],
                              FACTS, None))
            start += len(line) + 1
        key = serialization.load_pem_private_key(self.ws.read("vendor.key"),
                                                 password=b"a passphrase of the vendor's")
        for name, value in [(b"expires", b"20270601-000000"), (b"expires", b"20270531-235959"),
                            (b"notbefore", b"20270601-000001"), (b"tolerate", b"0"),
                            (b"tolerate", b"3"), (b"features", b"b,a"), (b"holder", b" x"),
                            (b"require", b"host.macaddress,host.hostname"),
                            (b"host.productkey", b""), (b"issued", b"20270229-000000")]:
            cases.append(("signed here with %s=%s" % (name.decode(), value.decode()),
                          licence.sign(altered(name, value), key), FACTS, None))
        for what, case_text, facts, product in cases:
            expected = licence.verify(case_text, self.public_pem, dict(facts), now_seconds(),
                                      product)
            self.assertEqual(self.tallyvar_status(case_text, facts, product), EXIT[expected],
                             "%s: %s\n%r" % (what, expected, case_text[:1500]))


def main():
    global TALLYVAR
    args = sys.argv[1:]
    if "--tallyvar" not in args:
        sys.exit("usage: licence_crosscheck_test.py --tallyvar PATH")
    at = args.index("--tallyvar")
    TALLYVAR = args[at + 1]
    unittest.main(argv=[sys.argv[0]] + args[:at] + args[at + 2:])


if __name__ == "__main__":
    main()
