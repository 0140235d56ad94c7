"""The byte scrambler of the non-AES modes and its reverse.

Three passes: mirror the bits of every byte; a chained XOR whose mask at
position i comes from a Collatz-style walk seeded by i and by the bit count of
the next byte; swap adjacent pairs whose bit counts differ. The swap keeps both
bit counts of its pair, so it is its own inverse, and mirroring keeps bit
counts, which lets the reverse chain see the same masks.
"""


def bit_count(b):
    return bin(b & 0xFF).count("1")


def mirror(b):
    return int("{:08b}".format(b)[::-1], 2)


def _to_int32(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x & 0x80000000 else x


def _div2(x):
    # signed division truncating toward zero
    return -((-x) // 2) if x < 0 else x // 2


def collatz_steps(a, count):
    """count steps of a -> (3a + 1) / 2 for odd a, a / 2 for even a, in signed
    32-bit arithmetic; count < 1 returns a."""
    for _ in range(count):
        a = _to_int32(_div2(_to_int32(3 * a + 1)) if a & 1 else _div2(a))
    return a


def _mask(i, next_byte, length):
    if i == length - 1:
        return 0
    p = bit_count(next_byte)
    return collatz_steps(i + (8 - p) * p, 8 - p) & 0xFF


def _swap_pairs(buf):
    for k in range(len(buf) // 2):
        if bit_count(buf[2 * k]) != bit_count(buf[2 * k + 1]):
            buf[2 * k], buf[2 * k + 1] = buf[2 * k + 1], buf[2 * k]


def scramble(data, key):
    buf = bytearray(mirror(b) for b in data)
    n = len(buf)
    chain = key
    for i in range(n):
        v = _mask(i, buf[i + 1] if i < n - 1 else 0, n)
        chain ^= v ^ buf[i]
        buf[i] = chain
    _swap_pairs(buf)
    return bytes(buf)


def unscramble(data, key):
    scrambled = bytearray(data)
    _swap_pairs(scrambled)
    n = len(scrambled)
    restored = bytearray(n)
    for i in range(n - 1, -1, -1):
        prev = key if i == 0 else scrambled[i - 1]
        v = _mask(i, restored[i + 1] if i < n - 1 else 0, n)
        restored[i] = scrambled[i] ^ prev ^ v
    return bytes(mirror(b) for b in restored)
