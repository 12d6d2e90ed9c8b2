#!/usr/bin/env python3
"""Checks the resources built into the Windows executable.

Usage: check_resources.py path/to/velqor-diagnostic-tool.exe

Reads the PE file itself (no Windows needed) and verifies: icon groups 1 and 32512 each list
exactly the sizes 16, 32, 48, 64, 128 and 256 at 32 bits per pixel, and every icon image they
point to really is a 32-bpp image of that size; the version record carries the project's version
(a.b.c.0 for a.b.c) in its fixed part and the version text as FileVersion and ProductVersion; a manifest is present; the program is a GUI
program (subsystem 2); the DLLs imported at start are only those Windows always loads from System32
(its KnownDLLs), so no DLL beside the program is loaded in their place. Prints one line per check; the exit status is 1 if any check failed and 2
if the file cannot be read as a PE image at all.
"""

import struct
import sys
import xml.etree.ElementTree as ET
import zlib

import app_version

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
ICON_GROUPS = (1, 32512)
ICON_SIZES = (16, 32, 48, 64, 128, 256)
VERSION_TEXT = app_version.VERSION
VERSION = tuple((list(map(int, VERSION_TEXT.split("."))) + [0, 0, 0, 0])[:4])
SUBSYSTEM_WINDOWS_GUI = 2
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Windows loads these from System32 whatever folder the program is in (the KnownDLLs list); every
# other DLL must be loaded on first use, after the program has limited the search to System32.
KNOWN_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ws2_32.dll", "advapi32.dll",
              "shell32.dll", "ole32.dll", "oleaut32.dll", "comdlg32.dll", "shlwapi.dll", "rpcrt4.dll"}


class BadImage(Exception):
    pass


def _u16(b, o):
    if o < 0 or o + 2 > len(b):
        raise BadImage("read past the end at offset %d" % o)
    return struct.unpack_from("<H", b, o)[0]


def _u32(b, o):
    if o < 0 or o + 4 > len(b):
        raise BadImage("read past the end at offset %d" % o)
    return struct.unpack_from("<I", b, o)[0]


class PeImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise BadImage("no MZ header")
        pe = _u32(data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise BadImage("no PE signature")
        coff = pe + 4
        nsections = _u16(data, coff + 2)
        opt_size = _u16(data, coff + 16)
        opt = coff + 20
        magic = _u16(data, opt)
        if magic == 0x10B:
            dirs, ndirs_at = opt + 96, opt + 92
        elif magic == 0x20B:
            dirs, ndirs_at = opt + 112, opt + 108
        else:
            raise BadImage("unknown optional header magic 0x%x" % magic)
        self.subsystem = _u16(data, opt + 68)
        ndirs = _u32(data, ndirs_at)
        self.sections = []
        sec = opt + opt_size
        for k in range(nsections):
            s = sec + 40 * k
            vsize, va, raw_size, raw_ptr = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((va, max(vsize, raw_size), raw_ptr, raw_size))
        if ndirs > 2:
            self.res_rva, self.res_size = struct.unpack_from("<II", data, dirs + 8 * 2)
        else:
            self.res_rva, self.res_size = 0, 0
        self.import_rva = struct.unpack_from("<I", data, dirs + 8 * 1)[0] if ndirs > 1 else 0

    def offset(self, rva, length=0):
        for va, span, raw_ptr, raw_size in self.sections:
            if va <= rva < va + span:
                off = raw_ptr + (rva - va)
                if rva - va + length > raw_size or off + length > len(self.data):
                    raise BadImage("RVA 0x%x+%d lies outside the file" % (rva, length))
                return off
        raise BadImage("RVA 0x%x is in no section" % rva)

    def imported_dlls(self):
        """Names of the DLLs in the import directory (loaded when the program starts)."""
        names = []
        if not self.import_rva:
            return names
        at = self.offset(self.import_rva)
        while True:
            name_rva = _u32(self.data, at + 12)
            if name_rva == 0:
                return names
            start = self.offset(name_rva)
            end = self.data.index(b"\0", start)
            names.append(self.data[start:end].decode("ascii", "replace"))
            at += 20

    def resources(self):
        """{(type, name): [(language, bytes), ...]}; type and name are ints or strings."""
        if not self.res_rva:
            return {}
        data = self.data
        base = self.offset(self.res_rva)
        out = {}

        def entries(dir_off):
            named, ids = _u16(data, base + dir_off + 12), _u16(data, base + dir_off + 14)
            for k in range(named + ids):
                e = base + dir_off + 16 + 8 * k
                name, target = _u32(data, e), _u32(data, e + 4)
                if name & 0x80000000:
                    s = base + (name & 0x7FFFFFFF)
                    n = _u16(data, s)
                    key = data[s + 2:s + 2 + 2 * n].decode("utf-16-le", "replace")
                else:
                    key = name & 0xFFFF
                yield key, bool(target & 0x80000000), target & 0x7FFFFFFF

        for rtype, is_dir, t_off in entries(0):
            if not is_dir:
                continue
            for rname, is_dir2, n_off in entries(t_off):
                if not is_dir2:
                    continue
                for lang, is_dir3, l_off in entries(n_off):
                    if is_dir3:
                        continue
                    rva, size = _u32(data, base + l_off), _u32(data, base + l_off + 4)
                    at = self.offset(rva, size)
                    blob = data[at:at + size]
                    out.setdefault((rtype, rname), []).append((lang, blob))
        return out


def _png_pixels_alpha(blob, width, height):
    """The alpha bytes of an 8-bit RGBA, non-interlaced PNG."""
    pos, idat = 8, []
    while pos + 8 <= len(blob):
        n, kind = struct.unpack_from(">I4s", blob, pos)
        if kind == b"IDAT":
            idat.append(blob[pos + 8:pos + 8 + n])
        pos += 12 + n
    raw = zlib.decompress(b"".join(idat))
    stride, bpp = width * 4, 4
    prev = bytearray(stride)
    alpha = bytearray()
    for j in range(height):
        f = raw[j * (stride + 1)]
        line = bytearray(raw[j * (stride + 1) + 1:(j + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
            elif f != 0:
                raise BadImage("unknown PNG filter %d" % f)
        alpha += line[3::4]
        prev = line
    return bytes(alpha)


def describe_icon_image(blob, size):
    """None if `blob` is a 32-bpp image of size x size with real transparency, else the fault."""
    if blob[:8] == PNG_SIGNATURE:
        if len(blob) < 33 or blob[12:16] != b"IHDR":
            return "PNG without IHDR"
        w, h, depth, ctype, _, _, interlace = struct.unpack_from(">IIBBBBB", blob, 16)
        if (w, h) != (size, size):
            return "PNG is %dx%d" % (w, h)
        if depth != 8 or ctype != 6:
            return "PNG is not 8-bit RGBA (depth %d, colour type %d)" % (depth, ctype)
        if interlace:
            return "PNG is interlaced"
        try:
            alpha = _png_pixels_alpha(blob, w, h)
        except (zlib.error, BadImage, IndexError) as e:
            return "PNG data unreadable: %s" % e
    else:
        if len(blob) < 40:
            return "image is %d bytes, too short for a bitmap header" % len(blob)
        hsize, w, h, planes, bpp, comp = struct.unpack_from("<IiiHHI", blob, 0)
        if hsize < 40:
            return "bitmap header size %d" % hsize
        if (w, h) != (size, 2 * size):
            return "bitmap is %dx%d (an icon of %d has %dx%d)" % (w, h, size, size, 2 * size)
        if planes != 1 or bpp != 32:
            return "bitmap has %d planes at %d bits per pixel" % (planes, bpp)
        masks = 12 if comp == 3 and hsize == 40 else 0
        if comp not in (0, 3):
            return "bitmap compression %d" % comp
        xor = size * size * 4
        and_mask = ((size + 31) // 32) * 4 * size
        need = hsize + masks + xor + and_mask
        if len(blob) < need:
            return "bitmap is %d bytes, needs %d" % (len(blob), need)
        start = hsize + masks
        alpha = blob[start + 3:start + xor:4]
    if len(alpha) != size * size:
        return "pixel data has %d pixels, not %d" % (len(alpha), size * size)
    if min(alpha) == 255 or max(alpha) == 0:
        return "alpha channel is all %d" % alpha[0]
    return None


def parse_version_block(data, off):
    """One VS_VERSIONINFO-style node: (key, type, value bytes, children), end offset."""
    length, value_len, vtype = struct.unpack_from("<HHH", data, off)
    if length < 6 or off + length > len(data):
        raise BadImage("version block at %d has length %d" % (off, length))
    end = off + length
    p = off + 6
    k = p
    while k + 1 < end and data[k:k + 2] != b"\0\0":
        k += 2
    key = data[p:k].decode("utf-16-le", "replace")
    p = (k + 2 + 3) & ~3
    nbytes = value_len * 2 if vtype == 1 else value_len
    value = data[p:min(p + nbytes, end)]
    p = (p + nbytes + 3) & ~3
    children = []
    while p + 6 <= end:
        child, child_end = parse_version_block(data, p)
        children.append(child)
        p = (child_end + 3) & ~3
    return (key, vtype, value, children), end


def version_info(blob):
    """(file version, product version, {string name: value}) of an RT_VERSION resource."""
    (key, _, value, children), _ = parse_version_block(blob, 0)
    if key != "VS_VERSION_INFO":
        raise BadImage("root key is %r" % key)
    if len(value) < 52 or _u32(value, 0) != 0xFEEF04BD:
        raise BadImage("no VS_FIXEDFILEINFO")
    fms, fls, pms, pls = struct.unpack_from("<IIII", value, 8)
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for ckey, _, _, tables in children:
        if ckey != "StringFileInfo":
            continue
        for _, _, _, entries in tables:
            for name, _, text, _ in entries:
                strings.setdefault(name, []).append(text.decode("utf-16-le", "replace").split("\0")[0])
    return split(fms, fls), split(pms, pls), strings


class Report:
    def __init__(self):
        self.failed = 0

    def check(self, ok, what, why=""):
        if ok:
            print("ok    %s" % what)
        else:
            self.failed += 1
            print("FAIL  %s%s" % (what, ": " + why if why else ""))
        return ok


def check_icons(rep, res):
    groups = {}
    for gid in ICON_GROUPS:
        found = res.get((RT_GROUP_ICON, gid))
        if not rep.check(bool(found), "icon group %d exists" % gid):
            continue
        blob = found[0][1]
        if len(blob) < 6 or struct.unpack_from("<HH", blob, 0) != (0, 1):
            rep.check(False, "icon group %d is an icon directory" % gid, "bad header")
            continue
        count = _u16(blob, 4)
        entries = []
        for k in range(count):
            o = 6 + 14 * k
            if o + 14 > len(blob):
                break
            w, h, _, _, _, bpp, nbytes, icon_id = struct.unpack_from("<BBBBHHIH", blob, o)
            entries.append((w or 256, h or 256, bpp, nbytes, icon_id))
        sizes = sorted(e[0] for e in entries)
        rep.check(len(entries) == count and sizes == sorted(ICON_SIZES)
                  and all(e[0] == e[1] for e in entries),
                  "icon group %d lists exactly %s" % (gid, ", ".join(map(str, ICON_SIZES))),
                  "lists %s" % ", ".join("%dx%d" % (e[0], e[1]) for e in entries))
        rep.check(all(e[2] == 32 for e in entries), "icon group %d: every entry 32 bpp" % gid,
                  ", ".join("%d px at %d bpp" % (e[0], e[2]) for e in entries if e[2] != 32))
        images = {}
        faults = []
        for w, _, _, nbytes, icon_id in entries:
            img = res.get((RT_ICON, icon_id))
            if not img:
                faults.append("%d px: icon %d missing" % (w, icon_id))
                continue
            data = img[0][1]
            if len(data) != nbytes:
                faults.append("%d px: icon %d is %d bytes, group says %d"
                              % (w, icon_id, len(data), nbytes))
            fault = describe_icon_image(data, w)
            if fault:
                faults.append("%d px: icon %d: %s" % (w, icon_id, fault))
            images[w] = data
        rep.check(not faults and bool(entries),
                  "icon group %d: each image is a 32-bpp image of its size with alpha" % gid,
                  "; ".join(faults) or "no entries")
        groups[gid] = images
    if len(groups) == len(ICON_GROUPS):
        first, second = (groups[g] for g in ICON_GROUPS)
        rep.check(first == second, "icon groups %d and %d hold the same images" % ICON_GROUPS)


def check_version(rep, res):
    found = [v for (t, _), v in res.items() if t == RT_VERSION]
    if not rep.check(bool(found), "version record exists"):
        return
    try:
        fixed_file, fixed_product, strings = version_info(found[0][0][1])
    except (BadImage, struct.error) as e:
        rep.check(False, "version record is readable", str(e))
        return
    show = lambda v: ".".join(map(str, v))
    rep.check(fixed_file == VERSION, "fixed file version is %s" % show(VERSION), show(fixed_file))
    rep.check(fixed_product == VERSION, "fixed product version is %s" % show(VERSION),
              show(fixed_product))
    for name in ("FileVersion", "ProductVersion"):
        values = strings.get(name, [])
        rep.check(bool(values) and all(v == VERSION_TEXT for v in values),
                  'string %s is "%s"' % (name, VERSION_TEXT),
                  "missing" if not values else ", ".join('"%s"' % v for v in values))


def check_manifest(rep, res):
    found = res.get((RT_MANIFEST, 1))
    if not rep.check(bool(found), "manifest resource (type 24, id 1) exists"):
        return
    text = found[0][1]
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        rep.check(False, "manifest is well-formed XML", str(e))
        return
    comctl = [e for e in root.iter() if e.tag.endswith("assemblyIdentity")
              and e.get("name") == "Microsoft.Windows.Common-Controls"]
    rep.check(any(e.get("version") == "6.0.0.0" for e in comctl),
              "manifest asks for common controls 6.0.0.0",
              "versions: %s" % (", ".join(e.get("version", "?") for e in comctl) or "none"))


def main(argv):
    if len(argv) != 1:
        print("usage: check_resources.py path/to/program.exe", file=sys.stderr)
        return 2
    try:
        with open(argv[0], "rb") as f:
            pe = PeImage(f.read())
        res = pe.resources()
    except (OSError, BadImage, struct.error) as e:
        print("FAIL  %s is a readable PE image: %s" % (argv[0], e))
        return 2
    rep = Report()
    check_icons(rep, res)
    check_version(rep, res)
    check_manifest(rep, res)
    others = sorted(n for n in pe.imported_dlls() if n.lower() not in KNOWN_DLLS)
    rep.check(not others, "DLLs loaded at start are all KnownDLLs", "also: " + ", ".join(others))
    rep.check(pe.subsystem == SUBSYSTEM_WINDOWS_GUI, "subsystem is %d (Windows GUI)"
              % SUBSYSTEM_WINDOWS_GUI, "subsystem is %d" % pe.subsystem)
    if rep.failed:
        print("%d check(s) failed" % rep.failed)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
