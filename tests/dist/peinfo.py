#!/usr/bin/env python3
"""Reads what Windows shows of a program: the strings of its version
resource and its manifest, straight from the PE file. Prints one JSON
object: {"strings": {...}, "file_version": "a.b.c.d", "manifest": "..."}.

Usage: peinfo.py PROGRAM.exe
"""
import json
import struct
import sys

RT_VERSION, RT_MANIFEST = 16, 24


def resources(data):
    """(type, name, language) -> bytes for every resource leaf."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    def offset(address):
        for i in range(sections):
            s = table + 40 * i
            vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
            if vaddr <= address < vaddr + max(vsize, rawsize):
                return address - vaddr + rawptr
        raise ValueError("address outside the sections")
    base = offset(rva)
    found = {}
    def walk(directory, path):
        named, ids = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, path + [key])
            else:
                data_rva, size = struct.unpack_from("<II", data, base + target)
                found[tuple(path + [key])] = data[offset(data_rva):offset(data_rva) + size]
    walk(0, [])
    return found


def version_strings(block):
    """The key/value pairs of the StringFileInfo tables."""
    strings = {}
    def parse(at, end):
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = at + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if kind == 1 and value_length and key not in ("StringFileInfo", "VarFileInfo"):
                raw = block[value_at:value_at + 2 * value_length]
                strings[key] = raw.decode("utf-16-le").rstrip("\0")
            else:
                parse(value_at + (value_length if kind == 0 else 0), at + length)
            at = (at + length + 3) & ~3
    length, value_length, _ = struct.unpack_from("<HHH", block, 0)
    fixed_at = (6 + len("VS_VERSION_INFO\0".encode("utf-16-le")) + 3) & ~3
    signature, _, ms, ls = struct.unpack_from("<IIII", block, fixed_at)
    assert signature == 0xFEEF04BD, "no fixed file info"
    parse((fixed_at + value_length + 3) & ~3, length)
    return strings, f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def main():
    data = open(sys.argv[1], "rb").read()
    found = resources(data)
    version = [v for k, v in found.items() if k[0] == RT_VERSION]
    manifest = [v for k, v in found.items() if k[0] == RT_MANIFEST and k[1] == 1]
    strings, file_version = version_strings(version[0]) if version else ({}, "")
    print(json.dumps({"strings": strings, "file_version": file_version,
                      "manifest": manifest[0].decode("utf-8") if manifest else ""}, ensure_ascii=False))


if __name__ == "__main__":
    main()
