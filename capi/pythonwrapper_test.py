"""The Python example's wrapper (examples/python/tallyvar.py) against the
library of this build: what it hands the C interface is what the caller
meant, or an exception.

Run as: TALLYVAR_LIBRARY=libtallyvar.so.1 python3 pythonwrapper_test.py
EXAMPLES_DIR SAMPLE, where SAMPLE is a licence, a NUL and a fingerprint
text (the fuzz corpus's licence_and_fingerprint).
"""
import os
import sys
import tempfile
import unittest

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ed25519

sys.path.insert(0, sys.argv[1])
import tallyvar  # noqa: E402

WORK = tempfile.TemporaryDirectory()
KEY = os.path.join(WORK.name, "vendor.pub")
FINGERPRINT = os.path.join(WORK.name, "fingerprint.txt")


def setUpModule():
    # A vendor key made now: only its public half is kept.
    public = ed25519.Ed25519PrivateKey.generate().public_key()
    with open(KEY, "wb") as f:
        f.write(public.public_bytes(serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo))
    with open(sys.argv[2], "rb") as f:
        fingerprint = f.read().split(b"\0", 1)[1]
    with open(FINGERPRINT, "wb") as f:
        f.write(fingerprint)


class NulInATextArgument(unittest.TestCase):
    """A NUL-terminated argument with a NUL inside would reach the library
    cut at the NUL: "vendor.pub\\0x" names vendor.pub, "export\\0x" is
    export. The wrapper refuses it instead, as Python's own calls do."""

    def setUp(self):
        self.verifier = tallyvar.Verifier()
        self.verifier.add_key_file(KEY)
        self.verifier.any_product()
        with open(FINGERPRINT, "rb") as f:
            self.result = self.verifier.verify(b"not a licence", f.read())
        self.addCleanup(self.verifier.close)
        self.addCleanup(self.result.close)

    def test_refused(self):
        licence = os.path.join(WORK.name, "licence.txt")
        with open(licence, "w") as f:
            f.write("not a licence")
        cases = [
            ("add_key_file", lambda text: self.verifier.add_key_file(text), KEY + "\0.old"),
            ("add_key_file, bytes", lambda text: self.verifier.add_key_file(text), KEY.encode() + b"\0.old"),
            ("set_product", lambda text: self.verifier.set_product(text), "Reports\0 Trial"),
            ("set_revocation_list_file", lambda text: self.verifier.set_revocation_list_file(text),
             KEY + "\0.list"),
            ("verify_file", lambda text: self.verifier.verify_file(text), licence + "\0.bak"),
            ("has_feature", lambda text: self.result.has_feature(text), "export\0-trial"),
        ]
        for call, run, text in cases:
            with self.subTest(call=call, text=text):
                with self.assertRaises(ValueError):
                    run(text)

    def test_lengths_carry_any_byte(self):
        # Texts passed with their length (a key, a licence, a fingerprint)
        # may hold a NUL: the library reads them whole and judges them.
        with open(KEY, "rb") as f:
            pem = f.read()
        with self.assertRaises(tallyvar.TallyvarError) as caught:
            self.verifier.add_key(pem + b"\0")
        self.assertEqual(-4, caught.exception.status)
        with open(FINGERPRINT, "rb") as f:
            with self.verifier.verify(b"\0", f.read()) as result:
                self.assertEqual(1, result.status)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
