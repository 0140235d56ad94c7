"""Checking a Tallyvar licence from Python, through the C interface.

A small wrapper of libtallyvar.so.1 (tallyvar.dll on Windows) with ctypes:

    import tallyvar
    with tallyvar.Verifier() as verifier:
        verifier.add_key_file("vendor.pub")
        verifier.set_product("Tallyvar Reports")
        with verifier.verify_file("licence.txt") as result:
            if result.valid and result.has_feature("export"):
                ...

A call that cannot be carried out raises TallyvarError, carrying the
library's status code and its text. A verdict is no error: verify_file and
verify return a Result whatever the verdict (result.status, result.text).

The library is looked for as TALLYVAR_LIBRARY names it, else by the
platform's own search (LD_LIBRARY_PATH, the folder of the DLL).
"""
import ctypes
import os
import sys

__all__ = ["TallyvarError", "Verifier", "Result", "FACT_STATES", "ABI_VERSION"]

# The interface version this module was written for (TALLYVAR_ABI_VERSION).
ABI_VERSION = 1
OK = 0
NEVER = 2**63 - 1
FACT_STATES = ("same", "changed", "missing", "added", "absent")


def _load():
    name = os.environ.get("TALLYVAR_LIBRARY") or ("tallyvar.dll" if sys.platform == "win32" else "libtallyvar.so.1")
    lib = ctypes.CDLL(name)  # __cdecl on every platform
    p, c_int, c_char_p, size_t, i64 = ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int64
    out_p, out_text = ctypes.POINTER(p), ctypes.POINTER(c_char_p)
    signatures = {
        "tallyvar_abi_version": (c_int, []),
        "tallyvar_status_text": (c_char_p, [c_int]),
        "tallyvar_verifier_new": (c_int, [out_p]),
        "tallyvar_verifier_free": (c_int, [p]),
        "tallyvar_verifier_add_key": (c_int, [p, c_char_p, size_t]),
        "tallyvar_verifier_add_key_file": (c_int, [p, c_char_p]),
        "tallyvar_verifier_set_product": (c_int, [p, c_char_p]),
        "tallyvar_verifier_any_product": (c_int, [p]),
        "tallyvar_verifier_set_revocation_list": (c_int, [p, c_char_p, size_t]),
        "tallyvar_verifier_set_revocation_list_file": (c_int, [p, c_char_p]),
        "tallyvar_verifier_set_time": (c_int, [p, i64]),
        "tallyvar_verify": (c_int, [p, c_char_p, size_t, out_p]),
        "tallyvar_verify_file": (c_int, [p, c_char_p, out_p]),
        "tallyvar_verify_fingerprint": (c_int, [p, c_char_p, size_t, c_char_p, size_t, out_p]),
        "tallyvar_verify_file_fingerprint": (c_int, [p, c_char_p, c_char_p, size_t, out_p]),
        "tallyvar_result_free": (c_int, [p]),
        "tallyvar_result_status": (c_int, [p]),
        "tallyvar_result_has_feature": (c_int, [p, c_char_p]),
        "tallyvar_result_features": (c_int, [p, out_text]),
        "tallyvar_result_customer": (c_int, [p, out_text]),
        "tallyvar_result_product": (c_int, [p, out_text]),
        "tallyvar_result_serial": (c_int, [p, out_text]),
        "tallyvar_result_expires": (c_int, [p, ctypes.POINTER(i64)]),
        "tallyvar_result_fact": (c_int, [p, size_t, out_text, ctypes.POINTER(c_int)]),
        "tallyvar_result_adapter": (c_int, [p, ctypes.POINTER(ctypes.c_uint), out_text, out_text]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype, function.argtypes = restype, argtypes
    if lib.tallyvar_abi_version() < ABI_VERSION:
        raise ImportError("the Tallyvar library is older than this module")
    return lib


_lib = _load()


class TallyvarError(Exception):
    """A call the library could not carry out: .status and .text say why."""

    def __init__(self, status):
        self.status = status
        self.text = _lib.tallyvar_status_text(status).decode()
        super().__init__(self.text)


def _check(status):
    if status < 0:
        raise TallyvarError(status)
    return status


def _utf8(text):
    return text if isinstance(text, bytes) else os.fsencode(text) if isinstance(text, os.PathLike) else text.encode()


def _cstring(text):
    """A setting, path or name as the NUL-terminated UTF-8 the library reads.
    One with a NUL inside would reach it cut short ("vendor.pub\\0x" naming
    vendor.pub), so it is refused, as Python's own calls refuse one."""
    text = _utf8(text)
    if b"\0" in text:
        raise ValueError("embedded null byte")
    return text


class _Handle:
    """One of the library's handles, freed by close(), by leaving a with
    block, or when the object goes."""

    _free = None  # the library's call that frees this kind of handle

    def __init__(self, handle):
        self._handle = handle

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if getattr(self, "_handle", None):
            getattr(_lib, self._free)(self._handle)
            self._handle = None

    def __del__(self):
        self.close()


class Result(_Handle):
    """The verdict on one licence; its terms once its signature verified."""

    _free = "tallyvar_result_free"

    @property
    def status(self):
        return _check(_lib.tallyvar_result_status(self._handle))

    @property
    def valid(self):
        return self.status == OK

    @property
    def signed(self):
        """True once the licence's signature verified: its terms can be read
        (not so for an unreadable, forged or unknown key's licence)."""
        return self.status not in (1, 2, 3)

    @property
    def text(self):
        return _lib.tallyvar_status_text(self.status).decode()

    def _text(self, call):
        out = ctypes.c_char_p()
        _check(call(self._handle, ctypes.byref(out)))
        return out.value.decode()

    @property
    def customer(self):
        return self._text(_lib.tallyvar_result_customer)

    @property
    def product(self):
        return self._text(_lib.tallyvar_result_product)

    @property
    def serial(self):
        return self._text(_lib.tallyvar_result_serial)

    @property
    def features(self):
        text = self._text(_lib.tallyvar_result_features)
        return text.split(",") if text else []

    @property
    def expires(self):
        """Seconds since 1970 (UTC) of the last valid second; None: never."""
        out = ctypes.c_int64()
        _check(_lib.tallyvar_result_expires(self._handle, ctypes.byref(out)))
        return None if out.value == NEVER else out.value

    def has_feature(self, name):
        return _check(_lib.tallyvar_result_has_feature(self._handle, _cstring(name))) == 1

    @property
    def facts(self):
        """[(name, state)] for each identity fact, state one of FACT_STATES."""
        facts = []
        for index in range(3):
            name, state = ctypes.c_char_p(), ctypes.c_int()
            _check(_lib.tallyvar_result_fact(self._handle, index, ctypes.byref(name), ctypes.byref(state)))
            facts.append((name.value.decode(), FACT_STATES[state.value]))
        return facts


class Verifier(_Handle):
    """The vendor's keys, the product this application is, and what else a
    licence is checked against."""

    _free = "tallyvar_verifier_free"

    def __init__(self):
        handle = ctypes.c_void_p()
        _check(_lib.tallyvar_verifier_new(ctypes.byref(handle)))
        super().__init__(handle)

    def add_key(self, pem):
        pem = _utf8(pem)
        _check(_lib.tallyvar_verifier_add_key(self._handle, pem, len(pem)))

    def add_key_file(self, path):
        _check(_lib.tallyvar_verifier_add_key_file(self._handle, _cstring(path)))

    def set_product(self, product):
        _check(_lib.tallyvar_verifier_set_product(self._handle, _cstring(product)))

    def any_product(self):
        _check(_lib.tallyvar_verifier_any_product(self._handle))

    def set_revocation_list_file(self, path):
        _check(_lib.tallyvar_verifier_set_revocation_list_file(self._handle, _cstring(path)))

    def set_time(self, now):
        _check(_lib.tallyvar_verifier_set_time(self._handle, now))

    def _result(self, call, *args):
        handle = ctypes.c_void_p()
        _check(call(self._handle, *args, ctypes.byref(handle)))
        return Result(handle)

    def verify(self, licence, fingerprint=None):
        """The verdict on a licence text (bytes or str), against this host
        (Windows) or the fingerprint text given."""
        licence = _utf8(licence)
        if fingerprint is None:
            return self._result(_lib.tallyvar_verify, licence, len(licence))
        fingerprint = _utf8(fingerprint)
        return self._result(_lib.tallyvar_verify_fingerprint, licence, len(licence), fingerprint, len(fingerprint))

    def verify_file(self, path, fingerprint=None):
        """As verify, the licence read from the file at path."""
        if fingerprint is None:
            return self._result(_lib.tallyvar_verify_file, _cstring(path))
        fingerprint = _utf8(fingerprint)
        return self._result(_lib.tallyvar_verify_file_fingerprint, _cstring(path), fingerprint, len(fingerprint))
