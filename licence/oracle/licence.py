"""An independent reader, verifier and signer of the licence text (see
docs/licence-format.md), on Python's `cryptography` for Ed25519.

read(text) -> Licence, or raises LicenceError naming the fault;
verify(text, public_pem, facts, now, product=None) -> status word;
sign(fields, private_key) -> text.
"""

import datetime
import hashlib
import re

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.serialization import load_pem_public_key

OPENING = b"LICENCE:["
CLOSING = b"]"
MAX_BYTES = 65536
IDENTITY = (b"host.hostname", b"host.productkey", b"host.macaddress")
FIELDS = (b"format", b"serial", b"product", b"holder", b"issued", b"notbefore",
          b"expires", b"features", b"tolerate", b"require", b"request", b"salt"
          ) + IDENTITY + (b"signature",)

_TEXT = re.compile(rb"[\x21-\x7e]([\x20-\x7e]{0,254}[\x21-\x7e])?\Z")
_HEX32 = re.compile(rb"[0-9a-f]{32}\Z")
_HEX64 = re.compile(rb"[0-9a-f]{64}\Z")
_HEX128 = re.compile(rb"[0-9a-f]{128}\Z")
_NAME = re.compile(rb"[a-z0-9._-]{1,64}\Z")
_STAMP = re.compile(rb"[0-9]{8}-[0-9]{6}\Z")

# The statuses, in the order of the checks.
VALID, UNREADABLE, FORGED, PRODUCT, NOT_YET, EXPIRED, MACHINE = (
    "valid", "unreadable", "forged", "product", "not-yet", "expired", "machine")


class LicenceError(Exception):
    pass


def stamp_seconds(value):
    if not _STAMP.match(value):
        raise LicenceError("not a stamp")
    try:
        moment = datetime.datetime.strptime(value.decode("ascii"), "%Y%m%d-%H%M%S")
    except ValueError:
        raise LicenceError("no such time")
    return int(moment.replace(tzinfo=datetime.timezone.utc).timestamp())


def _list(value):
    if value == b"":
        return []
    items = value.split(b",")
    if any(item == b"" for item in items):
        raise LicenceError("an empty list item")
    return items


class Licence:
    def __init__(self, fields, body, signature):
        self.fields = fields        # name -> value bytes, every field but the signature
        self.body = body            # the signed bytes
        self.signature = signature


def _check_value(name, value, seen):
    def need(ok):
        if not ok:
            raise LicenceError("field %s is not in its one form" % name.decode())
    if name == b"format":
        need(value == b"1")
    elif name in (b"serial", b"salt"):
        need(_HEX32.match(value))
    elif name in (b"product", b"request"):
        need(_TEXT.match(value))
    elif name == b"holder":
        need(value == b"" or _TEXT.match(value))
    elif name in (b"issued", b"notbefore"):
        stamp_seconds(value)
    elif name == b"expires":
        need(value == b"never" or stamp_seconds(value) >= stamp_seconds(seen[b"notbefore"]))
    elif name == b"features":
        items = _list(value)
        need(all(_NAME.match(i) for i in items) and items == sorted(set(items)))
    elif name == b"tolerate":
        need(value in (b"0", b"1", b"2"))
    elif name == b"require":
        items = _list(value)
        need(all(i in IDENTITY for i in items) and
             items == sorted(set(items), key=IDENTITY.index))
    elif name in IDENTITY:
        need(value == b"" or _HEX64.match(value))
    elif name == b"signature":
        need(_HEX128.match(value))


def read(text):
    """The licence in text (bytes), checked for its one canonical form."""
    if len(text) > MAX_BYTES:
        raise LicenceError("too large")
    lines = text.split(b"\n")
    ended = lines[-1] == b""
    if ended:
        lines.pop()  # the final line end
    # Each line that ended in LF may have ended in CR LF.
    lines = [line[:-1] if line.endswith(b"\r") and (ended or i < len(lines) - 1) else line
             for i, line in enumerate(lines)]
    if not lines or lines[0] != OPENING:
        raise LicenceError("no opening line")
    if len(lines) != len(FIELDS) + 2 or lines[-1] != CLOSING:
        raise LicenceError("not %d fields in a frame" % len(FIELDS))
    fields, body = {}, b""
    for name, line in zip(FIELDS, lines[1:-1]):
        if not line.startswith(name + b"="):
            raise LicenceError("field %s is not where it belongs" % name.decode())
        value = line[len(name) + 1:]
        _check_value(name, value, fields)
        if name == b"signature":
            signature = bytes.fromhex(value.decode("ascii"))
        else:
            fields[name] = value
            body += line + b"\n"
    return Licence(fields, body, signature)


def fact_digest(salt, name, value):
    return hashlib.sha256(salt + name + b"\x00" + value).hexdigest().encode("ascii")


def verify(text, public_pem, facts, now, product=None):
    """The status of text under the vendor's public key (PEM bytes), for a
    machine with facts (name -> value bytes) at now (seconds, UTC)."""
    try:
        licence = read(text)
    except LicenceError:
        return UNREADABLE
    try:
        load_pem_public_key(public_pem).verify(licence.signature, licence.body)
    except InvalidSignature:
        return FORGED
    f = licence.fields
    if product is not None and f[b"product"] != product:
        return PRODUCT
    if now < stamp_seconds(f[b"notbefore"]):
        return NOT_YET
    if f[b"expires"] != b"never" and now > stamp_seconds(f[b"expires"]):
        return EXPIRED
    salt = bytes.fromhex(f[b"salt"].decode("ascii"))
    differing = [name for name in IDENTITY
                 if f[name] == b"" or name not in facts or
                 fact_digest(salt, name, facts[name]) != f[name]]
    required = _list(f[b"require"])
    if len(differing) > int(f[b"tolerate"]) or any(n in differing for n in required):
        return MACHINE
    return VALID


def sign(fields, private_key):
    """The licence text of fields (name -> value bytes, every field but the
    signature), signed with private_key (an Ed25519PrivateKey)."""
    body = b"".join(name + b"=" + fields[name] + b"\n" for name in FIELDS[:-1])
    signature = private_key.sign(body)
    return (OPENING + b"\n" + body + b"signature=" + signature.hex().encode("ascii") +
            b"\n" + CLOSING + b"\n")
