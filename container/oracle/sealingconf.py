"""Reads the four sealing settings from a settings file of "name = value"
lines. A line whose first non-blank character is '#' is a comment, and so is
the rest of a line from a '#' that follows a blank."""

import re


class SealingSettings:
    def __init__(self, aes_key, key_byte, crc16_polynomial, alphabet):
        self.aes_key = aes_key                    # 32 bytes
        self.key_byte = key_byte                  # 0..255
        self.crc16_polynomial = crc16_polynomial  # 1..0xFFFF
        self.alphabet = alphabet                  # 32 characters


def load(path):
    values = {}
    with open(path, "rb") as f:
        for number, raw in enumerate(f.read().decode("ascii").split("\n"), 1):
            line = re.sub(r"[ \t]#.*$", "", raw.replace("\r", "")).strip()
            if not line or line.startswith("#"):
                continue
            m = re.match(r"^([A-Za-z0-9_]+)[ \t]*=[ \t]*(.*)$", line)
            if not m:
                raise ValueError("{}:{}: not name = value".format(path, number))
            values[m.group(1)] = m.group(2)
    settings = SealingSettings(values["aes_key"].encode("ascii"),
                               int(values["scrambler_key_byte"], 16),
                               int(values["key_crc16_polynomial"], 16),
                               values["base32_alphabet"])
    if (len(settings.aes_key) != 32 or len(settings.alphabet) != 32 or
            len(set(settings.alphabet)) != 32 or
            not 0 <= settings.key_byte <= 0xFF or
            not 0 < settings.crc16_polynomial <= 0xFFFF):
        raise ValueError("{}: malformed sealing settings".format(path))
    return settings
