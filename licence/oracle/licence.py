"""An independent reader, verifier and signer of the licence text and of
the revocation list (see docs/licence-format.md), on Python's
`cryptography` for Ed25519.

read(text) -> Licence, or raises LicenceError naming the fault;
verify(text, public_pems, facts, now, product=None, revoked=None,
       last_seen=None) -> status word;
sign(fields, private_key, version=2) -> text;
key_id(public_pem) -> the key's id;
read_revocation(text) -> Revocation, or raises LicenceError;
check_revocation(text, public_pems) -> (status word, Revocation or None);
sign_revocation(issued, serials, private_key) -> text.
"""

import datetime
import hashlib
import re

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.serialization import (Encoding, PublicFormat,
                                                          load_pem_public_key)

OPENING = b"LICENCE:["
CLOSING = b"]"
MAX_BYTES = 65536
IDENTITY = (b"host.hostname", b"host.productkey", b"host.macaddress")
# The fields of format 1; format 2 adds "key" after "format".
FIELDS_1 = (b"format", b"serial", b"product", b"holder", b"issued", b"notbefore",
            b"expires", b"features", b"tolerate", b"require", b"request", b"salt"
            ) + IDENTITY + (b"signature",)
FIELDS = FIELDS_1[:1] + (b"key",) + FIELDS_1[1:]
FIELDS_OF = {b"1": FIELDS_1, b"2": FIELDS}
REVOKED_OPENING = b"REVOKED:["
MAX_SERIALS = 1000000
MAX_REVOCATION_BYTES = 512 + MAX_SERIALS * 41

_TEXT = re.compile(rb"[\x21-\x7e]([\x20-\x7e]{0,254}[\x21-\x7e])?\Z")
_HEX16 = re.compile(rb"[0-9a-f]{16}\Z")
_HEX32 = re.compile(rb"[0-9a-f]{32}\Z")
_HEX64 = re.compile(rb"[0-9a-f]{64}\Z")
_HEX128 = re.compile(rb"[0-9a-f]{128}\Z")
_NAME = re.compile(rb"[a-z0-9._-]{1,64}\Z")
_STAMP = re.compile(rb"[0-9]{8}-[0-9]{6}\Z")

# The statuses, in the order of the checks.
VALID, UNREADABLE, UNKNOWN_KEY, FORGED, REVOKED, PRODUCT, CLOCK, NOT_YET, EXPIRED, MACHINE = (
    "valid", "unreadable", "unknown-key", "forged", "revoked", "product", "clock-set-back",
    "not-yet", "expired", "machine")
# The statuses of a revocation list.
TRUSTED = "trusted"
CLOCK_SLACK = 24 * 60 * 60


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
        need(value in FIELDS_OF)
    elif name == b"key":
        need(_HEX16.match(value))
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


def _lines(text, limit, opening):
    """The lines of a framed text, line ends dropped, the opening checked."""
    if len(text) > limit:
        raise LicenceError("too large")
    lines = text.split(b"\n")
    ended = lines[-1] == b""
    if ended:
        lines.pop()  # the final line end
    # Each line that ended in LF may have ended in CR LF.
    lines = [line[:-1] if line.endswith(b"\r") and (ended or i < len(lines) - 1) else line
             for i, line in enumerate(lines)]
    if not lines or lines[0] != opening:
        raise LicenceError("no opening line")
    return lines


def read(text):
    """The licence in text (bytes), checked for its one canonical form."""
    lines = _lines(text, MAX_BYTES, OPENING)
    version = lines[1][len(b"format="):] if len(lines) > 1 and lines[1].startswith(b"format=") else b""
    names = FIELDS_OF.get(version, FIELDS)
    if len(lines) != len(names) + 2 or lines[-1] != CLOSING:
        raise LicenceError("not %d fields in a frame" % len(names))
    fields, body = {}, b""
    for name, line in zip(names, lines[1:-1]):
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


def key_id(public_pem):
    """The key's id: the first 8 bytes of SHA-256 over the raw public key, hex."""
    raw = load_pem_public_key(public_pem).public_bytes(Encoding.Raw, PublicFormat.Raw)
    return hashlib.sha256(raw).hexdigest()[:16].encode("ascii")


def _signed_by(pem, signature, body):
    try:
        load_pem_public_key(pem).verify(signature, body)
        return True
    except InvalidSignature:
        return False


def _as_list(public_pems):
    return [public_pems] if isinstance(public_pems, bytes) else list(public_pems)


def verify(text, public_pems, facts, now, product=None, revoked=None, last_seen=None):
    """The status of text under the vendor's public keys (PEM bytes, one or a
    list), for a machine with facts (name -> value bytes) at now (seconds,
    UTC); revoked: the serials (bytes) of a trusted revocation list;
    last_seen: the last time the licence was seen verified."""
    try:
        licence = read(text)
    except LicenceError:
        return UNREADABLE
    f = licence.fields
    pems = _as_list(public_pems)
    if f[b"format"] == b"1":
        if not any(_signed_by(pem, licence.signature, licence.body) for pem in pems):
            return FORGED
    else:
        named = [pem for pem in pems if key_id(pem) == f[b"key"]]
        if not named:
            return UNKNOWN_KEY
        if not _signed_by(named[0], licence.signature, licence.body):
            return FORGED
    if revoked is not None and f[b"serial"] in revoked:
        return REVOKED
    if product is not None and f[b"product"] != product:
        return PRODUCT
    if last_seen is not None and now < last_seen - CLOCK_SLACK:
        return CLOCK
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


def sign(fields, private_key, version=2):
    """The licence text of fields (name -> value bytes, every field of the
    format but format and the signature), signed with private_key (an
    Ed25519PrivateKey) in format `version`; format 2 names the key."""
    fields = dict(fields)
    fields[b"format"] = str(version).encode("ascii")
    if version == 2:
        fields[b"key"] = key_id(private_key.public_key().public_bytes(
            Encoding.PEM, PublicFormat.SubjectPublicKeyInfo))
    names = FIELDS_OF[fields[b"format"]]
    body = b"".join(name + b"=" + fields[name] + b"\n" for name in names[:-1])
    signature = private_key.sign(body)
    return (OPENING + b"\n" + body + b"signature=" + signature.hex().encode("ascii") +
            b"\n" + CLOSING + b"\n")


class Revocation:
    def __init__(self, issued, key, serials, body, signature):
        self.issued = issued        # the stamp's bytes
        self.key = key              # the key id's bytes
        self.serials = serials      # list of bytes, strictly ascending
        self.body = body
        self.signature = signature


def read_revocation(text):
    """The revocation list in text (bytes), checked for its one form."""
    lines = _lines(text, MAX_REVOCATION_BYTES, REVOKED_OPENING)
    if len(lines) < 6 or lines[-1] != CLOSING:
        raise LicenceError("no list in a frame")
    fixed = [(b"format=", lambda v: v == b"1"), (b"issued=", stamp_seconds),
             (b"key=", _HEX16.match)]
    values = []
    for (prefix, check), line in zip(fixed, lines[1:4]):
        if not line.startswith(prefix) or not check(line[len(prefix):]):
            raise LicenceError("%s is not in its one form" % prefix.decode())
        values.append(line[len(prefix):])
    serials = []
    for line in lines[4:-2]:
        if not line.startswith(b"serial=") or not _HEX32.match(line[7:]):
            raise LicenceError("a serial line is not in its one form")
        if serials and not serials[-1] < line[7:]:
            raise LicenceError("the serials are not strictly ascending")
        serials.append(line[7:])
    if len(serials) > MAX_SERIALS:
        raise LicenceError("too many serials")
    last = lines[-2]
    if not last.startswith(b"signature=") or not _HEX128.match(last[10:]):
        raise LicenceError("no signature")
    body = b"".join(line + b"\n" for line in lines[1:-2])
    return Revocation(values[1], values[2], serials, body, bytes.fromhex(last[10:].decode()))


def check_revocation(text, public_pems):
    """(TRUSTED, list), or (UNREADABLE, UNKNOWN_KEY or FORGED, None)."""
    try:
        revocation = read_revocation(text)
    except LicenceError:
        return UNREADABLE, None
    named = [pem for pem in _as_list(public_pems) if key_id(pem) == revocation.key]
    if not named:
        return UNKNOWN_KEY, None
    if not _signed_by(named[0], revocation.signature, revocation.body):
        return FORGED, None
    return TRUSTED, revocation


def sign_revocation(issued, serials, private_key):
    """The list of serials (bytes; sorted and made unique here) issued at the
    stamp `issued` (bytes), signed with private_key."""
    key = key_id(private_key.public_key().public_bytes(Encoding.PEM,
                                                       PublicFormat.SubjectPublicKeyInfo))
    body = b"format=1\nissued=" + issued + b"\nkey=" + key + b"\n"
    body += b"".join(b"serial=" + serial + b"\n" for serial in sorted(set(serials)))
    return (REVOKED_OPENING + b"\n" + body + b"signature=" +
            private_key.sign(body).hex().encode("ascii") + b"\n" + CLOSING + b"\n")
