#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: fuzz/<area>/corpus/<target>/<seed>.

Every seed is made here, from nothing but this script (and sox, oggenc and openssl for the sound
files and the enciphered data files), so that the corpora can be read, checked and made again.
Each seed is small and shows one shape of its format; the fuzzer finds the rest. Run it from
anywhere; it replaces the files it writes and leaves others alone.
"""

import base64
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

FUZZ = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(FUZZ)


def put(area, target, name, data):
    path = os.path.join(FUZZ, area, "corpus", target, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(path, "wb") as out:
        out.write(data)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


# --- the enciphered data-file layer -----------------------------------------------------------

def build_keys():
    text = open(os.path.join(ROOT, "cmake", "EmbrKeys.cmake")).read()

    def value(name):
        return re.search(r'set\(%s "([0-9A-Fa-f]+)"' % name, text).group(1)

    return value("EMBR_DATA_KEY"), value("EMBR_DATA_IV"), value("EMBR_DATA_SEALED_MSG"), int(value("EMBR_DATA_HIDDEN_BYTE"), 16)


def aes(data, key, iv, decrypt=False):
    command = ["openssl", "enc", "-aes-256-cbc", "-K", key, "-iv", iv]
    if decrypt:
        command.append("-d")
    return subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True).stdout


def machines():
    """The type-0 and type-1 (key, vector) pairs of the default build, in hexadecimal."""
    key, iv, sealed, hidden = build_keys()
    plain = bytes(b ^ hidden for b in aes(bytes.fromhex(sealed), key, iv, decrypt=True))
    return (key, iv), (plain[:32].hex(), plain[32:48].hex())


# --- small binary formats ----------------------------------------------------------------------

def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, colour_type, depth, rows, extra=b"", interlace=0):
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


def apng():
    """Two frames of 2 x 2: the default image and a second frame blended over its right half."""
    rows = [b"\xff\x00\x00\xff" * 2, b"\x00\x00\xff\xff" * 2]
    header = struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)
    actl = png_chunk(b"acTL", struct.pack(">II", 2, 0))
    fctl0 = png_chunk(b"fcTL", struct.pack(">IIIIIHHBB", 0, 2, 2, 0, 0, 1, 10, 0, 0))
    idat = png_chunk(b"IDAT", zlib.compress(b"".join(b"\x00" + r for r in rows)))
    fctl1 = png_chunk(b"fcTL", struct.pack(">IIIIIHHBB", 1, 1, 2, 1, 0, 1, 10, 1, 1))
    fdat = png_chunk(b"fdAT", struct.pack(">I", 2) + zlib.compress(b"\x00\x00\xff\x00\x80" * 2))
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + actl + fctl0 + idat + fctl1 + fdat + png_chunk(b"IEND", b"")


def ttf(composite=False, instructions=False):
    """A TrueType font of its own: .notdef, a square for "A", a triangle for "B" and, when asked,
    a composite "C" made of both and a glyph with a few hinting instructions."""

    def simple(contours, program=b""):
        points = [p for contour in contours for p in contour]
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
        end = -1
        for contour in contours:
            end += len(contour)
            out += struct.pack(">H", end)
        out += struct.pack(">H", len(program)) + program
        out += b"\x01" * len(points)
        x = y = 0
        dx = b""
        dy = b""
        for px, py in points:
            dx += struct.pack(">h", px - x)
            dy += struct.pack(">h", py - y)
            x, y = px, py
        return out + dx + dy

    glyphs = [
        b"",
        simple([[(100, 0), (100, 700), (600, 700), (600, 0)]]),
        simple([[(50, 0), (350, 700), (650, 0)]], b"\xb0\x01\x4b" if instructions else b""),
    ]
    if composite:
        # ARG_1_AND_2_ARE_WORDS | ARGS_ARE_XY_VALUES | MORE_COMPONENTS, then the last component.
        glyphs.append(struct.pack(">hhhhh", -1, 50, 0, 900, 700) + struct.pack(">HHhh", 0x0023, 1, 0, 0)
                      + struct.pack(">HHhh", 0x0003, 2, 300, 0))
    count = len(glyphs)
    glyf = b""
    loca = b""
    for glyph in glyphs:
        if len(glyph) % 2:
            glyph += b"\x00"
        loca += struct.pack(">H", len(glyf) // 2)
        glyf += glyph
    loca += struct.pack(">H", len(glyf) // 2)

    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                       0, 0, 900, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 1000, 0, 0, 900, 1, 0, 0, 0, 0, 0, 0, 0, count)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, count, 8, 2, 8, 2, 2, 0, 0, 0, 0, 16, 8, 2, 1)
    hmtx = b"".join(struct.pack(">Hh", 700, 50) for _ in range(count))
    last = 0x40 + count - 1
    seg_count = 2
    cmap4 = struct.pack(">HHHHHHH", 4, 16 + 8 * seg_count, 0, 2 * seg_count, 4, 1, 0)
    cmap4 += struct.pack(">HH", last, 0xFFFF) + b"\x00\x00" + struct.pack(">HH", 0x41, 0xFFFF)
    cmap4 += struct.pack(">hh", 1 - 0x41, 1) + struct.pack(">HH", 0, 0)
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + cmap4
    names = [(1, "Fuzz"), (2, "Regular"), (4, "Fuzz Regular")]
    strings = b""
    records = b""
    for name_id, text in names:
        encoded = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(encoded), len(strings))
        strings += encoded
    name = struct.pack(">HHH", 0, len(names), 6 + 12 * len(names)) + records + strings
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca, b"maxp": maxp,
              b"name": name, b"post": post}
    out = struct.pack(">IHHHH", 0x00010000, len(tables), 128, 3, len(tables) * 16 - 128)
    offset = 12 + 16 * len(tables)
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        checksum = sum(struct.unpack(">%dI" % ((len(data) + 3) // 4), data + b"\x00" * (-len(data) % 4))) & 0xFFFFFFFF
        out += tag + struct.pack(">III", checksum, offset + len(body), len(data))
        body += data + b"\x00" * (-len(data) % 4)
    return out + body


def ogg(seconds, channels, tone, serial):
    work = tempfile.mkdtemp()
    try:
        wav = os.path.join(work, "in.wav")
        out = os.path.join(work, "out.ogg")
        subprocess.run(["sox", "-R", "-n", "-r", "8000", "-c", str(channels), "-b", "16", wav, "synth", str(seconds), "sine", str(tone)], check=True)
        subprocess.run(["oggenc", "-Q", "-q", "-1", "-s", str(serial), "-o", out, wav], check=True)
        return open(out, "rb").read()
    finally:
        shutil.rmtree(work)


def xtea_encrypt(data, key):
    out = b""
    for i in range(0, len(data), 8):
        v0, v1 = struct.unpack("<II", data[i:i + 8])
        total = 0
        for _ in range(32):
            v0 = (v0 + ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (total + key[total & 3]))) & 0xFFFFFFFF
            total = (total + 0x9E3779B9) & 0xFFFFFFFF
            v1 = (v1 + ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (total + key[(total >> 11) & 3]))) & 0xFFFFFFFF
        out += struct.pack("<II", v0, v1)
    return out


FRAMING_KEY = (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)


def game_frame(body, checksum=False, xtea=False):
    payload = body
    if xtea:
        inner = u16(len(body)) + body
        inner += b"\x00" * (-len(inner) % 8)
        payload = xtea_encrypt(inner, FRAMING_KEY)
    if checksum:
        payload = u32(zlib.adler32(payload)) + payload
    return u16(len(payload)) + payload


def game_string(text):
    return u16(len(text)) + text


def relay_packet(session, number, third, payload=b""):
    body = u32(session) + u32(number) + u32(third) + payload
    return u16(len(body)) + body


# --- the seeds of each target ------------------------------------------------------------------

def core():
    put("core", "binarytree_fuzzer", "one-node", b"\xfe\x01abc\xff")
    put("core", "binarytree_fuzzer", "children-and-escapes", b"\xfe\x02\xfd\xfe\x05\xfe\x03\x00\x04hi\xff\xfe\x04\x07\x08\xff\x09\xff")
    put("core", "binarytree_fuzzer", "nested", b"\xfe\x00\xfe\x01\xfe\x02\xfe\x03\x10\x20\xff\xff\xff\xff")

    (key0, iv0), (key1, iv1) = machines()
    plain = b"Module\n  name: sample\n"
    put("core", "datafile_fuzzer", "markup-type0", b"\x00" + aes(plain, key0, iv0))
    put("core", "datafile_fuzzer", "image-type0-empty-plain", b"\x01" + aes(b"", key0, iv0))
    put("core", "datafile_fuzzer", "script-type1", b"\x02" + aes(b"print('a script')\n" * 3, key1, iv1))
    put("core", "datafile_fuzzer", "type1-not-a-cipher-text", b"\x03" + b"\x11" * 31)
    put("core", "datafile_fuzzer", "empty-file", b"\x00")

    settings = ("window-size: 800 600\nfullscreen: false\nlast-account: \"someone \\\"quoted\\\"\"\n"
                "servers:\n  - one.example\n  - two.example\nhotkeys:\n  ctrl+f: toggle\n  ~\nmotd: |\n  line one\n  line two\n")
    put("core", "settings_fuzzer", "plain-settings", b"\x01" + settings.encode())
    put("core", "settings_fuzzer", "inline-list-and-null", b"\x01" + b"recent: [a, b, \"c, d\"]\nempty: ~\n")
    put("core", "settings_fuzzer", "bad-indentation", b"\x01" + b"a: 1\n   b: 2\n")
    put("core", "settings_fuzzer", "enciphered-on-disk", b"\x00" + aes(settings.encode(), key0, iv0))
    put("core", "settings_fuzzer", "damaged-on-disk", b"\x00" + aes(settings.encode(), key0, iv0)[:-5])

    put("core", "module_fuzzer", "plain",
        "Module\n  name: m0\n  description: the first\n  author: us\n  version: 1.0\n  autoload: true\n"
        "  autoload-priority: 100\n  sandboxed: true\n  scripts:\n    - main\n    - ../other/helper.lua\n"
        "  @onLoad: |\n    init()\n  @onUnload: terminate()\n")
    put("core", "module_fuzzer", "cycle",
        "Module\n  name: a\n  dependencies:\n    - b\n----\nModule\n  name: b\n  dependencies: [c]\n"
        "----\nModule\n  name: c\n  dependencies:\n    - a\n  load-later:\n    - b\n")
    put("core", "module_fuzzer", "bad-values", "Module\n  name: m0\n  autoload: maybe\n  autoload-priority: high\n")
    put("core", "module_fuzzer", "same-name-twice", "Module\n  name: twin\n  version: 1\n----\nModule\n  name: twin\n  version: 2\n")

    def zipped(entries, compression):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", compression) as archive:
            for name, data in entries:
                entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
                entry.compress_type = compression
                archive.writestr(entry, data)
        return buffer.getvalue()

    put("core", "zip_fuzzer", "stored", zipped([("readme.txt", "hello"), ("data/a.bin", b"\x00\x01\x02")], zipfile.ZIP_STORED))
    put("core", "zip_fuzzer", "deflated", zipped([("things/one.ekx", "x" * 200), ("things/deeper/two.ekx", "y" * 50)],
                                                  zipfile.ZIP_DEFLATED))
    put("core", "zip_fuzzer", "directory-entry", zipped([("empty/", ""), ("empty/file", "z")], zipfile.ZIP_STORED))
    # A stored entry whose central record claims almost 4 GiB and holds nothing.
    claims = bytearray(zipped([("big.bin", "")], zipfile.ZIP_STORED))
    central = claims.find(b"PK\x01\x02")
    claims[central + 24:central + 28] = u32(0xFE000000)
    put("core", "zip_fuzzer", "claims-4gib", bytes(claims))


def util():
    put("util", "crypt_fuzzer", "base64", b"\x00" + base64.b64encode(b"any text at all\x00\xff"))
    put("util", "crypt_fuzzer", "base64-padding", b"\x00QQ==")
    put("util", "crypt_fuzzer", "base64-bad-character", b"\x00QU*D")
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = compressor.compress(b"abcabcabc" * 40) + compressor.flush()
    put("util", "crypt_fuzzer", "raw-deflate", b"\x01" + stream)
    put("util", "crypt_fuzzer", "inflate-base64-text", b"\x01" + base64.b64encode(stream))
    put("util", "crypt_fuzzer", "protected-string", b"\x02" + base64.b64encode(b"\x01\x02\x03\x04sealed text"))
    put("util", "crypt_fuzzer", "machine-identifier", b"\x03" + base64.b64encode(bytes(range(20))))

    for name, kind, text in [("colour-hex", 0, "#ff8000"), ("colour-hex-alpha", 0, "#10203040"), ("colour-name", 0, " darkTeal"),
                             ("point", 1, "10 -20"), ("point-float", 2, "1.5 -0.25"), ("rect", 3, "0 0 32 16"),
                             ("rect-float", 4, "0.5 1 2.25 3"), ("size", 5, "640 480"), ("size-float", 6, "1.75 2")]:
        put("util", "valuecast_fuzzer", name, bytes([kind]) + text.encode())


def sound():
    if not (shutil.which("sox") and shutil.which("oggenc")):
        print("make_seeds: sox and oggenc are needed for the Ogg seeds; left as they are", file=sys.stderr)
        return
    mono = ogg(0.05, 1, 440, 1)
    stereo = ogg(0.03, 2, 660, 2)
    put("sound", "ogg_fuzzer", "mono", mono)
    put("sound", "ogg_fuzzer", "stereo", stereo)
    put("sound", "ogg_fuzzer", "chained-mono-stereo", mono + stereo)


def graphics():
    put("graphics", "png_fuzzer", "rgba-2x2", png(2, 2, 6, 8, [b"\xff\x00\x00\xff\x00\xff\x00\x80", b"\x00\x00\xff\x00\xff\xff\xff\xff"]))
    put("graphics", "png_fuzzer", "grey-3x1", png(3, 1, 0, 8, [b"\x00\x80\xff"]))
    put("graphics", "png_fuzzer", "palette-trns", png(2, 1, 3, 8, [b"\x00\x01"],
                                                      png_chunk(b"PLTE", b"\xff\x00\x00\x00\xff\x00") + png_chunk(b"tRNS", b"\x80")))
    put("graphics", "png_fuzzer", "rgb16-1x1", png(1, 1, 2, 16, [b"\x12\x34\x56\x78\x9a\xbc"]))
    put("graphics", "png_fuzzer", "grey-alpha-4bit-palette", png(4, 1, 3, 4, [b"\x01\x23"], png_chunk(b"PLTE", bytes(range(12)))))
    put("graphics", "png_fuzzer", "animated", apng())

    put("graphics", "ttf_fuzzer", "two-glyphs.ttf", ttf())
    put("graphics", "ttf_fuzzer", "composite.ttf", ttf(composite=True))
    put("graphics", "ttf_fuzzer", "hinted.ttf", ttf(instructions=True))

    put("graphics", "fontdesc_fuzzer", "bitmap",
        b"\x00Font\n  name: fuzz\n  texture: sheet\n  height: 8\n  glyph-size: 6 8\n  y-offset: 1\n  spacing: 1 0\n"
        b"  space-width: 3\n  default: true\n  smaller: small\n  smaller-by: 2\n")
    put("graphics", "fontdesc_fuzzer", "bitmap-fixed-width",
        b"\x00Font\n  name: fixed\n  texture: /sheet.png\n  texture-source: missing\n  height: 8\n  glyph-size: 6 8\n"
        b"  first-glyph: 33\n  fixed-glyph-width: 5\n  glyph-extra-width: 1 1\n  spacer-no-spacing: true\n")
    put("graphics", "fontdesc_fuzzer", "bitmap-self-smaller",
        b"\x00Font\n  name: loop\n  texture: sheet\n  height: 8\n  glyph-size: 6 8\n  smaller: fuzz\n")
    put("graphics", "fontdesc_fuzzer", "truetype",
        b"\x01Font\n  name: outline\n  glyph-spacing:\n    12:\n      a: 1.5\n      \xc3\xa9: -1\n    bad:\n      b: 2\n")

    put("graphics", "particle_fuzzer", "effect",
        "Particle\n  name: spark\n  duration: 0.2 0.4\n  velocity: 20 40\n  velocity-angle: 0 360\n"
        "  acceleration: 5\n  size: 4 4\n  final-size: 1 1\n  colors: #ffff00ff #ff000000\n  colors-stops: 0 1\n"
        "  texture: particle\n  composition-mode: addition\n"
        "Effect\n  name: sparks\n  description: a few sparks\n  System\n    Emitter\n      position: 0 0\n"
        "      duration: 0.3\n      burst-rate: 20\n      burst-count: 3\n      particle-type: spark\n"
        "    GravityAffector\n      angle: 270\n      gravity: 9.8\n")
    put("graphics", "particle_fuzzer", "attraction",
        "Particle\n  name: dot\n  min-duration: 0.1\n  max-duration: 0.3\n  position-radius: 2 6\n  position-angle: 0 90\n"
        "  ignore-physics-after: 0.1\n"
        "Effect\n  name: pull\n  System\n    Emitter\n      delay: 0.05\n      burst-rate: 50\n      burst-count: 2\n"
        "      particle-type: dot\n    AttractionAffector\n      position: 10 10\n      acceleration: 30\n"
        "      reduction: 0.5\n      repelish: true\n      delay: 0.1\n      duration: 0.5\n")
    put("graphics", "particle_fuzzer", "unequal-colours", "Particle\n  name: bad\n  colors: red blue\n  colors-stops: 0\n")
    put("graphics", "particle_fuzzer", "unknown-type", "Effect\n  name: orphan\n  System\n    Emitter\n      particle-type: none\n")


def ksml():
    put("ksml", "ksml_fuzzer", "nodes",
        "Root\n  name: value\n  quoted: \"a \\\"b\\\" \\n c\"\n  list:\n    - one\n    - two\n  inline: [x, \"y, z\", w]\n"
        "  null: ~\n  // a comment\n  child\n    deep: 1\n")
    put("ksml", "ksml_fuzzer", "blocks", "text: |\n  first\n\n  third\nkeep: |+\n  kept\n\nstrip: |-\n  stripped\nafter: 1\n")
    put("ksml", "ksml_fuzzer", "odd-indentation", "a\n   b: 1\n")
    put("ksml", "ksml_fuzzer", "tab", "a\n\tb: 1\n")


def input_():
    put("input", "cursors_fuzzer", "cursors",
        "Cursors\n  default:\n    image: cursor\n    hot-spot: 0 0\n  text:\n    image: /cursor.png\n    hot-spot: 16 16\n"
        "  wide:\n    image: wide\n    hot-spot: 40 -3\n")
    put("input", "cursors_fuzzer", "missing-parts", "Cursors\n  nohotspot:\n    image: cursor\n  noimage:\n    hot-spot: 1 1\n")
    put("input", "cursors_fuzzer", "no-cursors-node", "Something\n  else: 1\n")


def net():
    put("net", "inputmessage_fuzzer", "typed-reads", bytes([8, 0, 1, 2, 7, 3, 8, 12, 11]) + b"\x01\x02\x00\x03\x00abc" + bytes(range(32)))
    put("net", "inputmessage_fuzzer", "positions", bytes([5, 10, 9 + 16 * 3, 14 + 32, 5, 6]) + bytes(range(40)))

    parsed = b"\x01" + game_string(b"hello") + u32(7)
    for target in ("framing_fuzzer", "directframing_fuzzer"):
        put("net", target, "plain-frames", b"\x00" + game_frame(parsed) + game_frame(b"") + game_frame(b"\x02\x00"))
        put("net", target, "checksum", b"\x01" + game_frame(parsed, checksum=True) + game_frame(b"\xaa", checksum=True))
        put("net", target, "xtea", b"\x02" + game_frame(parsed, xtea=True))
        put("net", target, "checksum-xtea", b"\x03" + game_frame(parsed, checksum=True, xtea=True) + game_frame(b"x" * 9, True, True))
        put("net", target, "too-large", b"\x00" + u16(0xFFFF) + b"\x00" * 16)

    put("net", "httpblock_fuzzer", "two-answers",
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n")
    put("net", "httpblock_fuzzer", "unfinished", "HTTP/1.1 200 OK\r\nX: y\r\n\r")
    put("net", "httpblock_fuzzer", "beyond-the-buffer", "A" * 65536 + "\r\n\r\nB\r\n\r\n")
    put("net", "httpblock_fuzzer", "delimiter-at-the-edge", "C" * 65531 + "\r\n\r\nD\r\n\r\n")


def proxy():
    frame = u16(3) + b"abc"
    put("proxy", "relaypacket_fuzzer", "pong", (u32(0) + u32(0) + u32(12345))[0:12])
    put("proxy", "relaypacket_fuzzer", "data", u32(7) + u32(1) + u32(0) + frame)
    put("proxy", "relaypacket_fuzzer", "end", u32(7) + u32(0xFFFFFFFF) + u32(0))
    put("proxy", "relaypacket_fuzzer", "short-frame", u32(7) + u32(1) + u32(0) + u16(10) + b"ab")

    put("proxy", "relaystream_fuzzer", "in-order",
        relay_packet(0, 0, 99) + relay_packet(1, 1, 0, frame) + relay_packet(1, 2, 0, u16(1) + b"z") + relay_packet(2, 1, 0, frame))
    put("proxy", "relaystream_fuzzer", "out-of-order-and-twice",
        relay_packet(1, 2, 1, u16(1) + b"b") + relay_packet(1, 1, 0, u16(1) + b"a") + relay_packet(1, 2, 1, u16(1) + b"b")
        + relay_packet(2, 0xFFFFFFFF, 0))
    put("proxy", "relaystream_fuzzer", "too-short-length", u16(5) + b"\x00" * 5)
    put("proxy", "relaystream_fuzzer", "malformed-frame", relay_packet(1, 1, 0, u16(40) + b"short") + relay_packet(2, 1, 0, frame))
    put("proxy", "relaystream_fuzzer", "far-ahead", relay_packet(1, 600, 0, frame) + relay_packet(2, 3, 0, frame))

    put("proxy", "session_fuzzer", "in-order", bytes([0, 8, 0, 2, 1, 2, 0, 8, 0, 1, 9]))
    put("proxy", "session_fuzzer", "reordered", bytes([0, 10, 0, 1, 0xaa, 0, 9, 0, 1, 0xbb, 0, 8, 0, 1, 0xcc, 0, 8, 0, 1, 0xdd]))
    put("proxy", "session_fuzzer", "beyond-window", bytes([1]) + u32(2000) + u32(0))
    put("proxy", "session_fuzzer", "owner-ends-in-callback", bytes([2, 3, 1, 2, 3, 3, 0, 9, 0, 1, 1, 0, 8, 5, 1, 2]))
    put("proxy", "session_fuzzer", "empty-send", bytes([2, 0, 0, 8, 0, 0]))


def clipboard_answer(kind, type_index, format_index, data, chunks=None):
    out = bytes([kind, type_index, format_index]) + u16(len(data)) + data
    if kind == 2:
        out += bytes([len(chunks)]) + b"".join(u16(len(c)) + c for c in chunks)
    return out


def clipboard_request(kind, requestor, target, prop):
    return bytes([kind, requestor, target, prop])


def platform():
    name = "clipboard_fuzzer"
    put("platform", name, "paste-text", b"\x00" + clipboard_answer(1, 0, 0, b"pasted text") + clipboard_answer(0, 0, 0, b""))
    put("platform", name, "paste-latin1-after-refusal", b"\x00" + clipboard_answer(0, 0, 0, b"") + clipboard_answer(1, 1, 0, b"caf\xe9"))
    put("platform", name, "paste-incremental", b"\x00" + clipboard_answer(2, 0, 0, b"x" * 12, [b"first ", b"second"]))
    put("platform", name, "paste-atoms-32", b"\x00" + clipboard_answer(1, 4, 2, b"\x01\x00\x00\x00\x02\x00\x00\x00"))
    put("platform", name, "paste-other-property", b"\x00" + clipboard_answer(3, 0, 1, b"ab"))
    put("platform", name, "serve-text",
        b"\x01" + bytes([0, 0, 4]) + clipboard_request(0, 0, 1, 1) + clipboard_request(0, 0, 0, 1) + clipboard_request(0, 1, 3, 2)
        + clipboard_request(0, 0, 3, 0) + "text to serve \u00e9".encode())
    put("platform", name, "serve-incremental",
        b"\x01" + bytes([0, 80, 5]) + clipboard_request(0, 0, 1, 1) + clipboard_request(1, 0, 1, 1) * 3 + clipboard_request(1, 1, 0, 1)
        + b"0123456789abcdef")
    put("platform", name, "serve-image",
        b"\x01" + bytes([1, 0, 3]) + clipboard_request(0, 0, 0, 1) + clipboard_request(0, 0, 4, 1) + clipboard_request(2, 1, 1, 0)
        + png(1, 1, 6, 8, [b"\x01\x02\x03\x04"]))


def updater():
    name = "manifest_fuzzer"
    put("updater", name, "manifest",
        '\x00<?xml version="1.0" encoding="UTF-8"?>\n<client>\n  <file path="Emberfall-opengl" checksum="0cc175b9c0f1b6a831c399e269772661"/>\n'
        '  <!-- data -->\n  <file path="data/things.edpx" checksum="92eb5ffee6ae2fec3ad71c777531578f"/>\n  text\n'
        '  <file path="./keep.txt" checksum="4a8a08f09d37b73795649038408b5f33"/>\n  <other path="x"/>\n</client>\n')
    put("updater", name, "hostile-paths",
        '\x00<client><file path="../outside" checksum="1"/><file path="/etc/passwd" checksum="2"/>'
        '<file path="C:\\Windows\\x" checksum="3"/><file path="a\\..\\..\\b" checksum="4"/><file path="" checksum="5"/>'
        '<file path="out/etc/x" checksum="6"/><file path="in//inner/./y" checksum="7"/><file path="ok" checksum="8"/></client>')
    put("updater", name, "entities",
        '\x00<?xml version="1.0"?><!DOCTYPE client [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
        '<client><file path="&b;" checksum="0"/></client>')
    put("updater", name, "not-well-formed", '\x00<client><file path="a"></client>')
    put("updater", name, "path-link-out", "\x01out/etc/passwd")
    put("updater", name, "path-dots", "\x01./a//b/./c/")
    put("updater", name, "path-backslashes", "\x01in\\..\\..\\x")


def webapi():
    name = "webapi_fuzzer"
    put("net", name, "login", b"\x00" + b'{"accessToken":"a token","message":"welcome \\u00e9"}')
    put("net", name, "login-refused-401", b"\x08" + b'{"message":"wrong password"}')
    put("net", name, "session",
        b"\x01" + b'{"account":{"id":12,"premiumExpiresDays":3,"premiumExpiresAtTimestamp":1700000000,'
        b'"warnings":[{"reason":"spam"},{}],"warningsToBan":3,"remainingWarningsToBan":2},'
        b'"proxies":[{"host":"relay.example","port":7000,"priority":1},[1,2],{"host":"b","port":"x"}]}')
    put("net", name, "session-numbers-out-of-range",
        b"\x01" + b'{"account":{"id":1e300,"premiumExpiresDays":-5,"premiumExpiresAtTimestamp":9.9e99,"warningsToBan":256,'
        b'"remainingWarningsToBan":-1.5},"proxies":[{"host":"h","port":1e20,"priority":-2147483649}]}')
    put("net", name, "characters", b"\x02" + b'{"characters":[{"id":5,"name":"A","server":"S"},"not an object",{"id":-1}]}')
    put("net", name, "token", b"\x03" + b'{"token":"game token"}')
    put("net", name, "token-refused", b"\x0b" + b'{"message":"no such character"}')
    put("net", name, "nul-in-string", b"\x00" + b'{"accessToken":"a\\u0000b","message":"c"}')
    put("net", name, "failed-transfer", b"\x05" + b'{"account":{"id":99}}')
    put("net", name, "not-json", b"\x02" + b"<html>gateway timeout</html>")


def ui():
    name = "richtext_fuzzer"
    # Byte 0: the text-area width; byte 1: bit 0 wrap, bit 1 auto-resize, bit 2 upper case.
    put("ui", name, "chat-line", b"\x50\x01" + b"{#f0f000, Player:} {#ffffff, meet me at the bridge, bring potions}")
    put("ui", name, "attributes", b"\x40\x03" + b"{font=ui, size=14, text-outline=1 red, text-shadow=1 2 #00000080, x}"
        b"{text-outline-color=blue, text-shadow-color=red, y}")
    put("ui", name, "bad-numbers", b"\x30\x01" + b"{size=abc, a}{size=99999999999, b}{text-outline=wide, c}{text-shadow=1 z, d}")
    put("ui", name, "mouse-buttons", b"\x20\x01" + b"{Press, LMB} or {rmb} then {RightMouseButton, x}")
    put("ui", name, "unbalanced", b"\x18\x05" + b"a{b{c}d}e{f,g}}{ {{}} {unclosed")
    put("ui", name, "long-word", b"\x0c\x01" + b"{#ff0000, " + b"w" * 300 + b"}\n\t  tail")
    put("ui", name, "unwrapped", b"\x00\x02" + b"{#00ff00, line one\n}{#0000ff, line two}")
    put("ui", name, "huge-numbers", b"\x40\x03" + b"{size=2147483647, a}{text-outline=2147483647, b}"
        b"{text-shadow=-2147483648 2147483647, c}{size=-1, d}{text-outline=-3, e}")
    put("ui", name, "ten-thousand-glyph-word", b"\x08\x01" + b"{#ffffff, " + b"abcdefghij" * 1000 + b"}")


def client():
    name = "thing_data_fuzzer"
    u8 = lambda v: struct.pack("<B", v)
    u16 = lambda v: struct.pack("<H", v)
    u32 = lambda v: struct.pack("<I", v)

    def group(w=1, h=1, layers=1, px=1, py=1, pz=1, phases=1, animator=b"", wide=False, with_z=True):
        out = u8(w) + u8(h) + (u8(64) if w > 1 or h > 1 else b"") + u8(layers) + u8(px) + u8(py)
        out += (u8(pz) if with_z else b"") + u8(phases) + animator
        count = w * h * layers * px * py * pz * phases
        return out + b"".join((u32 if wide else u16)(i + 1) for i in range(count))

    def dat(counts, records):
        return u32(0x10) + b"".join(u16(c) for c in counts) + b"".join(records)

    # Bytes 0 to 2: the version index (700, 740, 750, 760, 800, 860, 1000, 1098), the features
    # (bit 0: 18, bit 1: 59, bit 2: 71) and the file (bit 0 set: markup over a small data file).
    ground = u8(0) + u16(150) + u8(21) + u16(7) + u16(215) + u8(5) + u8(0xFF)
    market = u8(33) + u16(1) + u16(2) + u16(3) + u16(3) + b"axe" + u16(0) + u16(8) + u8(0xFF)
    put("client", name, "items-860", b"\x05\x00\x00" + dat((101, 1, 1, 1), [
        ground + group(), market + group(2, 2, phases=2), b"\xFF" + group(layers=2, px=4, pz=2), b"\xFF" + group(), b"\xFF" + group()]))
    animator = u8(0) + u32(0) + u8(0xFF) + u32(100) + u32(200) + u32(300) + u32(300)
    put("client", name, "groups-1098", b"\x07\x07\x00" + dat((100, 1, 0, 0), [
        b"\xFF" + group(wide=True),
        b"\x10\xFF" + u8(2) + u8(0) + group(phases=2, animator=animator, wide=True) + u8(1) + group(layers=2, wide=True)]))
    put("client", name, "old-750", b"\x02\x00\x00" + dat((100, 0, 1, 0), [
        u8(20) + u8(19) + u16(8) + u8(0xFF) + group(with_z=False), b"\xFF" + group(px=2, with_z=False)]))
    put("client", name, "markup", b"\x05\x00\x01" + b"items\n  100\n    opacity: 0.5\n    full-ground: false\n  999\n    image: x.png\n"
        b"creatures\n  1\n    hpbar-offset: 1 2\n    clipped-effect\n      North: 4\n      offset: 1 2\n")


def sprite_file(u32_count, channels, sprites):
    """A sprite file: signature, count, the offset table, then each sprite's colour key, run size
    and runs; a sprite of None is an empty table entry."""
    header = u32(0x5EA1) + (u32(len(sprites)) if u32_count else u16(len(sprites)))
    position = len(header) + 4 * len(sprites)
    table = b""
    entries = b""
    for runs in sprites:
        if runs is None:
            table += u32(0)
            continue
        body = b""
        for transparent, pixels in runs:
            body += u16(transparent) + u16(len(pixels))
            for pixel in pixels:
                body += bytes(pixel[:channels])
        entry = b"\xff\x00\xff" + u16(len(body)) + body
        table += u32(position)
        entries += entry
        position += len(entry)
    return header + table + entries


def node_tree_escape(payload):
    return b"".join(b"\xfd" + bytes([c]) if c >= 0xFD else bytes([c]) for c in payload)


def ksb_file(items, version=True, root_attr=1):
    """An items file: the u32 signature, then the root node with its version block and one child
    node per (category, attributes) item, each attribute (id, payload)."""
    root = u32(0) + bytes([root_attr])
    if version and root_attr == 1:
        root += u16(140) + u32(3) + u32(57) + u32(1) + b"items file".ljust(128, b"\0")
    out = b"\xfe" + node_tree_escape(b"\x00" + root)
    for category, attributes in items:
        body = bytes([category]) + u32(0)
        for attr, payload in attributes:
            body += bytes([attr]) + (u16(len(payload)) + payload if attr not in (0, 255) else b"")
        out += b"\xfe" + node_tree_escape(body) + b"\xff"
    return u32(0) + out + b"\xff"


def client_assets():
    name = "sprite_file_fuzzer"
    # Byte 0: bit 0 u32 counts, bit 1 the alpha channel.
    red, green = (255, 0, 0, 255), (0, 255, 0, 128)
    put("client", name, "rgb-u16", b"\x00" + sprite_file(False, 3, [[(3, [red, green])], None, [(0, [red] * 4), (10, [green])]]))
    put("client", name, "rgba-u32", b"\x03" + sprite_file(True, 4, [[(0, [green] * 8)], [(1020, [red] * 10)]]))
    put("client", name, "whole-image", b"\x01" + sprite_file(True, 3, [[(0, [red] * 1024)]]))
    put("client", name, "cut-entry", b"\x00" + sprite_file(False, 3, [[(0, [red] * 3)]])[:-4])

    name = "ksb_fuzzer"
    # Byte 0: the client version (0, 959, 960, 1098).
    def item(server_id, client_id, text, category=0, extra=()):
        return (category, [(16, u16(server_id)), (17, u16(client_id)), (18, text)] + list(extra))
    put("client", name, "three-items", b"\x00" + ksb_file([item(100, 1000, b"sword", 3), item(101, 0xFEFD, b"\xfd\xfe\xff"),
        item(104, 1002, b"key", 10, [(29, b"")])]))
    put("client", name, "remapped-ids", b"\x03" + ksb_file([item(30005, 5, b"low"), item(100, 6, b"next"), item(20001, 7, b"old band")]))
    put("client", name, "no-version", b"\x01" + ksb_file([item(200, 1, b"a"), item(150, 2, b"back"), item(300, 3, b"gap")],
        root_attr=0))
    put("client", name, "ends-and-skips", b"\x00" + ksb_file([(5, [(0, b""), (16, u16(9))]), (6, [(40, b"\xff\xfe"), (29, b"abc"),
        (16, u16(120)), (255, b"")])]))

    name = "items_xml_fuzzer"
    # Byte 0: the client version (0, 959, 1098). The items file holds server ids 100 to 120.
    put("client", name, "ids-and-keys", b"\x00" + b'<?xml version="1.0"?>\n<items>\n'
        b'<item id="100;102-104" name="short sword"><attribute key="WeaponType" value="sword"/>'
        b'<attribute key="description" value="A sharp blade."/></item>\n'
        b'<item fromid="105;110" toid="106;112" name="door"><attribute key="type" value="Door"/></item>\n'
        b'<item id="107" name="arrow"><attribute key="ammotype"/><attribute key="charges" value="3"/></item>\n</items>\n')
    put("client", name, "band-and-misses", b"\x02" + b'<items><item id="30010" name="new"><a key="armor"/></item>'
        b'<item id="500;0" name="none"><a key="type" value="key"/></item><item fromid="1" toid="x"/></items>')
    put("client", name, "not-items", b"\x01" + b"<things><item id=\"100\"/></things>")


# --- game-server messages (the protocol fuzzer's feature set: u16 look types, addons, mounts,
# emblems, icons, square colours, the old centre in slices, the login pending) -----------------

def protocol_messages():
    name = "protocol_game_fuzzer"

    def pos(x, y, z):
        return u16(x) + u16(y) + bytes([z])

    def item(item_id, virtual=False):
        data = u16(item_id) + bytes([1 if virtual else 0])
        if item_id % 8 in (4, 5, 6):  # stackable, fluid or splash in the fuzzer's table
            data += b"\x03"
        if not virtual:
            data += u16(0) + b"\x00" + b"\x00" + game_string(b"")
        return data

    def outfit(look):
        return u16(look) + b"\x01\x02\x03\x04\x01" + u16(0) if look else u16(0) + u16(101) + u16(0)

    def creature(cid, kind, monster=False, player=False):
        data = u16(97) + u32(0) + u32(cid) + bytes([kind]) + game_string(b"seed")
        if monster:
            data += u16(5) + b"\x00" + u16(1) + b"\x00" + game_string(b"") + b"\x00"
        data += b"\x64\x00" + u32(0) + b"\x02" + outfit(2) + b"\x00\xd7" + u16(220)
        if player:
            data += b"\x00" * 4 + b"\x01" + b"\x00\x00"
        data += b"\x01" + b"\x05" + b"\xff" + b"\x00\x00"
        if player:
            data += game_string(b"BLUE")
        return data

    put("client", name, "light-ping-death", b"\x82\x05\xd7\x1d\x1e\x28")
    put("client", name, "tile-update", b"\x69" + pos(1000, 1000, 7) + item(100) + item(101, True) + u16(0xFF00))
    put("client", name, "creatures", b"\x6a" + pos(1000, 1000, 7) + b"\x01" + creature(0x10000001, 0, player=True)
        + b"\x6a" + pos(1001, 1000, 7) + b"\x01" + creature(0x40000001, 1, monster=True)
        + b"\x8e" + u32(0x40000001) + outfit(0) + b"\x6d" + u16(0xFFFF) + u32(0x40000001) + pos(1002, 1000, 7) + b"\x01")
    put("client", name, "slice-north", b"\x65" + pos(1000, 1000, 7) + item(100) + u16(0xFF00 | 207))
    put("client", name, "floor-up-and-cancel", b"\xbe" + pos(1000, 1000, 8) + u16(0xFFFF) + u16(0xFFFF) + b"\xa3" + u32(0) + b"\x00")
    put("client", name, "unhandled", b"\x82\x01\x01\x63\x00")


def node(kind, payload=b"", children=()):
    """A node of the node tree: start, the escaped type and payload, the children, end."""
    return b"\xfe" + node_tree_escape(bytes([kind]) + payload) + b"".join(children) + b"\xff"


def world_files():
    name = "ksbm_fuzzer"
    # The items file and thing data hold items 100 to 110 (100 a ground, 101 fixed, 105 writable).
    string = lambda text: u16(len(text)) + text
    pos = lambda x, y, z: u16(x) + u16(y) + bytes([z])
    gem = node(6, u16(103) + b"\x0f\x03\x04" + u16(0xFEFD))
    pouch = node(6, u16(102) + b"\x17" + u32(1), [gem])
    bag = node(6, u16(102) + b"\x07" + string(b"a bag") + b"\x17" + u32(2), [pouch, node(6, u16(105) + b"\x06" + string(b"hello"))])
    tiles = [
        node(5, b"\x00\x00\x03" + u32(0x2C) + b"\x09" + u16(100), [bag, node(6, u16(104) + b"\x08" + pos(10, 20, 7))]),
        node(14, b"\x01\x00" + u32(7) + b"\x09" + u16(100), [node(6, u16(101) + b"\x0e\x02"), node(6, u16(104))]),
        node(5, b"\xff\xfe\x03" + u32(0x15)),
    ]
    towns = node(12, b"", [node(13, u32(2) + string(b"Zeta") + pos(100, 100, 7)), node(13, u32(1) + string(b"Alpha") + pos(0xFFFF, 0xFFFF, 0xFF))])
    waypoints = node(15, b"", [node(16, string(b"temple") + pos(101, 100, 7)), node(16, string(b"") + pos(1, 1, 7))])
    attributes = b"\x01" + string(b"a world") + b"\x0b" + string(b"world-spawns.xml") + b"\x0d" + string(b"world-houses.xml")
    area = node(4, pos(0xFDFE, 100, 7), tiles)

    def ksbm(identifier, version, children, major=0):
        return identifier + node(0, u32(version) + u16(256) + u16(256) + u32(major) + u32(0), [node(2, attributes, children)])

    put("client", name, "world-v2", ksbm(b"KSBM", 2, [area, towns, waypoints]))
    put("client", name, "zero-id-v1", ksbm(b"\0\0\0\0", 1, [area, towns]))
    put("client", name, "waypoints-in-v1", ksbm(b"KSBM", 1, [waypoints, area]))
    put("client", name, "bad-tile-node", ksbm(b"KSBM", 3, [node(4, pos(0, 0, 7), [node(6, u16(100))])]))

    name = "kscm_fuzzer"
    # Thing data items 100 to 110; its signature is 0x10 unlike the first file's.
    def kscm(records, signature=0x10, version=1, cut=0):
        rest = u16(version) + u32(0) + string(b"KSCM 1.0") + u32(signature) + u16(1098) + string(b"Emberland")
        data = b"KSCM" + u16(6 + len(rest)) + rest + records + u16(0xFFFF) + u16(0xFFFF) + b"\xff"
        return data[:len(data) - cut]

    record = lambda x, y, z, items: pos(x, y, z) + b"".join(u16(i) + bytes([c]) for i, c in items) + u16(0xFFFF)
    stack = record(100, 100, 7, [(100, 1), (101, 1), (104, 44), (0, 5), (200, 1), (110, 255)])
    put("client", name, "records", kscm(stack + record(0xFFFE, 0xFFFE, 15, [(102, 3)]) + record(5, 5, 0, [])))
    put("client", name, "off-map-and-other-signature", kscm(record(0xFFFF, 10, 7, [(100, 1)]) + record(10, 10, 16, [(100, 1)]) + stack,
        signature=0x4A10))
    put("client", name, "cut", kscm(stack + stack, cut=9))
    put("client", name, "version-2", kscm(stack, version=2))


def replays():
    import lzma
    name = "replay_file_fuzzer"
    # The first byte picks the form: bit 0 set reads the rest as xz streams, else as plain records.
    rec = lambda time, outgoing, body: u32(time) + bytes([1 if outgoing else 0]) + u16(len(body)) + body
    records = rec(0, False, b"\x0a" + u32(0x10000000)) + rec(50, True, b"\x1e") + rec(1200, False, b"\x64" + bytes(20))
    xz = lambda data: lzma.compress(data, format=lzma.FORMAT_XZ, preset=0)
    put("client", name, "plain", b"\x00" + records)
    put("client", name, "plain-cut-body", b"\x00" + records[:-3])
    put("client", name, "plain-empty-record", b"\x00" + rec(7, False, b""))
    put("client", name, "xz", b"\x01" + xz(records))
    put("client", name, "xz-concatenated", b"\x01" + xz(records[:9]) + xz(records[9:]))
    put("client", name, "xz-truncated", b"\x01" + xz(records)[:-6])
    # The version: byte 0 picks the form as above; the metadata is the marker 0, two bytes for
    # the recorder and a JSON object.
    name = "replay_version_fuzzer"
    meta = lambda json: rec(0, False, b"\x00\x01\x02" + json)
    skipped = rec(0, False, b"") + rec(1, True, b"\x00") + rec(2, False, b"\x00\x00\x00")
    versioned = skipped + meta(b'{"recorder":"ours","version":"8.60"}')
    put("client", name, "plain-version", b"\x00" + versioned)
    put("client", name, "plain-server-first", b"\x00" + rec(0, False, b"\x64") + versioned)
    put("client", name, "plain-number", b"\x00" + meta(b'{"version":860}'))
    put("client", name, "plain-broken-json", b"\x00" + meta(b'{"version":'))
    put("client", name, "plain-cut-payload", b"\x00" + skipped + u32(3) + b"\x00" + u16(40) + b"\x00\x01")
    put("client", name, "xz-version", b"\x01" + xz(versioned))
    put("client", name, "xz-concatenated", b"\x01" + xz(versioned[:12]) + xz(versioned[12:]))
    put("client", name, "xz-truncated", b"\x01" + xz(versioned)[:-6])
    put("client", name, "xz-junk", b"\x01" + xz(skipped) + b"junk")


# --- the world's XML files: houses, creature types and spawns ---------------------------------

def world_xml():
    name = "houses_xml_fuzzer"
    declaration = b'<?xml version="1.0" encoding="UTF-8"?>\n'
    put("client", name, "houses", declaration + b"<houses>\n"
        b'  <house name="Temple Street 1" houseid="3" entryx="1000" entryy="1010" entryz="7" rent="500" townid="1" size="24" guildhall="0"/>\n'
        b'  <house name="Blue Hall" houseid="1" entryx="1020" entryy="990" entryz="6" rent="12000" townid="2" size="140" guildhall="1"/>\n'
        b'  <house name="Alley Flat" houseid="2" entryx="0" entryy="0" entryz="0" rent="0" townid="1" size="1"/>\n</houses>\n')
    put("client", name, "unnamed-and-repeated-id", b'<houses><house houseid="7" rent="10"/><house houseid="8" name=""/>'
        b'<house houseid="7" name="Seventh" size="3"/><house name="No Id"/></houses>')
    put("client", name, "bad-numbers", b'<houses><house name="odd" houseid="99999999999" rent="abc" size="-1" townid=" 4"'
        b' guildhall="2" entryx="-5" entryy="70000" entryz="300"/></houses>')
    put("client", name, "entities-latin1", b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<houses>'
        b'<house name="Fish &amp; Chips &#233;&#x41;" houseid="4"/><house name="Caf\xe9 &lt;Corner&gt; &quot;q&quot;" houseid="5"/></houses>')
    put("client", name, "bad-child-after-good", b"<houses><house name=\"kept\" houseid=\"1\"/><town id=\"1\"/>"
        b"<house name=\"lost\" houseid=\"2\"/></houses>")
    put("client", name, "not-houses", b"<towns><house name=\"a\" houseid=\"1\"/></towns>")
    put("client", name, "unclosed", b"<houses><house name=\"a\" houseid=\"1\"><house")

    name = "creatures_xml_fuzzer"
    # The monsters list, then a NUL before each creature file 1.xml, 2.xml, ...
    files = lambda *texts: b"\x00".join(texts)
    put("client", name, "list-and-files", files(
        b'<?xml version="1.0"?>\n<monsters>\n  <monster name="Rat" file="1"/>\n  <monster file="2.xml"/>\n  <monster file="3"/>\n</monsters>\n',
        b'<?xml version="1.0" encoding="UTF-8"?>\n<monster name="rat" nameDescription="a rat">\n'
        b'  <health now="20" max="20"/>\n  <look type="21" head="1" body="2" legs="3" feet="4" corpse="5964"/>\n</monster>\n',
        b'<npc name="  old SAM"><look type="128" head="114" body="132" legs="0" feet="115" addons="3" mount="368"/></npc>',
        b'<monster name="MARSH beetle"><look typeex="3031"/><look type="99"/></monster>'))
    put("client", name, "no-look-and-duplicates", files(
        b'<monsters><monster file="1"/><monster file="1"/><monster file="2"/><monster file="4"/></monsters>',
        b'<monster name="Twin"><look type="30"/></monster>',
        b'<monster name="Ghost"><flags/></monster>'))
    put("client", name, "bad-root-in-file", files(
        b'<monsters><monster file="1"/><monster file="2"/><monster file="3"/></monsters>',
        b'<monster name="first"><look type="5"/></monster>',
        b'<creature name="second"><look type="6"/></creature>',
        b'<monster name="never"><look type="7"/></monster>'))
    put("client", name, "latin1-and-utf8-names", files(
        b'<monsters><m file="1"/><m file="2"/></monsters>',
        b'<?xml version="1.0" encoding="ISO-8859-1"?><monster name="\xc9LAN \xe0me"><look type="abc" typeex="-7"/></monster>',
        b'<monster name="\xc3\xa9lan \xc3\x80me"><look type="2147483647" head="-1" body="999"/></monster>'))
    put("client", name, "broken-list", files(b'<monsters><monster file="1"></monsters>', b'<monster name="x"><look type="1"/></monster>'))
    put("client", name, "missing-and-outside-files", files(
        b'<monsters><monster file="9"/><monster file="../../1"/><monster/></monsters>', b'<monster name="y"><look type="2"/></monster>'))

    name = "spawns_xml_fuzzer"
    # The program knows Rat, Marsh Beetle (monsters) and Sam (an NPC).
    put("client", name, "spawns", b'<?xml version="1.0"?>\n<spawns>\n'
        b'  <spawn centerx="1000" centery="1000" centerz="7" radius="3">\n'
        b'    <monster name="rat" x="0" y="-1" z="7" spawntime="60" direction="2"/>\n'
        b'    <monster name="Marsh Beetle" x="3" y="3" z="6" spawntime="90"/>\n'
        b'    <npc name="sam" x="-2" y="1" z="7" spawntime="30" direction="1"/>\n  </spawn>\n'
        b'  <spawn centerx="1100" centery="1005" centerz="7" radius="-1">\n'
        b'    <monster name="rat" x="500" y="-400" z="8" direction="3"/>\n  </spawn>\n</spawns>\n')
    put("client", name, "refused-and-unknown", b'<spawns><spawn centerx="50" centery="50" centerz="7" radius="1">'
        b'<monster name="rat" x="2" y="0" z="7"/><monster name="dragon" x="0" y="0" z="7"/>'
        b'<npc name="Sam" x="1" y="1" z="15" direction="west" spawntime="soon"/></spawn>'
        b'<spawn centerx="50" centery="50" centerz="7" radius="5"><monster name="rat" x="0" y="1" z="7"/></spawn></spawns>')
    put("client", name, "bad-subnode-after-good", b'<spawns><spawn centerx="10" centery="10" centerz="7" radius="2">'
        b'<monster name="rat" x="1" y="1" z="7"/></spawn><spawn centerx="20" centery="20" centerz="7" radius="2">'
        b'<monster name="rat" x="0" y="0" z="7"/><item id="1"/></spawn></spawns>')
    put("client", name, "far-coordinates", b'<spawns><spawn centerx="65535" centery="0" centerz="300" radius="70000">'
        b'<monster name="rat" x="-65535" y="65535" z="255" direction="4"/><npc name="sam" x="10" y="-10" z="-1"/></spawn>'
        b'<spawn centerx="-3" centery="abc" radius="0"><monster name="MARSH BEETLE" x="3" y="0" z="7"/></spawn></spawns>')
    put("client", name, "int-edges", b'<spawns><spawn centerx="2147483647" centery="-2147483648" centerz="7" radius="-1">'
        b'<monster name="rat" x="1" y="0" z="7"/><npc name="sam" x="-1" y="1" z="7"/></spawn></spawns>')
    put("client", name, "latin1-names", b'<?xml version="1.0" encoding="ISO-8859-1"?><spawns>'
        b'<spawn centerx="5" centery="5" centerz="7" radius="1"><monster name="r\xe0t" x="0" y="0" z="7"/></spawn></spawns>')
    put("client", name, "not-spawns", b'<spawn centerx="1" centery="1" centerz="7" radius="1"><monster name="rat"/></spawn>')


# --- minimaps: KSMM files and imported images ----------------------------------------------

def minimaps():
    name = "minimap_file_fuzzer"

    def header(updatable=True, version=1, magic=b"KSMM", padding=b""):
        rest = u16(version) + u32(0) + u16(1 if updatable else 0) + u16(8) + b"KSMM 1.0"
        return magic + u16(4 + 2 + len(rest) + len(padding)) + rest + padding

    def tiles(pattern):
        """The 4096 tiles of a block, tile (x, y) from pattern(x, y) as (flags, colour, speed)."""
        return b"".join(bytes(pattern(i % 64, i // 64)) for i in range(4096))

    def record(x, y, z, data, level=3, n=None):
        packed = zlib.compress(data, level)
        return u16(x) + u16(y) + bytes([z]) + u16(len(packed) if n is None else n) + packed

    end = u16(0xFFFF) + u16(0xFFFF) + b"\xff"
    seen = tiles(lambda x, y: (0x1 | (0x4 if (x + y) % 7 == 0 else 0), (x * 3 + y) % 216, 10 + x % 5))
    gradient = tiles(lambda x, y: (0, (x // 8 * 36 + y // 8 * 6) % 216, 10))
    holes = tiles(lambda x, y: (0x8, 255, 1) if (x // 16 + y // 16) % 2 else (0x1 | 0x2, 200, 25))
    put("client", name, "base-two-floors", header(updatable=False) + record(0, 0, 0, seen) + record(65472, 65472, 15, gradient) + end)
    put("client", name, "many-blocks", header() + b"".join(record(x, y, 7, data) for x, y, data in (
        (1024, 1024, seen), (1088, 1024, gradient), (1024, 1088, holes), (64, 65472, seen), (65472, 64, gradient))) + end)
    put("client", name, "padded-offset", header(padding=b"\x00" * 16) + record(320, 640, 8, holes) + end)
    put("client", name, "same-key-twice", header() + record(128, 128, 7, seen) + record(128, 128, 7, holes) + record(128, 192, 7, gradient) + end)
    put("client", name, "level-stored", header() + record(0, 64, 7, gradient, level=0) + end)
    put("client", name, "level-best", header() + record(64, 64, 7, seen, level=9) + record(128, 64, 7, holes, level=1) + end)
    put("client", name, "floor-above-last-ends", header() + record(0, 0, 7, seen) + record(64, 0, 16, seen) + record(128, 0, 7, holes))
    put("client", name, "short-and-long-tiles", header() + record(0, 0, 7, gradient) + record(64, 0, 7, gradient[:-3])
        + record(128, 0, 7, gradient + b"\x01\x02\x03") + end)
    put("client", name, "count-past-buffer", header() + record(64, 0, 7, b"\x00" * 13000, level=0) + end)
    put("client", name, "no-end-marker", header() + record(192, 192, 7, holes))
    put("client", name, "version-2", header(version=2) + record(0, 0, 7, seen) + end)
    put("client", name, "other-magic", header(magic=b"KSBM") + end)

    name = "minimap_image_fuzzer"
    # u16 x, u16 y, u8 z of the corner; the factor index (0: 0, 3: 0.5, 4: 1, 6: 2, 9: 1e12, 11: NaN).
    corner = lambda x, y, z, factor: u16(x) + u16(y) + bytes([z, factor])
    water, clear = b"\x33\x00\xcc\xff", b"\xff\xff\xff\x00"
    put("client", name, "rgba-water-and-clear", corner(1000, 1000, 7, 4) + png(4, 2, 6, 8, [
        b"\xff\x00\x00\xff" + water + clear + b"\xff\xff\xff\xff", b"\x66\x66\x66\xff\x00\xff\x00\xc8\x00\x00\xff\xff\x00\x00\x00\xff"]))
    put("client", name, "grey-across-block-edge", corner(62, 126, 0, 0) + png(6, 3, 0, 8, [bytes(range(0, 240, 40))] * 3))
    put("client", name, "rgb-wraps-at-the-edge", corner(65534, 65535, 15, 6) + png(3, 3, 2, 8, [b"\x80\x40\x20" * 3, b"\x10\x20\x30" * 3,
        b"\xff\xfe\xfd" * 3]))
    put("client", name, "palette-dark-factor", corner(300, 300, 8, 3) + png(4, 1, 3, 8, [b"\x00\x01\x02\x03"],
        png_chunk(b"PLTE", b"\x33\x00\xcc\xff\xff\xff\x20\x40\x60\x99\x99\x00") + png_chunk(b"tRNS", b"\xff\x00\x80")))
    put("client", name, "wide-line-huge-factor", corner(0, 500, 7, 9) + png(130, 1, 2, 8, [bytes((i * 7) % 256 for i in range(390))]))
    put("client", name, "grey-alpha-nan-factor", corner(700, 700, 7, 11) + png(2, 2, 4, 8, [b"\x80\xff\x10\x00", b"\xf0\x01\x00\xff"]))
    put("client", name, "rgba16", corner(5, 5, 7, 4) + png(1, 2, 6, 16, [b"\x12\x34\x56\x78\x9a\xbc\xff\xff", b"\x00" * 8]))
    put("client", name, "animated", corner(2000, 2000, 7, 4) + apng())
    put("client", name, "floor-above-last", corner(10, 10, 16, 4) + png(1, 1, 2, 8, [b"\xff\x00\x00"]))
    put("client", name, "not-an-image", corner(10, 10, 7, 4) + b"GIF89a not a png")


# --- the UI markup: style files and layout files -------------------------------------------

def markup():
    name = "markup_fuzzer"
    # The style file, a NUL, the layout file. A font "fuzz" and an image "/sheet.png" exist.
    put("ui", name, "window-with-children", b"Window < UIWidget\n  size: 200 120\n  image-source: /sheet\n  image-border: 4\n"
        b"  font: fuzz\n  text-align: top\n  padding: 4\n  layout: verticalBox\n\n"
        b"Button < UIWidget\n  height: 20\n  text: OK\n  background-color: #30303080\n  $hover:\n    color: #ffff00\n"
        b"  $pressed !disabled:\n    text-offset: 1 1\n\n#Unique < Button\n  text: once\n"
        b"\x00"
        b"Window\n  id: main\n  text: Hello\n  anchors.centerIn: parent\n  Button\n    id: ok\n  Unique\n    id: u\n"
        b"  UITextEdit\n    id: edit\n    text: edit me\n    height: 16\n  Button\n    text: second\n    enabled: false\n")
    put("ui", name, "anchors-and-grid", b"Cell < UIWidget\n  size: 10 10\n  border: 1 red\n\x00"
        b"UIWidget\n  id: panel\n  anchors.fill: parent\n  margin: 2 3\n  layout:\n    type: grid\n    cell-size: 12 12\n"
        b"    cell-spacing: 1\n    num-columns: 3\n    flow: true\n  Cell\n  Cell\n    opacity: 0.5\n  Cell\n    visible: false\n"
        b"  UIWidget\n    anchors.left: prev.right\n    anchors.top: parent.top\n    width-percent: 50\n    icon: /sheet\n"
        b"    icon-clip: 0 0 6 8\n    image-source: /missing\n")
    put("ui", name, "declarations-only", b"A < UIWidget\n  width: 1\nB < A\n  height: 2\n#C < B\nD < C\n  text: d\n"
        b"\x00" b"E < D\n  text: e\nF < E\n")
    put("ui", name, "bad-declarations", b"Good < UIWidget\nLeft < Middle < Right\n  x: 1\nAfter < UIWidget\n"
        b"\x00" b"Lost < Nowhere\nGood\n  id: g\nUIWidget\n  id: second\n")
    put("ui", name, "rich-text-and-scripts", b"Label < UIWidget\n  text-auto-resize: true\n  text-wrap: true\n"
        b"  @onSetup: self.made = 1\n  &extra: 2 + 3\n"
        b"\x00"
        b"Label\n  id: label\n  width: 60\n  text: {#ff0000, red} and {font=fuzz, plain} words that wrap\n"
        b"  text-outline: 1 blue\n  text-shadow: 1 1 #00000080\n  rotation: 30\n  layout: horizontalBox\n"
        b"  Label\n    text: child\n  UIWidget\n    layout: anchor\n    size: 10 10\n")
    put("ui", name, "layout-only", b"UIWidget\n  size: 50 50\n  clipping: true\n  draw-outside: true\n  UIWidget\n    pos: -10 -10\n"
        b"    size: 100 100\n    fixed-size: true\n    UITextEdit\n      text-wrap: true\n      text: a line\\nanother\n")
def presence():
    # The presence service's frames: u32 opcode, u32 length, JSON.
    name = "presence_socket_fuzzer"

    def frame(opcode, payload):
        return u32(opcode) + u32(len(payload)) + payload.encode("utf-8")

    ready = frame(1, '{"cmd":"DISPATCH","data":{"v":1,"user":{"id":"1"}},"evt":"READY","nonce":null}')
    put("client", name, "ready-answer-ping", ready + frame(1, '{"cmd":"SET_ACTIVITY","data":{},"evt":null,"nonce":"1-1"}')
        + frame(3, '{"x":1}') + frame(4, "{}"))
    put("client", name, "refused-by-close", frame(2, '{"code":4000,"message":"Invalid Client ID"}'))
    put("client", name, "refused-by-error", frame(1, '{"evt":"ERROR","data":{"code":4000}}'))
    put("client", name, "closed-after-ready", ready + frame(2, '{"code":1000}'))
    put("client", name, "huge-length", ready + u32(1) + u32(0xFFFFFFFF) + b"{}")
    put("client", name, "bad-json", ready + frame(1, '{"evt":'))
    put("client", name, "not-an-object", frame(1, '["READY"]'))


def main():
    core()
    util()
    sound()
    graphics()
    ksml()
    input_()
    net()
    proxy()
    platform()
    updater()
    webapi()
    client_assets()
    protocol_messages()
    ui()
    client()
    world_files()
    replays()
    world_xml()
    minimaps()
    markup()
    presence()


if __name__ == "__main__":
    main()
