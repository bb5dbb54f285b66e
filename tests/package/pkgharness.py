"""Shared pieces of the tests of the packages: where they are, the version they must carry,
and reading a folder of them."""

import argparse
import os
import re
import struct
import sys

SKIP = 77


class Paths:
    source = ""
    build = ""     # the native build folder
    windows = ""   # the windows preset's build folder (the zip and the MSI)
    package = ""   # the package preset's build folder (the .deb)
    bmpsuite = ""
    work = ""


def parse_args():
    """Reads the folders ctest passes; returns the rest of argv, for unittest."""
    ap = argparse.ArgumentParser(add_help=False)
    for name in ["source-dir", "build-dir", "windows-build-dir", "package-dir", "work-dir"]:
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--bmpsuite-dir", default="")
    args, rest = ap.parse_known_args()
    Paths.source = os.path.abspath(args.source_dir)
    Paths.build = os.path.abspath(args.build_dir)
    Paths.windows = os.path.abspath(args.windows_build_dir)
    Paths.package = os.path.abspath(args.package_dir)
    Paths.bmpsuite = os.path.abspath(args.bmpsuite_dir) if args.bmpsuite_dir else ""
    Paths.work = os.path.abspath(args.work_dir)
    os.makedirs(Paths.work, exist_ok=True)
    return [sys.argv[0]] + rest


def skip_unless(condition, why):
    if not condition:
        print("SKIP: " + why)
        sys.exit(SKIP)


def project_version(source):
    """The version project() in the top CMakeLists.txt sets: the one every package carries."""
    with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(Zorbelin VERSION ([0-9.]+)", f.read())
    return m.group(1)


def deb_path(source):
    return os.path.join(Paths.package, "zorbelin_%s_amd64.deb" % project_version(source))


def ico_sizes(path):
    """The sizes of the images a .ico holds, from its directory (0 stands for 256)."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    sizes = set()
    for i in range(count):
        w, h = struct.unpack_from("<BB", data, 6 + 16 * i)
        sizes.add((w or 256, h or 256))
    return sizes


def sample_files(source):
    """Every file of the sample character, by its path inside the folder."""
    root = os.path.join(source, "sample")
    found = {}
    for dirpath, _, names in os.walk(root):
        for n in names:
            if n.startswith(".git"):
                continue
            full = os.path.join(dirpath, n)
            with open(full, "rb") as f:
                found[os.path.relpath(full, root)] = f.read()
    return found


def read_shortcut(path):
    """The target and the start folder of a Windows shortcut (.lnk, the Shell Link format):
    the target from the link information's local path, the folder from the string data."""
    with open(path, "rb") as f:
        data = f.read()
    header_size, = struct.unpack_from("<I", data, 0)
    flags, = struct.unpack_from("<I", data, 20)
    has_id_list, has_link_info, unicode = flags & 0x1, flags & 0x2, flags & 0x80
    pos = header_size
    if has_id_list:
        size, = struct.unpack_from("<H", data, pos)
        pos += 2 + size
    target = None
    if has_link_info:
        size, _, info_flags, _, base_offset, _, suffix_offset = struct.unpack_from(
            "<7I", data, pos)
        if info_flags & 0x1:
            def c_string(at):
                return data[at:data.index(b"\0", at)].decode("mbcs" if os.name == "nt"
                                                             else "latin-1")
            target = c_string(pos + base_offset) + c_string(pos + suffix_offset)
        pos += size
    strings = {}
    # NAME, RELATIVE_PATH, WORKING_DIR, ARGUMENTS, ICON_LOCATION, each there when its flag is.
    for bit, name in [(0x4, "name"), (0x8, "relative"), (0x10, "workdir"), (0x20, "args"),
                      (0x40, "icon")]:
        if flags & bit:
            count, = struct.unpack_from("<H", data, pos)
            pos += 2
            width = 2 if unicode else 1
            raw = data[pos:pos + count * width]
            # Wine counts the terminating null in; the format does not.
            strings[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            pos += count * width
    return target, strings.get("workdir"), strings
