"""Table-driven, bit-reflected CRCs of width 16 and 32 bits.

The sealed text uses two settings:
  crc32(data)           polynomial 0x04C11DB7, register preset and final XOR
                        0xFFFFFFFF: the catalogue CRC-32 (check value 0xCBF43926)
  crc16(data, poly)     the key-byte derivation: reflected, register 0, no
                        final XOR; matches no catalogue entry
"""


def reflect(value, width):
    """The low `width` bits of value in reversed order; higher bits dropped."""
    result = 0
    for bit in range(width):
        if value & (1 << bit):
            result |= 1 << (width - 1 - bit)
    return result


def make_table(polynomial, width):
    """Entry n is the register after shifting byte n through a zero register,
    eight steps, XORing the reflected polynomial after each step that drops a
    1 bit."""
    reflected = reflect(polynomial, width)
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ (reflected if c & 1 else 0)
        table.append(c)
    return table


def compute(table, data, mask, initial):
    """Feeds data through the register that starts at initial XOR mask; the
    result is XORed with mask again, so a previous result passed as initial
    continues the CRC."""
    crc = initial ^ mask
    for b in data:
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc ^ mask


CRC32_POLYNOMIAL = 0x04C11DB7
_CRC32_TABLE = make_table(CRC32_POLYNOMIAL, 32)


def crc32(data, initial=0):
    return compute(_CRC32_TABLE, data, 0xFFFFFFFF, initial)


def crc16(data, polynomial, initial=0):
    return compute(make_table(polynomial, 16), data, 0, initial) & 0xFFFF


def derive_key_byte(key_text, polynomial):
    """The scrambler key of a key text: c = crc16(text); lo, hi its bytes;
    (lo + (lo XOR hi)) mod 256."""
    c = crc16(key_text, polynomial)
    lo, hi = c & 0xFF, c >> 8
    return (lo + (lo ^ hi)) % 256
