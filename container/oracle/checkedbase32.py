"""Checked base-32 text: the bytes framed by their own CRC-32, split around
them, written as 5-bit groups of a 32-character alphabet.

Framed block: crc byte 0, crc byte 2, the data, crc byte 1, crc byte 3 (byte
0 the least significant). Bits are read most significant first across byte
boundaries; a short last group is filled with 0 bits; no fill characters.
"""

from crc import crc32
from codes import CODEC_ERROR, CRC_ERROR, SealError


def encode(data, alphabet):
    crc = crc32(data)
    c = crc.to_bytes(4, "little")
    framed = bytes([c[0], c[2]]) + bytes(data) + bytes([c[1], c[3]])
    bits = len(framed) * 8
    value = int.from_bytes(framed, "big")
    groups = -(-bits // 5)
    value <<= groups * 5 - bits  # fill the last group's low bits with 0
    return "".join(alphabet[(value >> (5 * (groups - 1 - g))) & 31]
                   for g in range(groups))


def decode(text, alphabet):
    """The data bytes of a checked base-32 text.

    Raises SealError(CODEC_ERROR) for a character outside the alphabet, a
    character count that no whole number of framed bytes (at least the 4 CRC
    bytes) gives, or non-zero fill bits; SealError(CRC_ERROR) when the framing
    CRC does not match the data.
    """
    index = {ch: i for i, ch in enumerate(alphabet)}
    value = 0
    for ch in text:
        if ch not in index:
            raise SealError(CODEC_ERROR, "character outside the alphabet")
        value = (value << 5) | index[ch]
    count = len(text)
    nbytes = count * 5 // 8
    if nbytes < 4 or -(-nbytes * 8 // 5) != count:
        raise SealError(CODEC_ERROR, "character count of no whole byte count")
    fill = count * 5 - nbytes * 8
    if value & ((1 << fill) - 1):
        raise SealError(CODEC_ERROR, "non-zero fill bits")
    framed = (value >> fill).to_bytes(nbytes, "big")
    data = framed[2:-2]
    crc = bytes([framed[0], framed[-2], framed[1], framed[-1]])
    if crc32(data) != int.from_bytes(crc, "little"):
        raise SealError(CRC_ERROR, "framing CRC mismatch")
    return data
