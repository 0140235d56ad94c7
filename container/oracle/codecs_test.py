"""The oracle's own codecs against published vectors and their inverses, so
that a disagreement with the container points at the container."""

import random
import unittest
import zlib

import checkedbase32
import rijndael
import scrambler
from codes import CODEC_ERROR, CRC_ERROR, SealError
from crc import crc32, reflect

ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


class CrcTest(unittest.TestCase):
    def test_catalogue_check_value_and_continuation(self):
        self.assertEqual(crc32(b"123456789"), 0xCBF43926)
        self.assertEqual(crc32(b""), 0)
        self.assertEqual(crc32(b"56789", crc32(b"1234")), 0xCBF43926)
        self.assertEqual(reflect(0x04C11DB7, 32), 0xEDB88320)

    def test_matches_zlib_over_random_data(self):
        rng = random.Random(32)
        for length in (1, 7, 64, 1000):
            data = bytes(rng.randrange(256) for _ in range(length))
            self.assertEqual(crc32(data), zlib.crc32(data), data.hex())


class RijndaelTest(unittest.TestCase):
    PLAIN = bytes.fromhex("00112233445566778899aabbccddeeff")

    def test_fips197_block_vectors(self):
        cases = [  # key length, ciphertext of PLAIN under key 00 01 02 ...
            (16, "69c4e0d86a7b0430d8cdb78070b4c55a"),
            (24, "dda97ca4864cdfe06eaf70a0ec0d7191"),
            (32, "8ea2b7ca516745bfeafc49904b496089"),
        ]
        for key_length, expected in cases:
            key = bytes(range(key_length))
            cipher = rijndael.ecb_encrypt(key, 16, self.PLAIN)
            self.assertEqual(cipher.hex(), expected, key_length)
            self.assertEqual(rijndael.ecb_decrypt(key, 16, cipher), self.PLAIN)

    def test_256_bit_block_and_key(self):
        key = bytes(range(32))
        plain = bytes.fromhex("00112233445566778899AABBCCDDEEFF"
                              "102132435465768798A9BACBDCEDFE0F")
        cipher = rijndael.ecb_encrypt(key, 32, plain)
        self.assertEqual(cipher.hex().upper(),
                         "288FA9D23D00D9DC0A39B33FA92867C6"
                         "488B5E0F18A6F74C072078EC815462E6")
        self.assertEqual(rijndael.ecb_decrypt(key, 32, cipher), plain)

    def test_cbc_aes256_vector(self):
        # the CBC-AES256 example of the block cipher modes recommendation
        key = bytes.fromhex("603deb1015ca71be2b73aef0857d7781"
                            "1f352c073b6108d72d9810a30914dff4")
        iv = bytes(range(16))
        plain = bytes.fromhex("6bc1bee22e409f96e93d7e117393172a"
                              "ae2d8a571e03ac9c9eb76fac45af8e51")
        cipher = rijndael.cbc_encrypt(key, iv, plain)
        self.assertEqual(cipher.hex(), "f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                       "9cfc4e967edb808d679f777bc6702c7d")
        self.assertEqual(rijndael.cbc_decrypt(key, iv, cipher), plain)


class ScramblerTest(unittest.TestCase):
    def test_collatz_steps(self):
        self.assertEqual(scrambler.collatz_steps(7, 7), 5)
        for a in (0, 5, 200):
            self.assertEqual(scrambler.collatz_steps(a, 0), a)
            self.assertEqual(scrambler.collatz_steps(a, -1), a)

    def test_one_byte_is_its_mirror_xor_the_key(self):
        self.assertEqual(scrambler.scramble(b"\x01", 0x5A), bytes([0x80 ^ 0x5A]))
        self.assertEqual(scrambler.scramble(b"\xf0", 0x00), b"\x0f")

    def test_reverse_restores_any_buffer(self):
        rng = random.Random(33)
        for length in (0, 1, 2, 3, 31, 100):
            data = bytes(rng.randrange(256) for _ in range(length))
            key = rng.randrange(256)
            scrambled = scrambler.scramble(data, key)
            self.assertEqual(len(scrambled), length)
            self.assertEqual(scrambler.unscramble(scrambled, key), data,
                             (data.hex(), key))


class CheckedBase32Test(unittest.TestCase):
    def test_lengths_and_empty_input(self):
        self.assertEqual(checkedbase32.encode(b"", ALPHABET), ALPHABET[0] * 7)
        for length, characters in ((1, 8), (2, 10), (16, 32)):
            text = checkedbase32.encode(bytes(range(length)), ALPHABET)
            self.assertEqual(len(text), characters, length)
            self.assertEqual(checkedbase32.decode(text, ALPHABET),
                             bytes(range(length)))

    def test_every_single_character_change_is_refused(self):
        text = checkedbase32.encode(b"sealed block \x00\xff", ALPHABET)
        for i, ch in enumerate(text):
            for other in (ALPHABET[(ALPHABET.index(ch) + 1) % 32], "*"):
                damaged = text[:i] + other + text[i + 1:]
                with self.assertRaises(SealError, msg=damaged) as caught:
                    checkedbase32.decode(damaged, ALPHABET)
                self.assertIn(caught.exception.code, (CODEC_ERROR, CRC_ERROR))


if __name__ == "__main__":
    unittest.main()
