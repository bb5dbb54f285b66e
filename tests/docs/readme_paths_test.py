"""The README and the builds agree on where things are.

Every path build/<folder>/... that README.md names must exist in the build folder it belongs to,
and every program binary at the top of that build folder must be named in the README. <folder>
must be the build folder of a preset in CMakePresets.json. Presets without a toolchain file all
have the native layout, so this build folder stands for each of them; the cross-built windows
preset is checked in its own build folder.

  --source-dir DIR --layout native|windows --build-dir DIR

Exit code 77 (a skip) when the windows layout is asked for and that build is not configured.
"""

import argparse
import json
import os
import re
import sys
import unittest

SKIP = 77
ARGS = None

# A path as the README writes it: build/ and at least one more part, of the characters file
# names here use; a full stop that ends a sentence is not part of it.
PATH = re.compile(r"(?<![\w./-])build(?:/[\w.+-]+)+")


def readme_paths(text):
    return sorted({m.group(0).rstrip(".") for m in PATH.finditer(text)})


def preset_folders(presets):
    """The build folder of each configure preset, relative to the source folder, and its
    layout: "windows" for the one with the mingw-w64 toolchain, "fuzz" for the one that builds
    only the fuzz targets (its folder also holds what a fuzzing run finds), "native" for the
    others."""
    folders = {}
    for preset in presets["configurePresets"]:
        binary = preset["binaryDir"].replace("${sourceDir}/", "")
        if "toolchainFile" in preset:
            folders[binary] = "windows"
        elif preset.get("cacheVariables", {}).get("ZORBELIN_FUZZ") == "ON":
            folders[binary] = "fuzz"
        else:
            folders[binary] = "native"
    return folders


def program_binaries(build_dir, layout):
    """The program binaries at the top of a build folder."""
    found = []
    for name in sorted(os.listdir(build_dir)):
        path = os.path.join(build_dir, name)
        if not os.path.isfile(path):
            continue
        if layout == "windows" and name.lower().endswith(".exe"):
            found.append(name)
        elif layout == "native" and os.access(path, os.X_OK):
            found.append(name)
    return found


class ReadmePaths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(ARGS.source_dir, "README.md"), encoding="utf-8") as f:
            cls.readme = f.read()
        with open(os.path.join(ARGS.source_dir, "CMakePresets.json"), encoding="utf-8") as f:
            cls.folders = preset_folders(json.load(f))
        cls.paths = readme_paths(cls.readme)

    def test_the_path_reader_finds_paths_in_prose_code_and_backticks(self):
        text = ("built as `build/native/zorbelin-check` and\n"
                "    build/windows/Zorbelin.exe.\n(in `build/native`), not xbuild/a or a/build/b")
        self.assertEqual(readme_paths(text), ["build/native", "build/native/zorbelin-check",
                                              "build/windows/Zorbelin.exe"])

    def test_every_named_path_is_in_a_presets_build_folder(self):
        self.assertTrue(self.paths, "the README names no build path")
        for path in self.paths:
            with self.subTest(path=path):
                self.assertTrue(any(path == f or path.startswith(f + "/") for f in self.folders),
                                "%s is in no preset's build folder (%s)"
                                % (path, ", ".join(sorted(self.folders))))

    def test_every_named_path_of_this_layout_is_built(self):
        checked = 0
        for path in self.paths:
            for folder, layout in self.folders.items():
                if layout != ARGS.layout or not (path == folder or path.startswith(folder + "/")):
                    continue
                built = os.path.join(ARGS.build_dir, path[len(folder) + 1:])
                with self.subTest(path=path):
                    self.assertTrue(os.path.exists(built),
                                    "the README names %s, but the build has no %s"
                                    % (path, built))
                checked += 1
        self.assertGreater(checked, 0, "the README names nothing in a %s build folder"
                           % ARGS.layout)

    def test_every_program_binary_at_the_top_is_named(self):
        folders = [f for f, layout in self.folders.items() if layout == ARGS.layout]
        binaries = program_binaries(ARGS.build_dir, ARGS.layout)
        self.assertTrue(binaries, "no program binary at the top of " + ARGS.build_dir)
        for name in binaries:
            with self.subTest(binary=name):
                self.assertTrue(any("%s/%s" % (f, name) in self.paths for f in folders),
                                "%s is at the top of the build folder, but the README does not "
                                "name it (as %s)"
                                % (name, " or ".join("%s/%s" % (f, name) for f in folders)))


def main():
    global ARGS
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--layout", choices=("native", "windows"), required=True)
    ap.add_argument("--build-dir", required=True)
    ARGS, rest = ap.parse_known_args()
    if not os.path.exists(os.path.join(ARGS.build_dir, "CMakeCache.txt")):
        print("SKIP: %s is not a configured build folder (configure the %s preset first)"
              % (ARGS.build_dir, ARGS.layout))
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
