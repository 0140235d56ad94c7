"""Sealing a key document into its sealed text and reading one back.

Sealing, from the inside out:
  W = "LFHEAD_[" + printed document + "]_LFTAIL"
  modes 1, 2, 3: block = zlib stream of W (level 9) + len(W), 4 bytes LE;
  other modes:   block = W
  mode 2: P-byte block (P the smallest multiple of 32 >= size + 8), zero
          filled, size at P-8 and CRC-32 of bytes 0..P-9 at P-4 (both LE),
          Rijndael 256-bit key / 256-bit block, code book
  mode 3: the same P-byte block, AES-256 CBC with a zero vector
  other modes: the byte scrambler under the key byte
  block + CRC-32 of the block (LE), then checked base-32 text.

Modes 2 and 3 take the first 32 bytes of the key text as the AES key, or the
default AES key without one; other modes derive the scrambler key byte from
the key text, or take the default key byte without one.
"""

import struct
import zlib

import checkedbase32
import keydocument
import rijndael
import scrambler
from codes import (CODEC_ERROR, CRC_ERROR, INVALID_ARGUMENT,
                   WRONG_HEADER_OR_TAILER, SealError)
from crc import crc32, derive_key_byte

HEAD = b"LFHEAD_["
TAIL = b"]_LFTAIL"
_ZERO_IV = bytes(16)


def _compresses(mode):
    return mode in (1, 2, 3)


def _aes_key(settings, key_text):
    if key_text is None:
        return settings.aes_key
    if len(key_text) < 32:
        raise SealError(INVALID_ARGUMENT, "AES key text shorter than 32 bytes")
    return bytes(key_text[:32])


def _key_byte(settings, key_text):
    if key_text is None:
        return settings.key_byte
    return derive_key_byte(key_text, settings.crc16_polynomial)


def _pad_length(size):
    return (size + 8 + 31) // 32 * 32


def seal_bytes(payload, mode, key_text, settings):
    """The sealed text of an arbitrary payload, wrapped as given: payload is
    the exact byte string that goes into the compression step (or the
    scrambler in uncompressed modes). Lets tests forge texts whose inner
    layers are wrong while every CRC is right."""
    block = bytes(payload)
    if mode in (2, 3):
        size = len(block)
        p = _pad_length(size)
        padded = bytearray(p)
        padded[:size] = block
        padded[p - 8:p - 4] = struct.pack("<I", size)
        padded[p - 4:] = struct.pack("<I", crc32(padded[:p - 8]))
        key = _aes_key(settings, key_text)
        if mode == 2:
            block = rijndael.ecb_encrypt(key, 32, bytes(padded))
        else:
            block = rijndael.cbc_encrypt(key, _ZERO_IV, bytes(padded))
    else:
        block = scrambler.scramble(block, _key_byte(settings, key_text))
    block += struct.pack("<I", crc32(block))
    return checkedbase32.encode(block, settings.alphabet)


def wrap(document, mode):
    """The block that goes to encipherment: the wrapped document, compressed
    with its length behind in modes 1, 2 and 3."""
    wrapped = HEAD + document + TAIL
    if not _compresses(mode):
        return wrapped
    return zlib.compress(wrapped, 9) + struct.pack("<I", len(wrapped))


def seal_document(document, mode, key_text, settings):
    return seal_bytes(wrap(document, mode), mode, key_text, settings)


def seal(pairs, mode, key_text, settings):
    """The sealed text of (name, value) byte pairs stored in order (a repeated
    name replaces the earlier value in place)."""
    keys = []
    for name, value in pairs:
        keydocument.set_key(keys, name, value)
    if not keys:
        raise SealError(INVALID_ARGUMENT, "no keys")
    return seal_document(keydocument.print_document(keys), mode, key_text,
                         settings)


# --- reading -----------------------------------------------------------------

def _split_crc(block):
    if len(block) < 4:
        raise SealError(CODEC_ERROR, "block shorter than its CRC")
    body, stored = block[:-4], struct.unpack("<I", block[-4:])[0]
    if crc32(body) != stored:
        raise SealError(CRC_ERROR, "block CRC mismatch")
    return body


def _decipher(body, mode, key_text, settings):
    if mode not in (2, 3):
        return scrambler.unscramble(body, _key_byte(settings, key_text))
    if not body or len(body) % 32:
        raise SealError(CODEC_ERROR, "cipher length not whole blocks")
    key = _aes_key(settings, key_text)
    if mode == 2:
        padded = rijndael.ecb_decrypt(key, 32, body)
    else:
        padded = rijndael.cbc_decrypt(key, _ZERO_IV, body)
    p = len(padded)
    if crc32(padded[:p - 8]) != struct.unpack("<I", padded[p - 4:])[0]:
        raise SealError(CRC_ERROR, "padded block CRC mismatch")
    size = struct.unpack("<I", padded[p - 8:p - 4])[0]
    if size > p - 8:
        raise SealError(CODEC_ERROR, "stored size beyond the block")
    return padded[:size]


def _inflate(block):
    if len(block) < 4:
        raise SealError(CODEC_ERROR, "block shorter than its length")
    stream, n = block[:-4], struct.unpack("<I", block[-4:])[0]
    try:
        inflater = zlib.decompressobj()
        # never inflate more than the stored length plus one byte: a longer
        # result is refused without materialising it
        wrapped = inflater.decompress(stream, n + 1)
    except zlib.error:
        raise SealError(CODEC_ERROR, "inflate failed")
    if not inflater.eof or len(wrapped) != n or inflater.unused_data:
        raise SealError(CODEC_ERROR, "inflated length differs")
    return wrapped


def unwrap_bytes(text, mode, key_text, settings):
    """The wrapped document (markers included) of a sealed text."""
    block = checkedbase32.decode(text, settings.alphabet)
    body = _split_crc(block)
    block = _decipher(body, mode, key_text, settings)
    if _compresses(mode):
        block = _inflate(block)
    return block


def read_document(text, mode, key_text, settings):
    """The printed document inside a sealed text; SealError on damage."""
    wrapped = unwrap_bytes(text, mode, key_text, settings)
    if (len(wrapped) < len(HEAD) + len(TAIL) or not wrapped.startswith(HEAD)
            or not wrapped.endswith(TAIL)):
        raise SealError(WRONG_HEADER_OR_TAILER, "markers missing")
    return wrapped[len(HEAD):-len(TAIL)]


def read(text, mode, key_text, settings):
    """The (name, value) pairs of a sealed text; SealError on damage."""
    return keydocument.parse_document(
        read_document(text, mode, key_text, settings))
