#!/usr/bin/env python3
"""Writes the zip reader's test archives into the folder given as the only argument.

With --corpus FOLDER it writes instead the fuzzer's seed corpus (fuzz/zip/corpus): the same kinds of
valid archive around a payload of a few hundred bytes.

One archive per method, made with the machine's own tools where they can (Python's zipfile for
Stored, Deflate, BZIP2 and LZMA with the end-of-stream marker; 7-Zip for Deflate64 and encrypted
members), and wrapped by hand around the output of `xz`, `zstd` and 7-Zip's LZMA encoder where no tool
writes such zip members. Every method archive holds payload.bin, whose expected bytes are written
next to the archives. Then the archives for ZIP64, data descriptors, CP437 names and a few broken
ones. A file "complete" is written last.
"""

import lzma
import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

CORPUS = sys.argv[1] == "--corpus"
OUT = os.path.abspath(sys.argv[-1])

# ---- the payload: text, random bytes, and a long repeat 40000 bytes back (Deflate64's distance
# codes 30/31 and long lengths need a repeat further than 32 KiB) -------------------------------------
rnd = random.Random(20240611)
if CORPUS:
    block = rnd.randbytes(100)
    text = b"".join(b"line %d of the payload\n" % i for i in range(12))
    PAYLOAD = text + block + block + text
else:
    block = rnd.randbytes(40000)
    text = b"".join(b"line %d of the quorvane zip test payload\n" % i for i in range(3000))
    PAYLOAD = block + text + block + block + text


def long_codes_stream():
    """A raw Deflate stream (equally valid as Deflate64) with one dynamic block whose literal/length
    codes are up to 15 bits and distance codes 9 bits long, so that second-level decoding tables are
    used; 7-Zip and zlib rarely write such codes for small inputs. Returns (stream, decoded bytes)."""
    bits = []

    def put(value, n):  # least significant bit first
        bits.extend((value >> i) & 1 for i in range(n))

    def code(c, n):  # Huffman codes go most significant bit first
        bits.extend((c >> i) & 1 for i in reversed(range(n)))

    lengths = [0] * 270
    for i, sym in enumerate(b"abcdefghijkl"):
        lengths[sym] = i + 1
    for i, sym in enumerate((256, 257, 258, 259)):
        lengths[sym] = min(13 + i, 15)
    for i in range(10):
        lengths[260 + i] = min(i + 1, 9)

    def canonical(lens):
        codes, nxt = {}, 0
        for l in range(1, 16):
            for s_, ln in enumerate(lens):
                if ln == l:
                    codes[s_] = nxt
                    nxt += 1
            nxt <<= 1
        return codes

    lit, dist = canonical(lengths[:260]), canonical(lengths[260:])
    put(5, 3)
    put(3, 5)
    put(9, 5)
    put(15, 4)
    for sym in (16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15):
        put(4 if sym <= 15 else 0, 3)
    for l in lengths:
        code(l, 4)
    out = bytearray()
    for i in range(36):
        c = ord("a") + (i * 7) % 12
        code(lit[c], lengths[c])
        out.append(c)
    for length, dsym, nextra, extra, distance in ((3, 8, 3, 2, 19), (4, 9, 3, 7, 32), (5, 0, 0, 0, 1)):
        code(lit[254 + length], lengths[254 + length])
        code(dist[dsym], lengths[260 + dsym])
        put(extra, nextra)
        for _ in range(length):
            out.append(out[-distance])
    code(lit[256], lengths[256])
    bits.extend([0] * (-len(bits) % 8))
    stream = bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))
    return stream, bytes(out)


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw).stdout


# ---- a small hand-rolled writer -------------------------------------------------------------------------
class Member:
    def __init__(self, name, method, comp, data, flags=0, zip64=False, descriptor=False, crc=None,
                 usize=None, zip64_extra=None):
        self.name = name if isinstance(name, bytes) else name.encode()
        self.method = method
        self.comp = comp
        self.flags = flags | (0x0008 if descriptor else 0)
        self.zip64 = zip64
        self.descriptor = descriptor
        self.crc = zlib.crc32(data) if crc is None else crc
        self.usize = len(data) if usize is None else usize
        self.zip64_extra = zip64_extra  # override of the central ZIP64 extra field's bytes


def write_zip(path, members, zip64_end=False, duplicate_central=False):
    out = bytearray()
    central = bytearray()
    for m in members:
        offset = len(out)
        csize, usize = len(m.comp), m.usize
        version = 45 if m.zip64 else 20
        if m.zip64:
            local_extra = struct.pack("<HHQQ", 1, 16, usize, csize)
            lsizes = (0xFFFFFFFF, 0xFFFFFFFF)
        else:
            local_extra = b""
            lsizes = (csize, usize)
        lcrc = m.crc
        if m.descriptor:
            lcrc, lsizes = 0, (0, 0) if not m.zip64 else lsizes
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, version, m.flags, m.method, 0, 0x21, lcrc, *lsizes,
                           len(m.name), len(local_extra)) + m.name + local_extra
        out += m.comp
        if m.descriptor:
            if m.zip64:
                out += struct.pack("<IIQQ", 0x08074B50, m.crc, csize, usize)
            else:
                out += struct.pack("<IIII", 0x08074B50, m.crc, csize, usize)
        if m.zip64:
            extra = struct.pack("<HHQQQ", 1, 24, usize, csize, offset) if m.zip64_extra is None else m.zip64_extra
            fields = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        else:
            extra = b""
            fields = (csize, usize, offset)
        entry = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, version, m.flags, m.method, 0, 0x21,
                            m.crc, fields[0], fields[1], len(m.name), len(extra), 0, 0, 0, 0o100644 << 16,
                            fields[2]) + m.name + extra
        central += entry
        if duplicate_central:
            central += entry
    count = len(members) * (2 if duplicate_central else 1)
    cd_offset = len(out)
    out += central
    if zip64_end:
        z64 = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 0x031E, 45, 0, 0, count, count, len(central), cd_offset)
        out += struct.pack("<IIQI", 0x07064B50, 0, z64, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), cd_offset, 0)
    with open(os.path.join(OUT, path), "wb") as f:
        f.write(out)


def deflate_raw(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def raw_members(path):
    """The members of an archive written by another tool, with their compressed bytes."""
    res = []
    with open(path, "rb") as f:
        blob = f.read()
    for info in zipfile.ZipFile(path).infolist():
        name_len, extra_len = struct.unpack_from("<HH", blob, info.header_offset + 26)
        start = info.header_offset + 30 + name_len + extra_len
        res.append((info, blob[start:start + info.compress_size]))
    return res


def python_zip(path, method, **kw):
    with zipfile.ZipFile(os.path.join(OUT, path), "w", compression=method, **kw) as z:
        z.writestr("dir/", b"")
        z.writestr("payload.bin", PAYLOAD)


def main(tmp):
    os.makedirs(OUT, exist_ok=True)
    if not CORPUS:
        with open(os.path.join(OUT, "payload.bin"), "wb") as f:
            f.write(PAYLOAD)
    src = os.path.join(tmp, "payload.bin")
    with open(src, "wb") as f:
        f.write(PAYLOAD)

    # ---- one archive per method --------------------------------------------------------------------
    python_zip("stored.zip", zipfile.ZIP_STORED)
    python_zip("deflate.zip", zipfile.ZIP_DEFLATED)
    python_zip("bzip2.zip", zipfile.ZIP_BZIP2)
    python_zip("lzma_eos.zip", zipfile.ZIP_LZMA)  # Python writes the end-of-stream marker (bit 1)
    assert zipfile.ZipFile(os.path.join(OUT, "lzma_eos.zip")).getinfo("payload.bin").flag_bits & 2

    d64 = os.path.join(OUT, "deflate64.zip")
    if os.path.exists(d64):
        os.remove(d64)
    run("7zz", "a", "-tzip", "-mm=Deflate64", "-mx=9", d64, "payload.bin", cwd=tmp)
    if CORPUS:  # a seed for the fuzzer whose codes need second-level decoding tables
        stream, data = long_codes_stream()
        write_zip("deflate64_long_codes.zip", [Member("long_codes.bin", 9, stream, data)])
    assert zipfile.ZipFile(d64).getinfo("payload.bin").compress_type == 9

    # LZMA without the end-of-stream marker: 7-Zip's LZMA encoder writes none in a .7z container,
    # whose (unencoded) header holds the properties.
    seven = os.path.join(tmp, "p.7z")
    run("7zz", "a", "-t7z", "-m0=LZMA", "-mhc=off", "-mhe=off", "-ms=off", seven, "payload.bin", cwd=tmp)
    with open(seven, "rb") as f:
        blob = f.read()
    next_off, next_size = struct.unpack_from("<QQ", blob, 12)
    packed = blob[32:32 + next_off]
    header = blob[32 + next_off:32 + next_off + next_size]
    at = header.find(b"\x23\x03\x01\x01\x05")
    assert at >= 0, "LZMA coder properties not found in the 7z header"
    props = header[at + 5:at + 10]
    pb, rest = divmod(props[0], 45)
    lp, lc = divmod(rest, 9)
    dec = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[{
        "id": lzma.FILTER_LZMA1, "dict_size": struct.unpack("<I", props[1:])[0], "lc": lc, "lp": lp, "pb": pb}])
    assert dec.decompress(packed) == PAYLOAD and not dec.eof, "expected an LZMA stream without end marker"
    lzma_member = b"\x10\x02\x05\x00" + props + packed
    write_zip("lzma.zip", [Member("payload.bin", 14, lzma_member, PAYLOAD)])

    xz = run("xz", "-c", "-6", "--check=crc64", src)
    write_zip("xz.zip", [Member("payload.bin", 95, xz, PAYLOAD)])
    zst = run("zstd", "-c", "-q", "-19", src)
    write_zip("zstd.zip", [Member("payload.bin", 93, zst, PAYLOAD)])
    write_zip("zstd20.zip", [Member("payload.bin", 20, zst, PAYLOAD)])

    # ---- archive features ------------------------------------------------------------------------------
    small = b"hello, zip64\n" * 100
    comp = deflate_raw(small)
    write_zip("zip64.zip", [Member("a.txt", 8, comp, small, zip64=True),
                            Member("b.txt", 0, small, small, zip64=True)], zip64_end=True)
    write_zip("descriptor.zip", [Member("a.txt", 8, comp, small, descriptor=True),
                                 Member("b.txt", 0, small, small, descriptor=True)])
    write_zip("names.zip", [
        Member(b"caf\x82 \xe1\x9c.txt", 0, b"cp437", b"cp437"),  # CP437: e-acute, sharp s, pound sign
        Member("한국어/파일.txt".encode(), 0, b"utf8", b"utf8", flags=0x0800),
    ])
    # Encrypted members (ZipCrypto and AES), made by 7-Zip.
    for name, extra in (("encrypted.zip", []), ("encrypted_aes.zip", ["-mem=AES256"])):
        path = os.path.join(OUT, name)
        if os.path.exists(path):
            os.remove(path)
        run("7zz", "a", "-tzip", "-psecret", *extra, path, "payload.bin", cwd=tmp)

    if CORPUS:
        return
    # ---- broken archives -----------------------------------------------------------------------------
    # Bombs: 10 MB of zeros that declare 1000 bytes, one per decoder family.
    zeros = bytes(10 << 20)
    zpath = os.path.join(tmp, "zeros.bin")
    with open(zpath, "wb") as f:
        f.write(zeros)
    zcrc = zlib.crc32(zeros)
    write_zip("bomb_deflate.zip", [Member("zeros.bin", 8, deflate_raw(zeros, 9), zeros, usize=1000, crc=zcrc)])
    import bz2
    write_zip("bomb_bzip2.zip", [Member("zeros.bin", 12, bz2.compress(zeros), zeros, usize=1000, crc=zcrc)])
    zpath64 = os.path.join(tmp, "zeros64.zip")
    run("7zz", "a", "-tzip", "-mm=Deflate64", zpath64, "zeros.bin", cwd=tmp)
    (_, zcomp), = raw_members(zpath64)
    write_zip("bomb_deflate64.zip", [Member("zeros.bin", 9, zcomp, zeros, usize=1000, crc=zcrc)])
    write_zip("bomb_zstd.zip", [Member("zeros.bin", 93, run("zstd", "-c", "-q", zpath), zeros, usize=1000,
                                       crc=zcrc)])
    write_zip("bomb_xz.zip", [Member("zeros.bin", 95, run("xz", "-c", zpath), zeros, usize=1000, crc=zcrc)])

    write_zip("zip64_short_extra.zip", [Member("a.txt", 8, comp, small, zip64=True,
                                               zip64_extra=struct.pack("<HHQ", 1, 8, len(small)))],
              zip64_end=True)
    write_zip("overlap.zip", [Member("a.txt", 8, comp, small)], duplicate_central=True)


with tempfile.TemporaryDirectory(prefix="qv-zip-fixtures-") as tmpdir:
    main(tmpdir)
if not CORPUS:
    with open(os.path.join(OUT, "complete"), "w") as f:
        f.write("ok\n")
