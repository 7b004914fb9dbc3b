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
    e[mc + "textures/gui/sprites/hud/heart/full.png"] = shape_icon(HEART, None, (220, 20, 20, 255))
    e[mc + "textures/gui/sprites/container/slot.png"] = framed(18, 18, 1, (55, 55, 55, 255), (139, 139, 139, 255))
    e[mc + "textures/gui/sprites/container/slot.png.mcmeta"] = dumps(
        {"gui": {"scaling": {"type": "nine_slice", "width": 18, "height": 18, "border": 1}}})
    e[mc + "textures/item/diamond.png"] = checker(16, 16, (80, 230, 220, 255), (30, 140, 140, 255), 2)
    e[mc + "models/item/diamond.json"] = dumps({"parent": "minecraft:item/generated",
                                                 "textures": {"layer0": "minecraft:item/diamond"}})
    e[mc + "items/diamond.json"] = dumps({"model": {"type": "minecraft:model", "model": "minecraft:item/diamond"}})
    e[mc + "items/version_marker.json"] = dumps({"version": version})
    e[mc + "textures/block/stone.png"] = checker(16, 16, (125, 125, 125, 255), (110, 110, 110, 255), 2)
    e[mc + "equipment/diamond.json"] = dumps({"layers": {"humanoid": [{"texture": "minecraft:diamond"}]}})
    e[mc + "textures/entity/equipment/humanoid/diamond.png"] = solid(64, 32, (80, 230, 220, 255))
    e[mc + "textures/trims/items/helmet_trim.png"] = solid(16, 16, (200, 200, 200, 255))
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


# A 5 x 7 pixel font for the printable ASCII characters: five columns per character, bit 0 the top row,
# bit 7 the descender row.
FONT_5X7 = bytes.fromhex(
    "0000000000" "00005f0000" "0007000700" "147f147f14" "242a7f2a12" "2313086462" "3649562050" "0008070300"
    "001c224100" "0041221c00" "2a1c7f1c2a" "08083e0808" "0080703000" "0808080808" "0000606000" "2010080402"
    "3e5149453e" "00427f4000" "7249494946" "2141494d33" "1814127f10" "2745454539" "3c4a494931" "4121110907"
    "3649494936" "464949291e" "0000140000" "0040340000" "0008142241" "1414141414" "0041221408" "0201590906"
    "3e415d594e" "7c1211127c" "7f49494936" "3e41414122" "7f4141413e" "7f49494941" "7f09090901" "3e41415173"
    "7f0808087f" "00417f4100" "2040413f01" "7f08142241" "7f40404040" "7f021c027f" "7f0408107f" "3e4141413e"
    "7f09090906" "3e4151215e" "7f09192946" "2649494932" "03017f0103" "3f4040403f" "1f2040201f" "3f4038403f"
    "6314081463" "0304780403" "61594d4943" "007f414141" "0204081020" "004141417f" "0402010204" "4040404040"
    "0003070800" "2054547840" "7f28444438" "3844444428" "384444287f" "3854545418" "00087e0902" "18a4a49c78"
    "7f08040478" "00447d4000" "2040403d00" "7f10284400" "00417f4000" "7c04780478" "7c08040478" "3844444438"
    "fc18242418" "18242418fc" "7c08040408" "4854545424" "04043f4424" "3c4040207c" "1c2040201c" "3c4030403c"
    "4428102844" "4c9090907c" "4464544c44" "0008364100" "0000770000" "0041360800" "0201020402")


def font_sheet():
    """ascii.png: 16 x 16 cells of 8 x 8 texels for code points 0 to 255, white ink."""
    ink = set()
    for i in range(95):
        code = 0x20 + i
        cx, cy = (code % 16) * 8, (code // 16) * 8
        for col in range(5):
            bits = FONT_5X7[i * 5 + col]
            for row in range(8):
                if bits >> row & 1:
                    ink.add((cx + col, cy + row))
    return png(128, 128, lambda x, y: (255, 255, 255, 255) if (x, y) in ink else (0, 0, 0, 0))


def font_rows():
    return ["".join(chr(c) if 0x20 < c < 0x7f else "\u0000" for c in range(r * 16, r * 16 + 16)) for r in range(16)]


HEART = ["0110001100", "1111011110", "1111111110", "1111111110", "0111111100", "0011111000", "0001110000",
         "0000100000", "0000000000"]


def shape_icon(mask, edge, fill, half=False):
    """A 9 x 9 icon from a mask: its outline in `edge` (or left out when None), the inside in `fill`
    (only the left half when `half`)."""
    inside = {(x, y) for y, row in enumerate(mask) for x, c in enumerate(row[:9]) if c == "1"}

    def pixel(x, y):
        if (x, y) not in inside:
            return (0, 0, 0, 0)
        outline = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        if outline:
            return edge if edge else (0, 0, 0, 0)
        if half and x > 4:
            return (0, 0, 0, 0)
        return fill
    return png(9, 9, pixel)


DRUMSTICK = ["0000001110", "0000011111", "0000111111", "0001111110", "0011111100", "0111111000", "0111110000",
             "1110000000", "1100000000"]
CHESTPLATE = ["1100000110", "1110001110", "1111111110", "1111111110", "0111111100", "0111111100", "0111111100",
              "0111111100", "0000000000"]


def bevel(width, height, outline, light, dark, fill, light_width=1):
    """A button-like frame: a one-texel outline, light top-left and dark bottom-right edges."""
    def pixel(x, y):
        if x == 0 or y == 0 or x == width - 1 or y == height - 1:
            return outline
        if x <= light_width or y <= light_width:
            return light
        if x >= width - 1 - light_width or y >= height - 1 - light_width:
            return dark
        return fill
    return png(width, height, pixel)


def inventory_background():
    """256 x 256 with a 176 x 166 frame in its top-left: corner texels cut, black outline, a white edge of two
    texels at the top and left, a dark one at the bottom and right, filled with the panel grey."""
    def pixel(x, y):
        if x >= 176 or y >= 166 or (x in (0, 175) and y in (0, 165)):
            return (0, 0, 0, 0)
        if x == 0 or y == 0 or x == 175 or y == 165:
            return (0, 0, 0, 255)
        if x <= 2 or y <= 2:
            return (255, 255, 255, 255)
        if x >= 173 or y >= 163:
            return (85, 85, 85, 255)
        return (198, 198, 198, 255)
    return png(256, 256, pixel)


def tooltip_layer(frame):
    """The tooltip's 100 x 100 nine-slice layers (border 9): the dark fill from texel 7 inwards (corners cut),
    or the purple frame one texel inside it, on the last texel of the border."""
    def pixel(x, y):
        if frame:
            if 8 <= x <= 91 and 8 <= y <= 91 and (x in (8, 91) or y in (8, 91)):
                shade = 255 - (y - 8) * 128 // 83
                return (shade * 80 // 255, 0, shade, 200)
            return (0, 0, 0, 0)
        if 7 <= x <= 92 and 7 <= y <= 92 and not (x in (7, 92) and y in (7, 92)):
            return (16, 0, 16, 240)
        return (0, 0, 0, 0)
    return png(100, 100, pixel)


def kit_entries():
    """The art and fonts that the interface's game-look widgets draw with."""
    mc = "assets/minecraft/"
    sprites = mc + "textures/gui/sprites/"
    e = {}
    e[sprites + "hud/heart/container.png"] = shape_icon(HEART, (0, 0, 0, 255), (60, 20, 20, 255))
    e[sprites + "hud/heart/half.png"] = shape_icon(HEART, None, (220, 20, 20, 255), half=True)
    e[sprites + "hud/food_empty.png"] = shape_icon(DRUMSTICK, (40, 20, 0, 255), (70, 50, 30, 255))
    e[sprites + "hud/food_full.png"] = shape_icon(DRUMSTICK, None, (200, 120, 50, 255))
    e[sprites + "hud/food_half.png"] = shape_icon(DRUMSTICK, None, (200, 120, 50, 255), half=True)
    e[sprites + "hud/armor_empty.png"] = shape_icon(CHESTPLATE, (40, 40, 40, 255), (0, 0, 0, 0))
    e[sprites + "hud/armor_full.png"] = shape_icon(CHESTPLATE, (40, 40, 40, 255), (220, 220, 230, 255))
    e[sprites + "hud/armor_half.png"] = shape_icon(CHESTPLATE, (40, 40, 40, 255), (220, 220, 230, 255), half=True)
    e[sprites + "hud/experience_bar_background.png"] = bevel(182, 5, (0, 0, 0, 255), (30, 50, 20, 255),
                                                            (30, 50, 20, 255), (40, 60, 30, 255))
    e[sprites + "hud/experience_bar_progress.png"] = bevel(182, 5, (0, 0, 0, 0), (160, 255, 90, 255),
                                                          (90, 200, 40, 255), (128, 255, 32, 255))
    slice9 = dumps({"gui": {"scaling": {"type": "nine_slice", "width": 100, "height": 100, "border": 9}}})
    e[sprites + "tooltip/background.png"] = tooltip_layer(False)
    e[sprites + "tooltip/background.png.mcmeta"] = slice9
    e[sprites + "tooltip/frame.png"] = tooltip_layer(True)
    e[sprites + "tooltip/frame.png.mcmeta"] = slice9
    button = dumps({"gui": {"scaling": {"type": "nine_slice", "width": 200, "height": 20, "border": 3}}})
    e[sprites + "widget/button.png"] = bevel(200, 20, (0, 0, 0, 255), (170, 170, 170, 255), (85, 85, 85, 255),
                                             (111, 111, 111, 255))
    e[sprites + "widget/button.png.mcmeta"] = button
    e[sprites + "widget/button_highlighted.png"] = bevel(200, 20, (255, 255, 255, 255), (190, 190, 220, 255),
                                                         (90, 90, 130, 255), (126, 126, 160, 255))
    e[sprites + "widget/button_highlighted.png.mcmeta"] = button
    e[sprites + "widget/button_disabled.png"] = bevel(200, 20, (0, 0, 0, 255), (44, 44, 44, 255), (44, 44, 44, 255),
                                                      (44, 44, 44, 255))
    e[sprites + "widget/button_disabled.png.mcmeta"] = button
    # The slot highlight, 24 pixels square as the game's, so it reaches 3 pixels beyond the 18-pixel slot: a
    # glow ring behind the item and a pale square over it.
    e[sprites + "container/slot_highlight_back.png"] = framed(24, 24, 3, (255, 236, 120, 255), (0, 0, 0, 0))
    e[sprites + "container/slot_highlight_front.png"] = framed(24, 24, 4, (0, 0, 0, 0), (255, 255, 255, 110))
    e[mc + "textures/gui/container/inventory.png"] = inventory_background()
    e[mc + "textures/font/ascii.png"] = font_sheet()
    # The game's own order: a reference to the space font, a provider only for the "uniform" option (which
    # would give "!" a cell of its own, half the sheet wide), then the sheet.
    e[mc + "font/default.json"] = dumps({"providers": [
        {"type": "reference", "id": "minecraft:include/space"},
        {"type": "bitmap", "file": "minecraft:font/ascii.png", "ascent": 7, "chars": ["\u0000!"],
         "filter": {"uniform": True}},
        {"type": "bitmap", "file": "minecraft:font/ascii.png", "ascent": 7, "chars": font_rows()}]})
    e[mc + "font/include/space.json"] = dumps({"providers": [{"type": "space", "advances": {" ": 4}}]})
    return e


def stroke(cells, colours):
    """A 16 x 16 item sprite: each row string of `cells` gives per texel a key of `colours` or "." for none."""
    return png(16, 16, lambda x, y: colours.get(cells[y][x], (0, 0, 0, 0)))


SWORD = ["............mmmk", "...........mwwmk", "..........mwwmk.", ".........mwwmk..", "........mwwmk...",
         ".......mwwmk....", "......mwwmk.....", ".....mwwmk......", "..k.mwwmk.......", "..kkwwmk........",
         "...kkmk.........", "...hhk..........", "..hh.kk.........", "hhh.............", "hh..............",
         "................"]
PICKAXE = ["....mmmmmmm.....", "..mmwwwwwwwmm...", ".mw..mmhmm..wm..", "mw.....hh....wm.", "m.....hh......m.",
           ".....hh.........", "....hh..........", "...hh...........", "..hh............", ".hh.............",
           "hh..............", "h...............", "................", "................", "................",
           "................"]
TOTEM = ["................", ".....gggggg.....", "....gyyyyyyg....", "....gykyykyg....", "....gyyyyyyg....",
         "..ggggyyyyggggg.", ".gyyyggyyggyyyg.", ".gyg.gyyyyg.gyg.", "..g..gyyyyg..g..", ".....gggggg.....",
         "......gyyg......", ".....gyyyyg.....", ".....gg..gg.....", "................", "................",
         "................"]


def item_model_entries():
    """Item definitions and models: a cube block seen from the inventory's corner view, generated items and
    handheld tools with their third-person hold."""
    mc = "assets/minecraft/"
    e = {}
    faces = ["down", "up", "north", "south", "west", "east"]
    e[mc + "models/block/block.json"] = dumps({"gui_light": "side", "display": {
        "gui": {"rotation": [30, 225, 0], "translation": [0, 0, 0], "scale": [0.625, 0.625, 0.625]}}})
    e[mc + "models/block/cube.json"] = dumps({"parent": "block/block", "elements": [
        {"from": [0, 0, 0], "to": [16, 16, 16], "faces": {f: {"texture": "#" + f, "cullface": f} for f in faces}}]})
    e[mc + "models/block/cube_all.json"] = dumps({"parent": "block/cube",
                                                  "textures": {f: "#all" for f in faces + ["particle"]}})
    e[mc + "models/block/stone.json"] = dumps({"parent": "minecraft:block/cube_all",
                                               "textures": {"all": "minecraft:block/stone"}})
    e[mc + "items/stone.json"] = dumps({"model": {"type": "minecraft:model", "model": "minecraft:block/stone"}})
    e[mc + "models/item/generated.json"] = dumps({"parent": "builtin/generated", "gui_light": "front"})
    e[mc + "models/item/handheld.json"] = dumps({"parent": "item/generated", "display": {
        "thirdperson_righthand": {"rotation": [0, -90, 55], "translation": [0, 4, 0.5], "scale": [0.85, 0.85, 0.85]}}})
    metal = {"m": (40, 40, 50, 255), "w": (220, 230, 240, 255), "k": (20, 20, 20, 255), "h": (110, 75, 40, 255)}
    sprites = {
        "diamond_sword": ("handheld", stroke(SWORD, {**metal, "w": (90, 235, 225, 255)})),
        "iron_pickaxe": ("handheld", stroke(PICKAXE, metal)),
        "totem_of_undying": ("generated", stroke(TOTEM, {"g": (70, 120, 30, 255), "y": (240, 200, 60, 255),
                                                         "k": (20, 60, 20, 255)})),
    }
    for name, (parent, texture) in sprites.items():
        e[mc + "textures/item/%s.png" % name] = texture
        e[mc + "models/item/%s.json" % name] = dumps({"parent": "minecraft:item/" + parent,
                                                     "textures": {"layer0": "minecraft:item/" + name}})
        e[mc + "items/%s.json" % name] = dumps({"model": {"type": "minecraft:model", "model": "minecraft:item/" + name}})
    return e


def armour_entries():
    """Equipment for the character view: a dyeable leather set with an overlay, iron, netherite, and two trim
    patterns drawn in the shades of the trim key palette (gold and iron give their colours)."""
    mc = "assets/minecraft/"
    e = {}
    keys = [(40 + 30 * i, 40 + 30 * i, 40 + 30 * i, 255) for i in range(8)]
    e[mc + "textures/trims/color_palettes/trim_palette.png"] = png(8, 1, lambda x, y: keys[x])
    e[mc + "textures/trims/color_palettes/iron.png"] = png(8, 1, lambda x, y: (150 + 12 * x, 150 + 12 * x, 160 + 11 * x, 255))
    e[mc + "textures/trims/color_palettes/gold.png"] = png(8, 1, lambda x, y: (160 + 12 * x, 110 + 16 * x, 20 + 5 * x, 255))
    for layer, pattern, step in (("humanoid", "coast", 4), ("humanoid_leggings", "sentry", 3)):
        e[mc + "textures/trims/entity/%s/%s.png" % (layer, pattern)] = png(
            64, 32, lambda x, y: keys[(x // 2) % 8] if y % step == 1 else (0, 0, 0, 0))
    e[mc + "equipment/leather.json"] = dumps({"layers": {
        layer: [{"texture": "minecraft:leather", "dyeable": {"color_when_undyed": -6265536}},
                {"texture": "minecraft:leather_overlay"}] for layer in ("humanoid", "humanoid_leggings")}})
    equipment = mc + "textures/entity/equipment/"
    e[equipment + "humanoid/leather.png"] = checker(64, 32, (235, 235, 235, 255), (200, 200, 200, 255), 2)
    e[equipment + "humanoid/leather_overlay.png"] = png(64, 32, lambda x, y: (90, 60, 30, 255) if y % 8 == 0 else (0, 0, 0, 0))
    for name, colour in (("iron", (200, 200, 210, 255)), ("netherite", (70, 60, 65, 255))):
        e[mc + "equipment/%s.json" % name] = dumps({"layers": {
            "humanoid": [{"texture": "minecraft:" + name}], "humanoid_leggings": [{"texture": "minecraft:" + name}]}})
        for layer in ("humanoid", "humanoid_leggings"):
            e[equipment + "%s/%s.png" % (layer, name)] = checker(64, 32, colour, tuple(c * 3 // 4 for c in colour[:3]) + (255,), 4)
    return e


def write_jar(path, version, extra):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        folder = zipfile.ZipInfo("assets/minecraft/textures/gui/", ZIP_TIME)
        folder.external_attr = 0o40755 << 16
        z.writestr(folder, b"")
        entries = jar_entries(version)
        entries.update(kit_entries())
        entries.update(item_model_entries())
        entries.update(armour_entries())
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


# Names that the game-look widgets show.
KOREAN_NAMES = {
    "item.minecraft.diamond_sword": "다이아몬드 검",
    "item.minecraft.netherite_chestplate": "네더라이트 흉갑",
    "enchantment.minecraft.sharpness": "날카로움",
    "enchantment.minecraft.unbreaking": "내구성",
    "enchantment.minecraft.mending": "수선",
    "enchantment.minecraft.protection": "보호",
    "enchantment.minecraft.binding_curse": "귀속 저주",
    **{"enchantment.level.%d" % n: roman for n, roman in enumerate(["I", "II", "III", "IV", "V"], 1)},
    "item.durability": "내구도: %s / %s",
}


def write_index(out, index_id, lang_text, mtime):
    lang = dumps({"item.minecraft.diamond": lang_text, "block.minecraft.stone": "돌", **KOREAN_NAMES})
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
