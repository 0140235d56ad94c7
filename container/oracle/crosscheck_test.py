"""Cross-checks the tallyvar command line against this independent reader and
sealer of the sealed text:
  - texts from `tallyvar seal` are byte-identical to the oracle's and read
    back to the same keys here;
  - texts sealed here read back with `tallyvar read`;
  - damaged or forged texts give the same result code from both.
Texts are read back through `tallyvar read --each`, one process for each mode
and key, every text's result checked against what the oracle says it must
print; a few single reads keep proving a refusal's exit code and empty
output. `tallyvar seal` has no batch form: each document is one process.

Usage: crosscheck_test.py --tallyvar PATH --conf SEALING_CONF [unittest args]
TALLYVAR_ORACLE_SEED picks another pseudo-random document set.
"""

import json
import os
import random
import struct
import subprocess
import sys
import unittest
import zlib

import checkedbase32
import keydocument
import rijndael
import sealedtext
import sealingconf
from codes import (CODEC_ERROR, CRC_ERROR, INVALID_ARGUMENT,
                   WRONG_HEADER_OR_TAILER, XML_PARSING_ERROR, SealError)
from crc import crc32

TALLYVAR = None
SETTINGS = None
_HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(_HERE, "..", "testdata", "fingerprint_mode1.golden")
DEVELOPMENT_CONF = os.path.join(_HERE, "..", "..", "config", "sealing.conf")
SEED = int(os.environ.get("TALLYVAR_ORACLE_SEED", "20261215"))

# (mode, key text): every mode with the default key material, and key texts
# of the kinds a vendor might use. Modes 2 and 3 use the first 32 bytes.
COMBINATIONS = [(mode, None) for mode in range(5)] + [
    (0, b"phrase zero"),
    (1, b"a key text & <more>"),
    (1, b""),
    (4, b"\xe9t\xe9 key"),
    (2, b"0123456789abcdefghijklmnopqrstuvwxyz!"),
    (3, b"k\xe9y of thirty-three bytes: -----"),
]

# Bytes a name or value may hold: XML specials, blanks, the line escape's
# backslash, control characters (line breaks included), high bytes alone and
# as UTF-8. Never NUL (the container's texts end there).
_TEXT_BYTES = (b"abcxyzABCXYZ0189 &<>\"'=;#/-_.\\\t\n\r\x01\x1f\x7f\x80\x9b\xa9\xe9\xff"
               + "é€".encode("utf-8"))


# Texts whose escaping is easy to get wrong, sealed before the random ones: a
# character reference that must be escaped, both quote characters (a value
# holding a double quote is delimited by single quotes), an empty name and
# value, '=' in a name and a value, outer blanks, control characters, a
# forged second line, backslashes and high bytes.
TRICKY = [(b"ref", b"x&#x41;y&#65;"), (b"quotes", b"say \"hi\" & 'bye'"),
          (b"", b""), (b"'na=me'", b"a=b=c"), (b"  blanks ", b" \t "),
          (b"ctl", b"\x01\x1f\x7f\x1b[2J"),
          (b"forged", b"x\nhost.macaddress=00\r\n"),
          (b"back\\slash", b"\\x41\\"),
          (b"high\xe9", b"\x80\x9f\xff\xc3\xa9\xe2\x82")]


def _random_text(rng, longest):
    return bytes(rng.choice(_TEXT_BYTES) for _ in range(rng.randint(0, longest)))


def random_document(rng):
    """(name, value) pairs to seal in order. Sometimes a name repeats, and
    sometimes a value is long."""
    pairs = []
    for _ in range(rng.randint(1, 7)):
        if pairs and rng.random() < 0.15:
            name = rng.choice(pairs)[0]
        else:
            name = _random_text(rng, 12)
        longest = 400 if rng.random() < 0.1 else 40
        pairs.append((name, _random_text(rng, longest)))
    return pairs


def stored_keys(pairs):
    keys = []
    for name, value in pairs:
        keydocument.set_key(keys, name, value)
    return keys


def escape(text, is_name):
    """The command line's line escape: a backslash as two, every byte outside
    printable ASCII (0x00 to 0x1F, 0x7F to 0xFF) as \\xHH (upper-case hex),
    '=' in a name as \\x3D; every other byte as it is."""
    out = bytearray()
    for c in text:
        if c == 0x5C:
            out += b"\\\\"
        elif c < 0x20 or c >= 0x7F or (is_name and c == 0x3D):
            out += b"\\x%02X" % c
        else:
            out.append(c)
    return bytes(out)


def lines(pairs):
    """name=value lines, escaped: what `tallyvar read` prints and `tallyvar
    seal` reads."""
    return b"".join(escape(name, True) + b"=" + escape(value, False) + b"\n"
                    for name, value in pairs)


def tallyvar(command, mode, key, stdin, extra=()):
    args = [TALLYVAR, command, "--mode", str(mode)] + list(extra)
    if key is not None:
        args += ["--key", key]
    done = subprocess.run(args, input=stdin, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


# The container's display texts of the codes a read can end in, as
# `tallyvar read --each` prints them after the code.
CODE_TEXTS = {CODEC_ERROR: b"Codec Error", CRC_ERROR: b"CRC Error",
              WRONG_HEADER_OR_TAILER: b"Wrong Header Or Tailer",
              XML_PARSING_ERROR: b"XML Parsing Error"}
# What `tallyvar read --each` exits with when any of its texts failed.
BATCH_FAILED = 10


def each_result(number, code, keys):
    """What `tallyvar read --each` prints for the text on line `number`:
    "text N" and its keys, or "text N: error CODE TEXT"."""
    if code == 0:
        return b"text %d\n" % number + lines(keys)
    return b"text %d: error %d %s\n" % (number, code, CODE_TEXTS[code])


def each_blocks(out):
    """`tallyvar read --each`'s output cut into one block per text at its
    "text N" line, the only kind of line without '='."""
    blocks = []
    for line in out.splitlines(keepends=True):
        if b"=" not in line or not blocks:
            blocks.append(b"")
        blocks[-1] += line
    return blocks


def by_mode_and_key(cases):
    """cases, each (mode, key, ...) first, grouped by their (mode, key) in
    the order each pair first comes, the cases of a group in their order."""
    groups = {}
    for case in cases:
        groups.setdefault(case[:2], []).append(case[2:])
    return groups.items()


class EachReading:
    """Reads many texts of one mode and key with one `tallyvar read --each`
    and checks every text's result against the oracle's."""

    def assert_each_reads(self, mode, key, cases):
        """cases: (where, text, code, keys), code and keys the oracle's. Each
        text's block of the output must be what the oracle says, labelled
        with its line; then the whole output, and the exit code: 10 when any
        text failed, else 0."""
        stdin = b"".join(text.encode("ascii") + b"\n" for _, text, _, _ in cases)
        code, out, err = tallyvar("read", mode, key, stdin, ["--each"])
        expected = [each_result(n, case_code, keys)
                    for n, (_, _, case_code, keys) in enumerate(cases, 1)]
        blocks = each_blocks(out)
        for n, (where, _, _, _) in enumerate(cases):
            self.assertEqual(blocks[n] if n < len(blocks) else b"", expected[n],
                             "line {}: {}".format(n + 1, where))
        self.assertEqual(out, b"".join(expected), "mode {} key {!r}".format(mode, key))
        failed = any(case_code != 0 for _, _, case_code, _ in cases)
        self.assertEqual(code, BATCH_FAILED if failed else 0,
                         "mode {} key {!r}: {!r}".format(mode, key, err))


def oracle_code(function):
    try:
        function()
    except SealError as error:
        return error.code
    return 0


class SealTest(unittest.TestCase):
    def test_tallyvar_seal_is_byte_identical_and_reads_back(self):
        rng = random.Random(SEED)
        for mode, key in COMBINATIONS:
            for pairs in [TRICKY] + [random_document(rng) for _ in range(3)]:
                where = "seed {} mode {} key {!r} input {!r}".format(
                    SEED, mode, key, lines(pairs))
                code, out, err = tallyvar("seal", mode, key, lines(pairs))
                self.assertEqual(code, 0, where + " " + repr(err))
                text = out.decode("ascii").rstrip("\n")
                self.assertEqual(text,
                                 sealedtext.seal(pairs, mode, key, SETTINGS),
                                 where)
                self.assertEqual(sealedtext.read(text, mode, key, SETTINGS),
                                 stored_keys(pairs), where)

    def test_golden_fingerprint_with_the_settings_in_use(self):
        # The golden file was sealed with the development settings. Its keys,
        # sealed by tallyvar with the settings of this build, must be what
        # the oracle seals; with the development settings, the golden text
        # itself, byte for byte.
        with open(GOLDEN, "rb") as file:
            golden = file.read().decode("ascii").strip()
        development = sealingconf.load(DEVELOPMENT_CONF)
        keys = sealedtext.read(golden, 1, None, development)
        code, out, err = tallyvar("seal", 1, None, lines(keys))
        self.assertEqual(code, 0, repr(err))
        text = out.decode("ascii").rstrip("\n")
        self.assertEqual(text, sealedtext.seal(keys, 1, None, SETTINGS))
        self.assertEqual(sealedtext.read(text, 1, None, SETTINGS), keys)
        if vars(SETTINGS) == vars(development):
            self.assertEqual(text, golden)

    def test_refusals_match(self):
        # The command line refuses before the container is asked: no pairs is
        # its bad input (12), a short key text a usage error (64).
        cases = [  # label, input, mode, key text, the command line's exit code
            ("no pairs", b"", 1, None, 12),
            ("short AES key, mode 2", b"a=1\n", 2, b"x" * 31, 64),
            ("short AES key, mode 3", b"a=1\n", 3, b"", 64),
        ]
        for label, stdin, mode, key, exit_code in cases:
            pairs = [tuple(line.split(b"=", 1)) for line in stdin.splitlines()]
            code, out, _ = tallyvar("seal", mode, key, stdin)
            self.assertEqual((code, out), (exit_code, b""), label)
            self.assertEqual(oracle_code(
                lambda: sealedtext.seal(pairs, mode, key, SETTINGS)),
                INVALID_ARGUMENT, label)


class ReadTest(EachReading, unittest.TestCase):
    def test_oracle_texts_read_back_with_tallyvar(self):
        rng = random.Random(SEED + 1)
        for mode, key in COMBINATIONS:
            cases = []
            for _ in range(2):
                pairs = random_document(rng)
                text = sealedtext.seal(pairs, mode, key, SETTINGS)
                where = "seed {} mode {} key {!r} input {!r} text {}".format(
                    SEED + 1, mode, key, lines(pairs), text)
                cases.append((where, text, 0, stored_keys(pairs)))
            self.assert_each_reads(mode, key, cases)
            # JSON: one line a text, the same keys in order, each byte the
            # code point of its number, printable ASCII.
            code, out, err = tallyvar(
                "read", mode, key,
                b"".join(text.encode("ascii") + b"\n" for _, text, _, _ in cases),
                ["--each", "--json"])
            self.assertEqual(code, 0, "mode {} key {!r}: {!r}".format(mode, key, err))
            printed = out.split(b"\n")
            self.assertEqual(len(printed), len(cases) + 1, repr(out))
            self.assertEqual(printed[-1], b"", repr(out))
            for n, (where, _, _, keys) in enumerate(cases, 1):
                line = printed[n - 1]
                self.assertTrue(all(0x20 <= c < 0x7F for c in line), where + repr(line))
                self.assertEqual(
                    json.loads(line, object_pairs_hook=list),
                    [("line", n), ("keys", [(name.decode("latin-1"), value.decode("latin-1"))
                                            for name, value in keys])], where)

    def test_window_form_and_printed_document(self):
        pairs = [(b"host.hostname", b"DESK-01"),
                 (b"host.note", b'say "hi" & <go>')]
        text = sealedtext.seal(pairs, 1, None, SETTINGS)
        window = "FINGERPRINT:[\r\n{}\r\n]\r\n".format(text).encode("ascii")
        self.assertEqual(tallyvar("read", 1, None, window)[:2],
                         (0, lines(pairs)))
        done = subprocess.run([TALLYVAR, "read", "--xml"],
                              input=text.encode("ascii"), capture_output=True,
                              timeout=60)
        self.assertEqual((done.returncode, done.stdout),
                         (0, keydocument.print_document(pairs)))


# --- damaged and forged texts --------------------------------------------------

DOCUMENT = keydocument.print_document([(b"host.fpguid", b"{0F1E2D3C}"),
                                       (b"host.hostname", b"DESK-01")])
WRAPPED = sealedtext.HEAD + DOCUMENT + sealedtext.TAIL


def _zipped(wrapped, stored_length=None):
    length = len(wrapped) if stored_length is None else stored_length
    return zlib.compress(wrapped, 9) + struct.pack("<I", length)


def _forge(payload, mode=1):
    """Every CRC right, the payload as given."""
    return sealedtext.seal_bytes(payload, mode, None, SETTINGS)


def _forge_aes(mode, stored_size):
    """A mode 2 or 3 text whose padded block states stored_size, its inner
    CRC right."""
    block = _zipped(WRAPPED)
    p = (len(block) + 8 + 31) // 32 * 32
    padded = bytearray(p)
    padded[:len(block)] = block
    padded[p - 8:p - 4] = struct.pack("<I", stored_size)
    padded[p - 4:] = struct.pack("<I", crc32(padded[:p - 8]))
    if mode == 2:
        body = rijndael.ecb_encrypt(SETTINGS.aes_key, 32, bytes(padded))
    else:
        body = rijndael.cbc_encrypt(SETTINGS.aes_key, bytes(16), bytes(padded))
    return checkedbase32.encode(body + struct.pack("<I", crc32(body)),
                                SETTINGS.alphabet)


def _replace(text, i, ch):
    return text[:i] + ch + text[i + 1:]


def _next_char(ch):
    alphabet = SETTINGS.alphabet
    return alphabet[(alphabet.index(ch) + 1) % 32]


def damaged_cases():
    """(label, text, mode, key text, code) for texts both sides must refuse
    with that code."""
    a = SETTINGS.alphabet
    good = sealedtext.seal_document(DOCUMENT, 1, None, SETTINGS)
    mid = len(good) // 2
    last_value = a.index(good[-1])
    # the last character of this length carries fill bits; flip the lowest
    fill = len(good) * 5 - (len(good) * 5 // 8) * 8
    assert fill > 0, "pick a document whose text ends in fill bits"
    block = sealedtext.wrap(DOCUMENT, 1)
    scrambled = sealedtext.scrambler.scramble(block, SETTINGS.key_byte)
    markup = lambda xml: _forge(_zipped(sealedtext.HEAD + xml + sealedtext.TAIL))
    p_minus_8 = (len(_zipped(WRAPPED)) + 8 + 31) // 32 * 32 - 8
    return [
        # the base-32 layer
        ("empty text", "", 1, None, CODEC_ERROR),
        ("character outside the alphabet", _replace(good, mid, "*"), 1, None, CODEC_ERROR),
        ("lower-case letter", _replace(good, mid, good[mid].lower()
                                       if good[mid].isalpha() else "a"), 1, None, CODEC_ERROR),
        ("one character fewer", good[:-1], 1, None, CODEC_ERROR),
        ("one character more", good + a[0], 1, None, CODEC_ERROR),
        ("non-zero fill bits", good[:-1] + a[last_value ^ 1], 1, None, CODEC_ERROR),
        ("one character changed", _replace(good, mid, _next_char(good[mid])), 1, None, CRC_ERROR),
        ("framing of nothing", a[0] * 7, 1, None, CODEC_ERROR),
        # the block CRC and the cipher
        ("block CRC wrong", checkedbase32.encode(scrambled + bytes(4), a), 1, None, CRC_ERROR),
        ("wrong key text", sealedtext.seal_document(DOCUMENT, 1, b"one", SETTINGS), 1, b"two", CODEC_ERROR),
        ("mode 0 text read as mode 3", sealedtext.seal_document(DOCUMENT, 0, None, SETTINGS), 3, None, CODEC_ERROR),
        ("mode 3 text read as mode 2", sealedtext.seal_document(DOCUMENT, 3, None, SETTINGS), 2, None, CRC_ERROR),
        ("mode 3, wrong AES key", sealedtext.seal_document(DOCUMENT, 3, None, SETTINGS), 3, b"K" * 32, CRC_ERROR),
        ("mode 3, stored size beyond the block", _forge_aes(3, p_minus_8 + 1), 3, None, CODEC_ERROR),
        ("mode 2, stored size 0xFFFFFFFF", _forge_aes(2, 0xFFFFFFFF), 2, None, CODEC_ERROR),
        ("mode 3, stored size one short", _forge_aes(3, len(_zipped(WRAPPED)) - 1), 3, None, CODEC_ERROR),
        # compression and the stored length
        ("not a zlib stream", _forge(b"plain bytes, not deflate"), 1, None, CODEC_ERROR),
        ("stored length one more", _forge(_zipped(WRAPPED, len(WRAPPED) + 1)), 1, None, CODEC_ERROR),
        ("stored length one less", _forge(_zipped(WRAPPED, len(WRAPPED) - 1)), 1, None, CODEC_ERROR),
        ("stored length 0xFFFFFFFF", _forge(_zipped(WRAPPED, 0xFFFFFFFF)), 1, None, CODEC_ERROR),
        ("no stored length", _forge(zlib.compress(WRAPPED, 9)), 1, None, CODEC_ERROR),
        # markers
        ("head marker wrong", _forge(_zipped(b"LFHEAD_(" + DOCUMENT + sealedtext.TAIL)), 1, None, WRONG_HEADER_OR_TAILER),
        ("tail marker wrong", _forge(_zipped(sealedtext.HEAD + DOCUMENT + b"]_LFTAIX")), 1, None, WRONG_HEADER_OR_TAILER),
        ("head marker only", _forge(_zipped(sealedtext.HEAD)), 1, None, WRONG_HEADER_OR_TAILER),
        ("uncompressed, no markers", _forge(DOCUMENT, 0), 0, None, WRONG_HEADER_OR_TAILER),
        # the document
        ("empty document", markup(b""), 1, None, XML_PARSING_ERROR),
        ("unterminated document", markup(b"<licence><keys>"), 1, None, XML_PARSING_ERROR),
        ("root other than licence", markup(b"<keys />"), 1, None, XML_PARSING_ERROR),
        ("licence without keys", markup(b"<licence />"), 1, None, XML_PARSING_ERROR),
        ("key without a name", markup(b'<licence><keys><key value="1" /></keys></licence>'), 1, None, XML_PARSING_ERROR),
    ]


class DamagedTextTest(EachReading, unittest.TestCase):
    def test_both_sides_refuse_with_the_same_code(self):
        cases = [("{}: mode {} key {!r} text {!r}".format(label, mode, key, text),
                  text, mode, key, expected)
                 for label, text, mode, key, expected in damaged_cases()]
        for where, text, mode, key, expected in cases:
            self.assertEqual(oracle_code(
                lambda: sealedtext.read(text, mode, key, SETTINGS)), expected, where)
        # tallyvar reads them by mode and key in one process each, but for
        # the empty text, which --each skips as a blank line.
        batched = [(mode, key, where, text, expected, None)
                   for where, text, mode, key, expected in cases if text]
        for (mode, key), group in by_mode_and_key(batched):
            self.assert_each_reads(mode, key, group)
        # A single read exits with the code and prints nothing: the empty
        # text, and the first text of every code.
        codes = set()
        for where, text, mode, key, expected in cases:
            if text and expected in codes:
                continue
            codes.add(expected)
            code, out, _ = tallyvar("read", mode, key, text.encode("ascii") + b"\n")
            self.assertEqual((code, out), (expected, b""), where)

    def test_random_forgeries_get_the_same_code(self):
        """Texts whose CRCs are right but whose inner layers are random:
        arbitrary blocks, random zlib streams with a right or random stored
        length, marked payloads that are no document. Forged documents are
        left to the table above: how lenient a reader's XML parsing is goes
        beyond the sealed text's format."""
        rng = random.Random(SEED + 2)
        forgeries = []
        for n in range(60):
            mode = rng.choice([0, 1, 2, 3, 4])
            content = bytes(rng.randrange(256) for _ in range(rng.randint(0, 80)))
            kind = n % 3
            if kind == 0:
                payload = content
            else:
                wrapped = (content if kind == 1 else
                           sealedtext.HEAD + b"x" + content + sealedtext.TAIL)
                if mode in (1, 2, 3):
                    length = rng.choice([len(wrapped), rng.randrange(1 << 32)])
                    payload = _zipped(wrapped, length)
                else:
                    payload = wrapped
            text = _forge(payload, mode)
            where = "seed {} mode {} payload {}".format(SEED + 2, mode,
                                                        payload.hex())
            expected = oracle_code(
                lambda: sealedtext.read(text, mode, None, SETTINGS))
            self.assertNotEqual(expected, 0, where)
            forgeries.append((mode, None, where, text, expected, None))
        for (mode, key), group in by_mode_and_key(forgeries):
            self.assert_each_reads(mode, key, group)


def main():
    global TALLYVAR, SETTINGS
    args = sys.argv[1:]
    for option in ("--tallyvar", "--conf"):
        if option not in args:
            sys.exit("usage: crosscheck_test.py --tallyvar PATH --conf PATH")
    TALLYVAR = args[args.index("--tallyvar") + 1]
    SETTINGS = sealingconf.load(args[args.index("--conf") + 1])
    rest = [a for i, a in enumerate(args)
            if a not in ("--tallyvar", "--conf") and
            (i == 0 or args[i - 1] not in ("--tallyvar", "--conf"))]
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
