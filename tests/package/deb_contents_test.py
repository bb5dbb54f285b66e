"""The Debian package as built: what it holds and where, its control fields, and what Debian's
own checkers (lintian, desktop-file-validate, appstreamcli) say of it."""

import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pkgharness as ph  # noqa: E402
from pkgharness import Paths  # noqa: E402

APP_ID = "org.zorbelin.Zorbelin"


def run(*args):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=300)


class DebContentsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.version = ph.project_version(Paths.source)
        cls.deb = ph.deb_path(Paths.source)
        cls.root = os.path.join(Paths.work, "unpacked")
        shutil.rmtree(cls.root, ignore_errors=True)
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def files(self):
        found = set()
        for dirpath, _, names in os.walk(self.root):
            for n in names:
                found.add("/" + os.path.relpath(os.path.join(dirpath, n), self.root))
        return found

    def test_everything_is_where_debian_wants_it_and_nothing_else(self):
        expected = {
            "/usr/bin/zorbelin",
            "/usr/bin/zorbelin-check",
            "/usr/share/applications/%s.desktop" % APP_ID,
            "/usr/share/metainfo/%s.metainfo.xml" % APP_ID,
            "/usr/share/man/man1/zorbelin.1.gz",
            "/usr/share/man/man1/zorbelin-check.1.gz",
            "/usr/share/doc/zorbelin/copyright",
            "/usr/share/doc/zorbelin/changelog.gz",
            "/usr/share/gnome-shell/extensions/zorbelin@zorbelin.org/metadata.json",
            "/usr/share/gnome-shell/extensions/zorbelin@zorbelin.org/extension.js",
        }
        sizes = ph.ico_sizes(os.path.join(Paths.source, "drivers", "win32", "zorbelin.ico"))
        expected |= {"/usr/share/icons/hicolor/%dx%d/apps/zorbelin.png" % s for s in sizes}
        sample = ph.sample_files(Paths.source)
        expected |= {"/usr/share/zorbelin/characters/sample/" + p for p in sample}
        self.assertEqual(self.files(), expected)
        # The sample is the committed one, byte for byte.
        for p, data in sample.items():
            with open(os.path.join(self.root, "usr/share/zorbelin/characters/sample", p),
                      "rb") as f:
                self.assertEqual(f.read(), data, p)

    def test_icons_are_the_windows_icons_images_at_their_own_sizes(self):
        from PIL import Image
        sizes = ph.ico_sizes(os.path.join(Paths.source, "drivers", "win32", "zorbelin.ico"))
        self.assertGreaterEqual(len(sizes), 3)
        with Image.open(os.path.join(Paths.source, "drivers", "win32", "zorbelin.ico")) as ico:
            for w, h in sizes:
                png = os.path.join(self.root, "usr/share/icons/hicolor/%dx%d/apps/zorbelin.png"
                                   % (w, h))
                with Image.open(png) as img:
                    self.assertEqual((img.format, img.size, img.mode), ("PNG", (w, h), "RGBA"))
                    ico.size = (w, h)
                    self.assertEqual(list(img.getdata()), list(ico.convert("RGBA").getdata()),
                                     "%dx%d" % (w, h))

    def test_control_fields(self):
        self.assertEqual(os.path.basename(self.deb), "zorbelin_%s_amd64.deb" % self.version)
        self.assertEqual(self.field("Version"), self.version)
        self.assertEqual(self.field("Package"), "zorbelin")
        # dpkg-shlibdeps found the libraries the programs link.
        depends = {d.split()[0] for d in self.field("Depends").split(",")}
        for lib in ["libc6", "libqt6widgets6", "libxcb1", "libxcb-shape0", "libstdc++6"]:
            self.assertIn(lib, depends)
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 5, "a real long description")
        self.assertTrue(all(len(line) < 80 for line in description))

    def test_binaries_are_stripped_and_hardened(self):
        for name in ["zorbelin", "zorbelin-check"]:
            path = os.path.join(self.root, "usr/bin", name)
            sections = run("readelf", "-S", "-W", path).stdout
            for s in [".symtab", ".debug_info", ".comment"]:
                self.assertNotIn(" %s " % s, sections, name)
            self.assertIn("BIND_NOW", run("readelf", "-d", path).stdout, name)

    def test_programs_carry_the_version(self):
        for name in ["zorbelin", "zorbelin-check"]:
            out = run(os.path.join(self.root, "usr/bin", name), "--version")
            self.assertEqual((out.returncode, out.stdout), (0, "%s %s\n" % (name, self.version)))

    def test_lintian_finds_no_error_and_no_warning(self):
        ph.skip_unless(shutil.which("lintian"), "lintian is not installed")
        out = run("lintian", "--fail-on", "error,warning", "--pedantic", self.deb)
        shown = [l for l in out.stdout.splitlines() if "root privileges" not in l]
        self.assertEqual((out.returncode, shown), (0, []))

    def test_desktop_entry_and_metainfo_validate(self):
        desktop = os.path.join(self.root, "usr/share/applications/%s.desktop" % APP_ID)
        out = run("desktop-file-validate", desktop)
        self.assertEqual((out.returncode, out.stdout), (0, ""))
        with open(desktop, encoding="utf-8") as f:
            entry = f.read()
        self.assertIn("\nExec=zorbelin sample\n", entry)
        self.assertIn("\nIcon=zorbelin\n", entry)
        metainfo = os.path.join(self.root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)
        out = run("appstreamcli", "validate", "--no-net", metainfo)
        self.assertEqual(out.returncode, 0, out.stdout)
        with open(metainfo, encoding="utf-8") as f:
            self.assertIn('<release version="%s"' % self.version, f.read())

    def test_manual_pages_render_without_complaint(self):
        for page in ["zorbelin.1.gz", "zorbelin-check.1.gz"]:
            path = os.path.join(self.root, "usr/share/man/man1", page)
            out = subprocess.run(["man", "--warnings", "-l", path], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, timeout=60,
                                 env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            self.assertEqual((out.returncode, out.stderr), (0, ""), page)
            self.assertIn(self.version, out.stdout)


def main():
    argv = ph.parse_args()
    ph.skip_unless(os.path.exists(ph.deb_path(Paths.source)),
                   ph.deb_path(Paths.source) + " is not built")
    ph.skip_unless(shutil.which("dpkg-deb"), "dpkg-deb is not installed")
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
