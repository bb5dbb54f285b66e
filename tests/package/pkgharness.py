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
