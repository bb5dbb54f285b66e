"""Our INI reader against the Windows profile functions, under Wine.

Every file of the table below (and a seeded batch of generated ones) is read twice with the same
queries: by iniref.exe, which asks GetPrivateProfileIntA and GetPrivateProfileStringA, and by
inidump, which asks core's Profile. Every answer must be the same, byte for byte.

Wine keeps up to ten profile files cached by name, so every file gets a name of its own (and
none that Windows reserves for a device, such as NUL).

The prefix runs with the harness's C.UTF-8 locale, whose ANSI code page (1252) maps every byte
to one character and back, so bytes above 0x7F in a file without a signature come back as they
are on both sides. Text with a Unicode signature is turned into the ANSI code page by Windows but
into UTF-8 by us; such files here hold ASCII only.
"""

import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import Paths  # noqa: E402


def escape(data):
    """The escaping of tests/tools/iniquery.h."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    return "".join(chr(b) if 0x20 < b < 0x7F and b != 0x5C else "\\x%02x" % b for b in data)


def query_line(q):
    """(section, key[, int default[, string default[, buffer size]]]) as a query file line."""
    fields = [escape(q[0]), escape(q[1])]
    if len(q) > 2:
        fields.append(str(q[2]))
    if len(q) > 3:
        fields.append(escape(q[3]))
    if len(q) > 4:
        fields.append(str(q[4]))
    return "\t".join(fields) + "\n"


def letters(n):
    return "".join(chr(ord("a") + i % 26) for i in range(n))


TYPICAL_SETTINGS = (b"[GRP_INFO]\r\nWIDTH=120\r\nHEIGHT=90\r\n[WND_POSI]\r\nYPOSI=60\r\nXPOSI=150\r\n"
                    b"[ANI_INFO]\r\nANIME=1\r\nSTARTWAIT=57\r\nDISPTIME=3\r\nPATCNT=3\r\n"
                    b"PAT01=walk1.bmp\r\nPAT02=walk2.bmp\r\nPAT03=walk3.bmp\r\n")
SETTINGS = [("GRP_INFO", "WIDTH"), ("GRP_INFO", "HEIGHT"), ("WND_POSI", "YPOSI"),
            ("WND_POSI", "XPOSI"), ("ANI_INFO", "ANIME"), ("ANI_INFO", "STARTWAIT"),
            ("ANI_INFO", "DISPTIME"), ("ANI_INFO", "PATCNT")]
SETTINGS_QUERIES = SETTINGS + [("ANI_INFO", "PAT%02d" % n) for n in range(1, 5)] + [
    ("GRP_INFO", "XPOSI"), ("NONE", "WIDTH"), ("grp_info", "width")]

NUMBERS = ["+5", "-5", "--5", "+-5", "- 5", "007", "0008", "0x1F", "0X1F", "0x1f", "0b101",
           "0o17", "-0x10", "+0b11", "0x-5", "0B11", "0x", "0xZ", "0b2", "0o8", "12abc", "abc",
           "1 2", "1e3", "3.7", "12,5", "-", "+", "2147483647", "2147483648", "4294967295",
           "4294967296", "4294967297", "-2147483648", "-2147483649", "-4294967295",
           "0xFFFFFFFF", "0x100000001", "99999999999999999999", "0" * 27 + "12",
           "0" * 28 + "12", "0" * 29 + "12", "0" * 40 + "12", "9" * 29 + "8",
           '"-3"', "'0x10'", '" +7"', "\x0112", '"\x0112"']

LONG = {"L253": letters(253), "L254": letters(254), "L255": letters(255), "L300": letters(300),
        "L5000": letters(5000), "Q252": '"%s"' % letters(252), "Q253": '"%s"' % letters(253),
        "Q254": '"%s"' % letters(254), "Q255": '"%s"' % letters(255),
        "Q300": '"%s"' % letters(300), "S": "hello", "QS": '"hello"', "E": '""'}

S = "S"
ABCD = [(S, "A"), (S, "B"), (S, "C"), ("T", "D")]

# name, file bytes, queries
CASES = [
    ("typical_crlf", TYPICAL_SETTINGS, SETTINGS_QUERIES),
    ("typical_lf", TYPICAL_SETTINGS.replace(b"\r\n", b"\n"), SETTINGS_QUERIES),
    ("names", b"[Grp_Info]\nWidth=5\nMY KEY=1\n[S]\n\xe9k=1\n[\xc9T\xc9]\nK=2\n",
     [("GRP_INFO", "WIDTH"), ("grp_info", "width"), (" GRP_INFO ", "\tWIDTH  "),
      ("GRP_INFO", "MY KEY"), ("GRP_INFO", "MY  KEY"), (S, "\xe9K"), (S, "\xc9K"),
      ("\xe9t\xe9", "K"), ("\xc9T\xc9", "K"), ("GRP_INFO", "", 7, "d"), ("", "WIDTH", 7, "d")]),
    ("white_space",
     b"[S]\n  K1  =  12  \n\tK2\t=\tv a l\t\n\x0b\x0cK3\x1a=\x1a3\x1a\n\xa0K4\xa0=\xa04\xa0\n"
     b"\x1cK5=5\n\x85K6=6\x85\n\x01K7=7\nK8 = = 8\n",
     [(S, k) for k in ("K1", "K2", "K3", "K4", "\xa0K4\xa0", "K5", "\x1cK5", "K6", "\x85K6",
                       "K7", "\x01K7", "K8")] + [("S\x0b", "K3\x1a"), ("S", "k1")]),
    ("sections",
     b"[ T ]\nK=1\n[U] junk\nK=2\n[V]]\nK=3\n[W\nK4=4\n[X=1]\nK=5\n[A]B=1\nK=6\n"
     b"[\tY\x0b]\nK=7\n  [ X Y ]  \nK=8\n[Z]\n[ z ]\nK=9\n[;C]\nK=10\n",
     [("T", "K"), (" T ", "K"), ("U", "K"), ("U] junk", "K"), ("V", "K"), ("V]", "K"),
      ("V]", "[W"), ("V]", "K4"), ("W", "K4"), ("X=1", "K"), ("A", "K"), ("A", "B"),
      ("Y", "K"), ("X Y", "K"), ("X  Y", "K"), ("Z", "K"), ("z", "K"), (";C", "K")]),
    ("quotes",
     b'[S]\nK1="abc"\nK2=\'abc\'\nK3="abc\'\nK4="\nK5=""\nK6=" 12 "\nK7=\'"x"\'\nK8="a"b"\n'
     b'K9 = "  x  "  \nK10=\'\'\nK11="""\nK12=x"y"\nK13="12"\n',
     [(S, "K%d" % i, 7, "d") for i in range(1, 14)]),
    ("comments", b"[S]\n;WIDTH=5\nWIDTH=7\n; c\n#K=3\n  ;X=9\n[T];c\nA=1 ; trailing\n",
     [(S, "WIDTH"), (S, ";WIDTH"), (S, "; c"), (S, "#K"), (S, "X"), (S, ";X"), ("T", "A"),
      ("T;c", "A")]),
    ("without_equals", b"[S]\nJUSTKEY\nJK2 \nK=\nW=   \nQ=''\nKK\nKK=2\n[W=5\n",
     [(S, "JUSTKEY", 7, "dflt"), (S, "JK2", 7, "dflt"), (S, "K", 7, "dflt"), (S, "K"),
      (S, "W", 7, "dflt"), (S, "Q", 7, "dflt"), (S, "KK", 7, "dflt"), (S, "[W")]),
    ("twice", b"[S]\nK=1\nK=2\n[T]\nX=1\n[S]\nK=3\nL=4\n[s]\nM=5\n",
     [(S, "K"), (S, "L"), (S, "M"), ("T", "X")]),
    ("before_sections", b"K=1\n[S]\nX=2\n",
     [("", "K", 7, "d"), (S, "K", 7, "d"), (" ", "K", 7, "d"), (S, "X")]),
    ("empty_names", b"[]\nK=1\n[S]\n=v\n",
     [("", "K", 7, "d"), (S, "", 7, "d"), (S, " ", 7, "d")]),
    ("numbers", b"[N]\n" + b"".join(b"V%d=%s\n" % (i, v.encode("latin-1"))
                                    for i, v in enumerate(NUMBERS)),
     [("N", "V%d" % i, 7) for i in range(len(NUMBERS))]),
    ("lengths", b"[L]\r\n" + b"".join(("%s=%s\r\n" % kv).encode() for kv in LONG.items()),
     [("L", k) for k in LONG]
     + [("L", "S", 0, "", n) for n in (0, 1, 2, 3, 5, 6, 7)]
     + [("L", "QS", 0, "", n) for n in (1, 2, 3, 5, 6, 7, 8)]
     + [("L", "E", 0, "", n) for n in (1, 2)]
     + [("L", "L300", 0, "", n) for n in (100, 254, 256, 1000)]),
    ("defaults", b"[S]\nK=1\n",
     [(S, "MISSING", 0, "defaultvalue", n) for n in (0, 1, 4, 12, 13)]
     + [(S, "MISSING", -9, d) for d in ("dflt  ", "  dflt", "'q'", '"q"', "   ", "a b ", "x\t",
                                        " ", "'", '""', '"' + letters(260) + '"')]),
    ("crlf", b"[S]\r\nA=1\r\nB=2\r\n[T]\r\nD=4\r\n", ABCD),
    ("lf", b"[S]\nA=1\nB=2\n[T]\nD=4\n", ABCD),
    ("cr", b"[S]\rA=1\rB=2\r[T]\rD=4\r", ABCD),
    ("mixed_ends", b"[S]\nA=1\r\r\nB=2\n\r\nC=3\r\n[T]\rD=4\n", ABCD),
    ("no_final_end", b"[S]\nA=1\nB=22", ABCD),
    ("no_final_lf", b"[S]\r\nA=1\r\nB=22\r", ABCD),
    ("ctrl_z", b"[S]\r\nA=1\r\nB=2\r\n\x1a", ABCD),
    ("empty", b"", ABCD),
    ("blank", b"  \r\n\r\n\t\n", ABCD),
    ("utf8_sig", b"\xef\xbb\xbf[S]\r\nA=1\r\nB=2\r\n", ABCD),
    ("utf8_sig_key", b"\xef\xbb\xbfA=1\r\n[S]\r\nB=2\r\n", ABCD + [("", "A")]),
    ("utf8_sig_only", b"\xef\xbb\xbf", ABCD),
    ("utf8_half_sig", b"\xef\xbb[S]\r\nA=1\r\n", ABCD + [("\xef\xbb[S]", "A")]),
    ("utf8_unsigned", b"[S]\r\nA=1\r\nB=\xc3\xa9\r\n", ABCD),
    ("utf16le_sig", "\ufeff[S]\r\nA=1\r\nB=2\r\n[T]\nD=4".encode("utf-16-le"), ABCD),
    ("utf16be_sig", "\ufeff[S]\r\nA=1\r\nB=2\r\n[T]\nD=4".encode("utf-16-be"), ABCD),
    ("utf16le_unsigned", "[S]\r\nA=1\r\nB=2\r\n".encode("utf-16-le"), ABCD + [("", "", 5, "d")]),
    ("utf16_sig_only", b"\xff\xfe", ABCD),
    ("bytes", b"[S]\nK=\x83\x65\xe9\x81\x8d\x8f\x90\x9d\xff\n\xff[T]\nK=1\n",
     [(S, "K"), ("\xff[T]", "K"), ("T", "K")]),
    ("nul_bytes", b"[S]\n\x00K9=9\nK10=1\x000\nV=5 \x00 \nK \x00X=1\nL\x00 =2\n[A \x00B]\nK=1\n"
            b"[T\x00 ]\nK=3\n[D\x00E]\nZ=9\n",
     [(S, "K9"), (S, "K10"), (S, "V"), (S, "K"), (S, "L"), ("A", "K"), ("T", "K"), ("D", "Z")]),
    ("long_names", ("[%s]\n%s=1\n[S]\n%s=2\n" % ("s" * 300, "k" * 300, "k" * 300)).encode(),
     [("s" * 300, "k" * 300), (S, "k" * 300), (S, "k" * 299)]),
]


def generated_cases(count, seed):
    """Small files built at random from the pieces that the rules above care about."""
    rng = random.Random(seed)
    spaces = [b"", b" ", b"\t", b"\x0b", b"\x1a", b"\x0c", b"\x00"]
    names = [b"a", b"A", b"b", b"ab", b"a b", b";a", b"[a", b"a]", b"", b"\xe9", b'"a"', b"a=b"]
    values = [b"", b"1", b"-1", b"0x1f", b'"x"', b"'x'", b'"', b'""', b"12ab", b"a b", b"=",
              b'"abc', b"99999999999", b"+0b11", b"\xe9"]
    ends = [b"\n", b"\r\n", b"\r", b"\n\r", b""]
    asked = ["", "a", "A", "b", "ab", "a b", " a", ";a", "[a", "a]", "\xe9", '"a"']

    def pad():
        return rng.choice(spaces) if rng.random() < 0.4 else b""

    def line():
        kind = rng.random()
        if kind < 0.25:
            tail = rng.choice([b"", b"x", b";c", b"]"]) if rng.random() < 0.3 else b""
            return pad() + b"[" + pad() + rng.choice(names) + pad() + b"]" + tail + pad()
        if kind < 0.85:
            return pad() + rng.choice(names) + pad() + b"=" + pad() + rng.choice(values) + pad()
        return pad() + rng.choice(names) + pad()

    cases = []
    for n in range(count):
        data = b"".join(line() + rng.choice(ends) for _ in range(rng.randint(0, 12)))
        if rng.random() < 0.1 and all(b < 0x80 for b in data):
            data = b"\xef\xbb\xbf" + data
        queries = [(rng.choice(asked), rng.choice(asked), rng.choice([0, 7]),
                    rng.choice(["", "d", "'q'", "d  "]), rng.choice([255, 255, 1, 2, 3]))
                   for _ in range(15)]
        cases.append(("generated_%03d" % n, data, queries))
    return cases




class ProfileReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.iniref = wh.windows_tool("iniref.exe")
        cls.inidump = wh.native_tool("inidump")
        cls.cases_dir = os.path.join(Paths.work, "cases")
        os.makedirs(cls.cases_dir, exist_ok=True)
        cls.prefix = wh.WinePrefix(Paths.work).create()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def answers(self, name, data, queries):
        """The platform's answers and ours, one line per query."""
        ini = os.path.join(self.cases_dir, name + ".ini")
        qry = os.path.join(self.cases_dir, name + ".q")
        with open(ini, "wb") as f:
            f.write(data)
        with open(qry, "w", encoding="ascii", newline="\n") as f:
            f.writelines(query_line(q) for q in queries)
        ref = self.prefix.run(self.iniref, [wh.windows_path(ini), wh.windows_path(qry)])
        self.assertEqual(ref.returncode, 0, ref.stderr.decode("latin-1"))
        ours = subprocess.run([self.inidump, ini, qry], capture_output=True, timeout=60)
        self.assertEqual(ours.returncode, 0, ours.stderr.decode("latin-1"))
        theirs = ref.stdout.decode("latin-1").split("\n")[:-1]
        mine = ours.stdout.decode("latin-1").split("\n")[:-1]
        self.assertEqual(len(theirs), len(queries), "iniref answered %d of %d queries"
                         % (len(theirs), len(queries)))
        self.assertEqual(len(mine), len(queries))
        return theirs, mine

    def check(self, cases):
        for name, data, queries in cases:
            with self.subTest(case=name):
                theirs, mine = self.answers(name, data, queries)
                wrong = ["%r\n      platform: %s\n      ours:     %s" % (q, t[:200], m[:200])
                         for q, t, m in zip(queries, theirs, mine) if t != m]
                self.assertFalse(wrong, "%s.ini differs:\n    " % name + "\n    ".join(wrong))

    def test_platform_reads_a_typical_settings_file_as_expected(self):
        # Anchors the comparison: the reference itself must give the documented numbers.
        theirs, _ = self.answers("anchor", TYPICAL_SETTINGS, SETTINGS + [("ANI_INFO", "PAT01")])
        got = [line.split("\t")[0] for line in theirs[:8]]
        self.assertEqual(got, ["int=%d" % v for v in (120, 90, 60, 150, 1, 57, 3, 3)])
        self.assertEqual(theirs[8], "int=0\tlen=9\tstr=walk1.bmp")

    def test_rules_table(self):
        self.check(CASES)

    def test_generated_files(self):
        self.check(generated_cases(150, seed=20240501))


if __name__ == "__main__":
    argv = wh.parse_args()
    wh.require_wine(wh.windows_tool("iniref.exe"))
    wh.skip_unless(wh.native_tool("inidump") is not None, "inidump is not built (native preset)")
    unittest.main(argv=argv, verbosity=2)
