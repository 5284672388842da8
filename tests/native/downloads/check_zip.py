#!/usr/bin/env python3
"""Reads a ZIP archive with Python's own zipfile module and prints what it found as JSON.

check_zip.py ARCHIVE [--test] [--read NAME ...]
  --test   also check every member's CRC (zipfile.testzip)
  --read   print the SHA-256 of these members' contents
Archives of more than 40 members list only their first and last three.
"""
import hashlib
import json
import sys
import zipfile

args = sys.argv[1:]
path = args[0]
test = "--test" in args
reads = args[args.index("--read") + 1:] if "--read" in args else []


def describe(info):
    return {
        "name": info.filename,
        "size": info.file_size,
        "compressed": info.compress_size,
        "method": info.compress_type,
        "date_time": list(info.date_time),
        "external_attr": info.external_attr,
        "create_system": info.create_system,
        "flag_bits": info.flag_bits,
        "crc": info.CRC,
        "offset": info.header_offset,
    }


with zipfile.ZipFile(path) as archive:
    infos = archive.infolist()
    shown = infos if len(infos) <= 40 else infos[:3] + infos[-3:]
    out = {
        "count": len(infos),
        "entries": [describe(i) for i in shown],
        "bad": archive.testzip() if test else None,
        "sha256": {name: hashlib.sha256(archive.read(name)).hexdigest() for name in reads},
    }
print(json.dumps(out))
