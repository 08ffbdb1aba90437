#!/usr/bin/python3
"""Prints the resource tree a module of the given files must have, in
resource_tree.py's form (TYPE, NAME, LANGUAGE, SIZE, SHA256; sorted),
computed from the files alone:

    expected_tree.py [--icon FILE.ico] [NAME:LANGUAGE:FILE ...]

NAME:LANGUAGE:FILE is a DATA resource (LANGUAGE in hexadecimal, 0x0407)
holding FILE's bytes.  --icon gives what a resource compiler makes of an
.ico: each image as an RT_ICON (#3) numbered from 1, and the group
__ICON_ICO (#14), language neutral: the .ico's header, then each image's
directory entry with the image's ID in place of its file offset.
"""
import hashlib
import struct
import sys


def line(kind, name, language, contents):
    return "%s\t%s\t0x%04x\t%d\t%s" % (kind, name, language, len(contents),
                                       hashlib.sha256(contents).hexdigest())


def icon_lines(path):
    data = open(path, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0:
        raise ValueError("%s is not an icon file" % path)
    group = struct.pack("<HHH", 0, 1, count)
    lines = []
    for i in range(count):
        entry = data[6 + 16 * i:6 + 16 * i + 16]
        size, offset = struct.unpack_from("<II", entry, 8)
        lines.append(line("#3", "#%d" % (i + 1), 0, data[offset:offset + size]))
        group += entry[:12] + struct.pack("<H", i + 1)
    lines.append(line("#14", "__ICON_ICO", 0, group))
    return lines


def main(argv):
    lines = []
    arguments = argv[1:]
    while arguments:
        argument = arguments.pop(0)
        if argument == "--icon":
            lines += icon_lines(arguments.pop(0))
            continue
        name, language, path = argument.split(":", 2)
        lines.append(line("DATA", name, int(language, 16), open(path, "rb").read()))
    for text in sorted(lines):
        print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
