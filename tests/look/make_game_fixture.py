#!/usr/bin/env python3
"""Writes a small, deterministic shared game-files folder for the game look's tests.

    make_game_fixture.py OUT [--no-record] [--screenshots DIR COUNT] [--jar-entry NAME FILE]...

OUT receives:
  versions/1.21.4/1.21.4.jar and versions/1.21.11/1.21.11.jar   tiny client jars (same entries; the item
      definition assets/minecraft/items/version_marker.json names the jar's version)
  assets/indexes/19.json, assets/indexes/18.json                 asset indexes (19 is the newer file)
  assets/objects/<hh>/<sha1>                                     the Korean language file of each index
  game-assets.json                                               {"version":"1.21.11","assetIndex":"19"}
                                                                 (left out with --no-record)
--jar-entry adds FILE's bytes to both jars under the entry NAME (benchmarks serve known bytes that way).
With --screenshots, DIR receives COUNT small PNG screenshots named shot-000.png ... whose last-write
times are one minute apart (shot-000 the oldest).

Every byte is the same on every run: fixed zip timestamps, fixed order, pictures drawn by this script.
"""
import hashlib
import json
import os
import struct
import sys
import zipfile
import zlib

ZIP_TIME = (2024, 1, 1, 0, 0, 0)
FILE_TIME = 1_700_000_000  # last-write time of the files written here


def png(width, height, pixel):
    """An RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def solid(width, height, rgba):
    return png(width, height, lambda x, y: rgba)


def checker(width, height, a, b, cell=4):
    return png(width, height, lambda x, y: a if ((x // cell) + (y // cell)) % 2 == 0 else b)


def framed(width, height, border, edge, fill):
    def pixel(x, y):
        if x < border or y < border or x >= width - border or y >= height - border:
            return edge
        return fill
    return png(width, height, pixel)


def dumps(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False).encode()


def jar_entries(version):
    mc = "assets/minecraft/"
    e = {}
    e[mc + "textures/gui/sprites/hud/heart/full.png"] = solid(9, 9, (220, 20, 20, 255))
    e[mc + "textures/gui/sprites/container/slot.png"] = framed(18, 18, 1, (55, 55, 55, 255), (139, 139, 139, 255))
    e[mc + "textures/gui/sprites/container/slot.png.mcmeta"] = dumps(
        {"gui": {"scaling": {"type": "nine_slice", "width": 18, "height": 18, "border": 1}}})
    e[mc + "textures/gui/sprites/widget/button.png"] = framed(200, 20, 2, (0, 0, 0, 255), (111, 111, 111, 255))
    e[mc + "textures/gui/sprites/widget/button.png.mcmeta"] = dumps(
        {"gui": {"scaling": {"type": "nine_slice", "width": 200, "height": 20, "border": 3}}})
    e[mc + "textures/gui/container/inventory.png"] = framed(176, 166, 4, (0, 0, 0, 255), (198, 198, 198, 255))
    e[mc + "textures/font/ascii.png"] = checker(128, 128, (255, 255, 255, 255), (0, 0, 0, 0), 8)
    e[mc + "font/default.json"] = dumps({"providers": [{"type": "bitmap", "file": "minecraft:font/ascii.png",
                                                        "ascent": 7, "chars": ["\u0000 !\"#$%&'()*+,-./"]}]})
    e[mc + "textures/item/diamond.png"] = checker(16, 16, (80, 230, 220, 255), (30, 140, 140, 255), 2)
    e[mc + "models/item/diamond.json"] = dumps({"parent": "minecraft:item/generated",
                                                 "textures": {"layer0": "minecraft:item/diamond"}})
    e[mc + "models/item/generated.json"] = dumps({"parent": "builtin/generated"})
    e[mc + "items/diamond.json"] = dumps({"model": {"type": "minecraft:model", "model": "minecraft:item/diamond"}})
    e[mc + "items/version_marker.json"] = dumps({"version": version})
    e[mc + "textures/block/stone.png"] = checker(16, 16, (125, 125, 125, 255), (110, 110, 110, 255), 2)
    e[mc + "equipment/diamond.json"] = dumps({"layers": {"humanoid": [{"texture": "minecraft:diamond"}]}})
    e[mc + "textures/entity/equipment/humanoid/diamond.png"] = solid(64, 32, (80, 230, 220, 255))
    e[mc + "textures/trims/items/helmet_trim.png"] = solid(16, 16, (200, 200, 200, 255))
    e[mc + "textures/trims/color_palettes/gold.png"] = solid(8, 1, (250, 200, 40, 255))
    e[mc + "textures/palettes/trim_palette.png"] = solid(8, 1, (128, 128, 128, 255))
    e[mc + "textures/misc/enchanted_glint_item.png"] = solid(16, 16, (128, 64, 255, 96))
    e[mc + "textures/misc/enchanted_glint_armor.png"] = solid(16, 16, (128, 64, 255, 96))
    e[mc + "textures/misc/pumpkinblur.png"] = solid(16, 16, (255, 128, 0, 255))
    e[mc + "atlases/blocks.json"] = dumps({"sources": [{"type": "directory", "source": "block", "prefix": "block/"}]})
    e[mc + "textures/entity/player/wide/steve.png"] = checker(64, 64, (100, 70, 40, 255), (40, 90, 160, 255), 8)
    e[mc + "textures/entity/player/slim/alex.png"] = checker(64, 64, (230, 150, 60, 255), (60, 140, 60, 255), 8)
    e[mc + "lang/ko_kr.json"] = dumps({"item.minecraft.diamond": "jar 안의 다이아몬드"})
    # More than 16 MiB once decompressed; a few KiB in the jar.
    e[mc + "textures/gui/huge.png"] = b"\x89PNG\r\n\x1a\n" + bytes(16 * 1024 * 1024 + 1)
    return e


def write_jar(path, version, extra):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        folder = zipfile.ZipInfo("assets/minecraft/textures/gui/", ZIP_TIME)
        folder.external_attr = 0o40755 << 16
        z.writestr(folder, b"")
        entries = jar_entries(version)
        entries.update(extra)
        for name, data in sorted(entries.items()):
            info = zipfile.ZipInfo(name, ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    os.utime(path, (FILE_TIME, FILE_TIME))


def write_file(path, data, mtime=FILE_TIME):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


def write_index(out, index_id, lang_text, mtime):
    lang = dumps({"item.minecraft.diamond": lang_text, "block.minecraft.stone": "돌"})
    digest = hashlib.sha1(lang).hexdigest()
    write_file(os.path.join(out, "assets", "objects", digest[:2], digest), lang)
    index = {"objects": {"minecraft/lang/ko_kr.json": {"hash": digest, "size": len(lang)},
                         "minecraft/sounds/ambient/cave/cave1.ogg": {"hash": "0" * 40, "size": 1}}}
    write_file(os.path.join(out, "assets", "indexes", index_id + ".json"), dumps(index), mtime)


def write_screenshots(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        shade = (i * 37) % 256
        path = os.path.join(folder, "shot-%03d.png" % i)
        write_file(path, solid(4, 3, (shade, 255 - shade, 128, 255)), FILE_TIME + 60 * i)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    out = argv[1]
    record = "--no-record" not in argv
    extra = {}
    for i, arg in enumerate(argv):
        if arg == "--jar-entry":
            with open(argv[i + 2], "rb") as f:
                extra[argv[i + 1]] = f.read()
    for version in ("1.21.4", "1.21.11"):
        write_jar(os.path.join(out, "versions", version, version + ".jar"), version, extra)
    write_index(out, "18", "다이아몬드 (18)", FILE_TIME)
    write_index(out, "19", "다이아몬드", FILE_TIME + 60)
    if record:
        write_file(os.path.join(out, "game-assets.json"), dumps({"assetIndex": "19", "version": "1.21.11"}))
    if "--screenshots" in argv:
        i = argv.index("--screenshots")
        write_screenshots(argv[i + 1], int(argv[i + 2]))


if __name__ == "__main__":
    main(sys.argv)
