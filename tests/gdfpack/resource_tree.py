#!/usr/bin/python3
"""Prints a PE file's resource tree in one canonical, diffable form, read
with Debian's python3-pefile (a reader that is not ours), one line per
leaf, sorted:

    TYPE<TAB>NAME<TAB>LANGUAGE<TAB>SIZE<TAB>SHA256

TYPE and NAME: a string as stored (the resource compiler stores it in upper
case), a numeric ID as #N (#3 is RT_ICON, #14 RT_GROUP_ICON); LANGUAGE: the
language ID in hexadecimal (0x0000 is neutral); SIZE: the bytes in decimal;
SHA256: of those bytes.  Two modules built from the same inputs, by gdfpack
and by windres with a MinGW link, print the same lines.

Usage: resource_tree.py FILE.dll
Exit status: 0, and the lines (none for a file without resources); 1, and a
message on standard error, for a file that is not a PE file or whose
resources lie outside it.
"""
import hashlib
import sys

import pefile


def key(entry):
    """A directory entry's name as text: #N for an ID."""
    if entry.name is not None:
        return entry.name.decode("utf-16-le") if isinstance(entry.name, bytes) else str(entry.name)
    return "#%d" % entry.id


def leaves(pe):
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if root is None:
        return
    for type_entry in root.entries:
        for name_entry in getattr(type_entry, "directory", None).entries:
            for language_entry in name_entry.directory.entries:
                data = language_entry.data.struct
                contents = pe.get_data(data.OffsetToData, data.Size)
                if len(contents) != data.Size:
                    raise ValueError(
                        "resource %s/%s/0x%04x: %d bytes at RVA 0x%x lie outside the file"
                        % (key(type_entry), key(name_entry), language_entry.id, data.Size,
                           data.OffsetToData))
                yield "%s\t%s\t0x%04x\t%d\t%s" % (
                    key(type_entry), key(name_entry), language_entry.id, data.Size,
                    hashlib.sha256(contents).hexdigest())


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: resource_tree.py FILE.dll\n")
        return 2
    try:
        pe = pefile.PE(argv[1], fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        lines = sorted(leaves(pe))
    except (OSError, pefile.PEFormatError, ValueError, AttributeError) as error:
        sys.stderr.write("resource_tree.py: %s: %s\n" % (argv[1], error))
        return 1
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
