"""The container's key document: printing it the way the container's XML
printer does, and parsing a printed document back into its keys.

Texts are byte strings (the system's texts are 8-bit). The printed form:

    <licence>
        <keys>
            <key name="..." value="..." />
        </keys>
    </licence>

with four spaces per level and "\n" after every line. An attribute text is
escaped as & &amp;, < &lt;, > &gt;, " &quot;, ' &apos;, any byte below 0x20
as &#xHH; (upper-case hex); every other byte, high bytes included, is written
as it is. An attribute whose raw text contains a double quote is delimited by
single quotes instead of double quotes (the printer's own rule; the quote
inside is escaped all the same).
"""

from codes import XML_PARSING_ERROR, SealError

_ESCAPES = {ord("&"): b"&amp;", ord("<"): b"&lt;", ord(">"): b"&gt;",
            ord('"'): b"&quot;", ord("'"): b"&apos;"}
_ENTITIES = {b"amp": b"&", b"lt": b"<", b"gt": b">", b"quot": b'"',
             b"apos": b"'"}


def escape(text):
    out = bytearray()
    for c in text:
        if c in _ESCAPES:
            out += _ESCAPES[c]
        elif c < 0x20:
            out += b"&#x%02X;" % c
        else:
            out.append(c)
    return bytes(out)


def _attribute(name, text):
    quote = b"'" if b'"' in text else b'"'
    return name + b"=" + quote + escape(text) + quote


def print_document(keys):
    """The printed document of keys, a list of (name, value) byte pairs in
    document order (names unique). An empty list prints an empty keys
    element, which the container never seals."""
    lines = [b"<licence>"]
    if keys:
        lines.append(b"    <keys>")
        for name, value in keys:
            lines.append(b"        <key " + _attribute(b"name", name) + b" " +
                         _attribute(b"value", value) + b" />")
        lines.append(b"    </keys>")
    else:
        lines.append(b"    <keys />")
    lines.append(b"</licence>")
    return b"".join(line + b"\n" for line in lines)


def set_key(keys, name, value):
    """Stores value under name the container's way: an existing name keeps
    its position and takes the new value; a new name goes last."""
    for i, (existing, _) in enumerate(keys):
        if existing == name:
            keys[i] = (name, value)
            return
    keys.append((name, value))


# --- parsing -----------------------------------------------------------------

class _Parser:
    """A small XML reader: elements, attributes, character references, text,
    comments and a leading declaration. Enough for the key document; anything
    malformed raises SealError(XML_PARSING_ERROR)."""

    def __init__(self, text):
        self.s = text
        self.i = 0

    def fail(self, why):
        raise SealError(XML_PARSING_ERROR, "{} at {}".format(why, self.i))

    def skip_space(self):
        while self.i < len(self.s) and self.s[self.i] in b" \t\r\n":
            self.i += 1

    def starts(self, prefix):
        return self.s.startswith(prefix, self.i)

    def skip_misc(self):
        while True:
            self.skip_space()
            if self.starts(b"<?"):
                end = self.s.find(b"?>", self.i)
                if end < 0:
                    self.fail("unterminated declaration")
                self.i = end + 2
            elif self.starts(b"<!--"):
                end = self.s.find(b"-->", self.i)
                if end < 0:
                    self.fail("unterminated comment")
                self.i = end + 3
            else:
                return

    def name(self):
        start = self.i
        while (self.i < len(self.s) and
               self.s[self.i] not in b" \t\r\n/>=<'\"&"):
            self.i += 1
        if self.i == start:
            self.fail("name expected")
        return self.s[start:self.i]

    def unescape(self, raw):
        out = bytearray()
        i = 0
        while i < len(raw):
            if raw[i] != ord("&"):
                out.append(raw[i])
                i += 1
                continue
            end = raw.find(b";", i)
            if end < 0:
                self.fail("unterminated reference")
            ref = raw[i + 1:end]
            if ref in _ENTITIES:
                out += _ENTITIES[ref]
            elif ref[:2] in (b"#x", b"#X") or ref[:1] == b"#":
                try:
                    code = (int(ref[2:], 16) if ref[:2] in (b"#x", b"#X")
                            else int(ref[1:], 10))
                    out += chr(code).encode("utf-8")
                except (ValueError, OverflowError):
                    self.fail("bad character reference")
            else:
                self.fail("unknown entity")
            i = end + 1
        return bytes(out)

    def element(self):
        if not self.starts(b"<"):
            self.fail("element expected")
        self.i += 1
        tag = self.name()
        attributes = {}
        order = []
        while True:
            self.skip_space()
            if self.starts(b"/>"):
                self.i += 2
                return (tag, attributes, order, [])
            if self.starts(b">"):
                self.i += 1
                break
            attr = self.name()
            self.skip_space()
            if not self.starts(b"="):
                self.fail("= expected")
            self.i += 1
            self.skip_space()
            if self.i >= len(self.s) or self.s[self.i] not in b"'\"":
                self.fail("quote expected")
            quote = self.s[self.i:self.i + 1]
            end = self.s.find(quote, self.i + 1)
            if end < 0:
                self.fail("unterminated attribute")
            raw = self.s[self.i + 1:end]
            if b"<" in raw:
                self.fail("< inside an attribute")
            if attr in attributes:
                self.fail("repeated attribute")
            attributes[attr] = self.unescape(raw)
            order.append(attr)
            self.i = end + 1
        children = []
        while True:
            text_end = self.s.find(b"<", self.i)
            if text_end < 0:
                self.fail("unterminated element")
            self.i = text_end
            if self.starts(b"</"):
                self.i += 2
                if self.name() != tag:
                    self.fail("mismatched end tag")
                self.skip_space()
                if not self.starts(b">"):
                    self.fail("> expected")
                self.i += 1
                return (tag, attributes, order, children)
            if self.starts(b"<!--"):
                self.skip_misc()
                continue
            children.append(self.element())

    def document(self):
        self.skip_misc()
        root = self.element()
        self.skip_misc()
        if self.i != len(self.s):
            self.fail("content after the root element")
        return root


def parse_document(text):
    """The (name, value) pairs of a printed key document, in order; a key
    without a value attribute has the empty value.

    Raises SealError(XML_PARSING_ERROR) when the text is not well formed, has
    no licence/keys element, or has a key without a name attribute."""
    tag, _, _, children = _Parser(text).document()
    if tag != b"licence":
        raise SealError(XML_PARSING_ERROR, "root is not licence")
    keys_elements = [c for c in children if c[0] == b"keys"]
    if not keys_elements:
        raise SealError(XML_PARSING_ERROR, "no keys element")
    pairs = []
    for ctag, attributes, _, _ in keys_elements[0][3]:
        if ctag != b"key":
            continue
        if b"name" not in attributes:
            raise SealError(XML_PARSING_ERROR, "key without a name")
        pairs.append((attributes[b"name"], attributes.get(b"value", b"")))
    return pairs
