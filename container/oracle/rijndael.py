"""Rijndael with 16-, 24- or 32-byte blocks and keys, both directions.

Written plainly from the cipher's definition (FIPS-197 for the 16-byte block;
the same rounds with wider ShiftRows offsets for wider blocks). Slow, but the
oracle only handles small texts. Tables are generated from their definition.
"""


def _xtime(a):
    a <<= 1
    return a ^ 0x11B if a & 0x100 else a


def _gmul(a, b):
    result = 0
    while b:
        if b & 1:
            result ^= a
        a = _xtime(a)
        b >>= 1
    return result


def _make_sbox():
    # S(x) = affine(x^-1) in GF(2^8) mod x^8+x^4+x^3+x+1, with 0^-1 = 0;
    # affine(b) = b ^ rotl(b,1) ^ rotl(b,2) ^ rotl(b,3) ^ rotl(b,4) ^ 0x63.
    def inverse(x):
        result = 1
        for _ in range(254):  # x^254 = x^-1 since x^255 = 1
            result = _gmul(result, x)
        return result if x else 0

    def rotl(b, n):
        return ((b << n) | (b >> (8 - n))) & 0xFF

    sbox = []
    for x in range(256):
        b = inverse(x)
        sbox.append(b ^ rotl(b, 1) ^ rotl(b, 2) ^ rotl(b, 3) ^ rotl(b, 4) ^ 0x63)
    return sbox


SBOX = _make_sbox()
INV_SBOX = [0] * 256
for _i, _s in enumerate(SBOX):
    INV_SBOX[_s] = _i
_MUL = {k: [_gmul(x, k) for x in range(256)] for k in (2, 3, 9, 11, 13, 14)}


def _shift_offsets(nb):
    """ShiftRows offsets of rows 1, 2, 3."""
    return (1, 3, 4) if nb == 8 else (1, 2, 3)


class Rijndael:
    def __init__(self, key, block_size):
        if len(key) not in (16, 24, 32) or block_size not in (16, 24, 32):
            raise ValueError("key and block sizes are 16, 24 or 32 bytes")
        self.nb = block_size // 4
        nk = len(key) // 4
        self.nr = max(nk, self.nb) + 6
        self.offsets = (0,) + _shift_offsets(self.nb)
        words = [list(key[4 * i:4 * i + 4]) for i in range(nk)]
        rcon = 1
        for i in range(nk, self.nb * (self.nr + 1)):
            temp = list(words[i - 1])
            if i % nk == 0:
                temp = [SBOX[b] for b in temp[1:] + temp[:1]]
                temp[0] ^= rcon
                rcon = _xtime(rcon)
            elif nk > 6 and i % nk == 4:
                temp = [SBOX[b] for b in temp]
            words.append([a ^ b for a, b in zip(words[i - nk], temp)])
        # round key r as a flat list, column-major like the state
        self.round_keys = [sum(words[r * self.nb:(r + 1) * self.nb], [])
                           for r in range(self.nr + 1)]

    def _add(self, state, r):
        return [s ^ k for s, k in zip(state, self.round_keys[r])]

    def _shift(self, state, inverse):
        nb = self.nb
        out = [0] * (4 * nb)
        for c in range(nb):
            for row in range(4):
                off = self.offsets[row]
                src = (c - off) % nb if inverse else (c + off) % nb
                out[4 * c + row] = state[4 * src + row]
        return out

    @staticmethod
    def _mix(state, m):
        out = []
        for c in range(0, len(state), 4):
            col = state[c:c + 4]
            for row in range(4):
                v = 0
                for k in range(4):
                    coeff = m[(k - row) % 4]
                    v ^= col[k] if coeff == 1 else _MUL[coeff][col[k]]
                out.append(v)
        return out

    def encrypt_block(self, block):
        state = self._add(list(block), 0)
        for r in range(1, self.nr + 1):
            state = self._shift([SBOX[b] for b in state], False)
            if r != self.nr:
                state = self._mix(state, (2, 3, 1, 1))
            state = self._add(state, r)
        return bytes(state)

    def decrypt_block(self, block):
        state = self._add(list(block), self.nr)
        for r in range(self.nr - 1, -1, -1):
            state = [INV_SBOX[b] for b in self._shift(state, True)]
            state = self._add(state, r)
            if r != 0:
                state = self._mix(state, (14, 11, 13, 9))
        return bytes(state)


def _blocks(data, size):
    if len(data) % size:
        raise ValueError("not a whole number of blocks")
    return [data[i:i + size] for i in range(0, len(data), size)]


def ecb_encrypt(key, block_size, data):
    cipher = Rijndael(key, block_size)
    return b"".join(cipher.encrypt_block(b) for b in _blocks(data, block_size))


def ecb_decrypt(key, block_size, data):
    cipher = Rijndael(key, block_size)
    return b"".join(cipher.decrypt_block(b) for b in _blocks(data, block_size))


def cbc_encrypt(key, iv, data):
    """AES (16-byte block) in CBC mode; data a whole number of blocks."""
    cipher = Rijndael(key, 16)
    out, chain = [], bytes(iv)
    for block in _blocks(data, 16):
        chain = cipher.encrypt_block(bytes(a ^ b for a, b in zip(block, chain)))
        out.append(chain)
    return b"".join(out)


def cbc_decrypt(key, iv, data):
    cipher = Rijndael(key, 16)
    out, chain = [], bytes(iv)
    for block in _blocks(data, 16):
        plain = cipher.decrypt_block(block)
        out.append(bytes(a ^ b for a, b in zip(plain, chain)))
        chain = block
    return b"".join(out)
