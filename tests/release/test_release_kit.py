"""The integrator kit without Wine: the release packer and its manifest,
ПРОЧТИ.txt against the archive it describes, the 1С samples against the
drivers' member tables and against the tables zv-tables writes (the native
build's, ZV_NATIVE_BUILD or build/native; tests/native/tables tests the
program's format). tests/wine/test_release.py runs the packed archive and
the samples under Wine."""

import os
import re
import subprocess
import shutil
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
for folder in ("tools/release", "tests/wine"):
    sys.path.insert(0, str(REPO / folder))

import make_release  # noqa: E402
import samplecalls  # noqa: E402

NATIVE_BUILD = Path(os.environ.get("ZV_NATIVE_BUILD", REPO / "build" / "native"))
ZV_TABLES = NATIVE_BUILD / "tools" / "tables" / "zv-tables"

MEMBER_HEADERS = {"AddIn.Rivona": "rivona/RivonaMembers.h", "AddIn.AddInDisplay": "dislet/DisletMembers.h",
                  "AddIn.kassin": "kassin/KassinMembers.h"}
SAMPLE_PROGIDS = {"rivona.txt": "AddIn.Rivona", "dislet.txt": "AddIn.AddInDisplay", "kassin.txt": "AddIn.kassin"}
PROPERTY_ROW = re.compile(r'P\((\w+),\s*u"([^"]+)",\s*(\w+),\s*(\w+),')
METHOD_ROW = re.compile(r'M\((\w+),\s*u"([^"]+)",\s*(\d+),\s*(\w+),')


def member_table(progid):
    """{Russian name: ("property", access) or ("method", params, Procedure|Function)}"""
    text = (REPO / MEMBER_HEADERS[progid]).read_text(encoding="utf-8")
    members = {}
    for english, russian, _, access in PROPERTY_ROW.findall(text):
        members[russian] = members[english] = ("property", access)
    for english, russian, params, kind in METHOD_ROW.findall(text):
        members[russian] = members[english] = ("method", int(params), kind)
    return members, {r for _, r, _, _ in PROPERTY_ROW.findall(text) + METHOD_ROW.findall(text)}


def dbf_fields(path):
    """[(name, type, length, decimals)] of a dBase table's field descriptors."""
    data = path.read_bytes()
    header_length = int.from_bytes(data[8:10], "little")
    fields = []
    for at in range(32, header_length - 1, 32):
        d = data[at:at + 32]
        fields.append((d[:11].split(b"\0")[0].decode("ascii"), chr(d[11]), d[16], d[17]))
    return fields


def translated(name):
    return samplecalls.translate(samplecalls.read_sample(REPO / "samples" / name), samplecalls.ENTRIES[name])


class Samples(unittest.TestCase):
    def test_every_call_is_a_member_of_its_driver_used_as_the_host_allows(self):
        for sample, progid in SAMPLE_PROGIDS.items():
            members, russian = member_table(progid)
            self.assertGreater(len(members), 10, progid)
            calls = translated(sample).calls
            self.assertTrue(calls, sample)
            for call in calls:
                with self.subTest(sample=sample, line=call.line, name=call.name):
                    self.assertEqual(call.progid, progid)
                    self.assertIn(call.name, russian, "Russian names, as in the reference")
                    member = members[call.name]
                    if call.kind in ("get", "set"):
                        self.assertEqual(member[0], "property")
                        if call.kind == "set":
                            self.assertEqual(member[1], "ReadWrite", "a property the host lets a script write")
                    else:
                        self.assertEqual(member[0], "method")
                        self.assertEqual(len(call.args), member[1], "parameter count")
                        # The host calls a statement as a procedure and a used value as a
                        # function; a driver refuses the other kind (S_FALSE).
                        self.assertEqual(member[2], "Procedure" if call.kind == "proc" else "Function")

    def test_each_sample_loads_and_creates_its_component(self):
        for sample, progid in SAMPLE_PROGIDS.items():
            with self.subTest(sample):
                t = translated(sample)
                dll = {"AddIn.Rivona": "rivona.dll", "AddIn.AddInDisplay": "dislet.dll",
                       "AddIn.kassin": "kassin.dll"}[progid]
                self.assertEqual(len(t.loaded), 1)
                self.assertTrue(t.loaded[0].endswith("\\" + dll), t.loaded)
                self.assertEqual(t.script[:2], [f"create {progid}", "init"])
                text = (REPO / "samples" / sample).read_text(encoding="utf-8")
                self.assertIn("«Сервис» - «Параметры»", text, "where the settings page appears")
                text.encode("cp1251")   # what the release saves

    def test_rivona_sample_writes_the_tables_the_driver_reads_with_zv_tables_layout(self):
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run([str(ZV_TABLES), str(REPO / "samples/rivona/receipt.txt"), folder],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            written = {name: dbf_fields(Path(folder) / name) for name in make_release.RECEIPT_TABLES}
        self.assertEqual([f[0] for f in written["Check.dbf"]], ["NAME", "PRICE", "KOLVO", "OTDEL"])
        self.assertEqual([f[0] for f in written["CheckZG.dbf"]], ["NAME", "WIDE"])
        tables = {t.path.rsplit("\\", 1)[1]: t for t in translated("rivona.txt").tables}
        self.assertEqual(sorted(tables), sorted(written))
        for name, table in tables.items():
            with self.subTest(name):
                fields = [(n, "C" if kind == "S" else kind, length, d) for n, kind, length, d in table.fields]
                self.assertEqual(fields, written[name])
                self.assertTrue(table.rows)
                for row in table.rows:
                    self.assertEqual(sorted(row), sorted(f[0] for f in table.fields), "every field written")

    def test_rivona_sample_branches_on_every_outcome_group_and_never_prints_twice(self):
        t = translated("rivona.txt")
        prints = [c for c in t.calls if c.name == "ПечатьЧека"]
        self.assertEqual(len(prints), 1)
        after = t.calls[t.calls.index(prints[0]) + 1:]
        self.assertEqual([c.name for c in after[:2]], ["ПолучитьНомерОшибки", "ПолучитьТекстОшибки"])
        text = (REPO / "samples" / "rivona.txt").read_text(encoding="utf-8")
        for code in ("31", "5", "101", "2", "56"):
            self.assertRegex(text, rf"Код = {code}\b")
        self.assertIn("не печатайте чек снова", text)

    def test_kassin_sample_handles_the_barcode_event(self):
        t = translated("kassin.txt")
        self.assertIn(("zelvar15", "BarCod"), t.handled_events)
        self.assertIn(("zelvar15", "PrintCheck"), t.handled_events)
        names = [c.name for c in t.calls]
        at = names.index("ПолучитьСумму")
        self.assertEqual(names[at + 1], "ПоследняяОшибка", "checked like every call")
        self.assertIn("Наличные", names[at + 1:], "the shift's cash is read from Наличные")

    def test_the_reader_refuses_what_it_cannot_run(self):
        cases = [
            ("Пока 1 Цикл КонецЦикла;", "loops"),
            ('Х = СоздатьОбъект("AddIn.Rivona"); Х.ПечатьЧека(Неизвестная);', "has no value"),
            ('Х = СоздатьОбъект("AddIn.Rivona"); Х.ПечатьЧека(ТекущаяДата());', "unknown function"),
            ('Х = СоздатьОбъект("AddIn.Rivona"); Т = Х.ПолучитьТекстОшибки(); Х.ПечатьЧека(Т);', "not a known"),
            ('Т = СоздатьОбъект("XBase"); Т.NAME = 1;', "before Добавить"),
        ]
        for text, problem in cases:
            with self.subTest(text):
                with self.assertRaisesRegex(samplecalls.TranslationError, problem):
                    samplecalls.translate(text, [])


class Packer(unittest.TestCase):
    def setUp(self):
        self.temp = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.temp)
        self.stage = self.temp / "dist"
        entries = make_release.read_manifest(REPO / "tools/release/manifest.txt")
        for _, source, how, _ in entries:
            if source.startswith("dist/") and how != "optional":
                path = self.stage / source[len("dist/"):]
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(b"MZ stand-in for " + source.encode())
        self.version = make_release.project_version(REPO)

    def pack(self):
        archive = self.temp / "out.zip"
        code = make_release.main(["--repo", str(REPO), "--native-build", str(NATIVE_BUILD),
                                  "--stage", str(self.stage), "--out", str(archive)])
        return code, archive

    def test_dist_is_completed_and_packed_with_dos_names(self):
        code, archive = self.pack()
        self.assertEqual(code, 0)
        with zipfile.ZipFile(archive, metadata_encoding="cp866") as z:
            names = z.namelist()
            for name in names:   # what dist/ holds is what the archive holds
                source = self.stage / name if (self.stage / name).exists() else None
                if name.startswith("tools/addinhost"):
                    source = self.stage / "addinhost.exe"
                if name.startswith("tools/zv-") and name.endswith("-sim.exe"):
                    source = self.stage / name
                self.assertIsNotNone(source, name)
                self.assertEqual(z.read(name), source.read_bytes(), name)
            readme = z.read("ПРОЧТИ.txt")
            samples = {n: z.read(n) for n in names if n.startswith("samples/") and n.endswith(".txt")}
        self.assertNotIn("tools/zv-test.exe", names, "left out when the build did not make it")
        self.assertTrue(readme.startswith(b"\xef\xbb\xbf"))
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))
        text = readme[3:].decode("utf-8")
        self.assertNotIn("@VERSION@", text)
        self.assertIn(f"версия {self.version}", text)
        self.assertEqual(sorted(samples), ["samples/dislet.txt", "samples/kassin.txt", "samples/rivona.txt",
                                           "samples/rivona/receipt.txt"])
        for name, data in samples.items():
            with self.subTest(name):
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                self.assertEqual(data.decode("cp1251").replace("\r\n", "\n"),
                                 (REPO / name).read_text(encoding="utf-8"))

    def test_the_readme_names_every_file_and_folder_of_the_archive(self):
        code, archive = self.pack()
        self.assertEqual(code, 0)
        with zipfile.ZipFile(archive, metadata_encoding="cp866") as z:
            names = z.namelist()
            text = z.read("ПРОЧТИ.txt")[3:].decode("utf-8")
        named = set()
        for name in names:
            parts = name.split("/")
            named.add(parts[0] + ("\\" if len(parts) > 1 else ""))
            if parts[0] in ("tools", "samples") and len(parts) == 2:
                named.add(parts[1])
        named.add("zv-test.exe")   # named although the archive has it only once built
        for word in sorted(named):
            self.assertIn(word, text)

    def test_the_readme_lists_every_exit_code_of_install_cmd(self):
        script = (REPO / "tools/install/install.cmd").read_text(encoding="utf-8")
        codes = sorted({int(c) for c in re.findall(r"exit /b (\d+)", script)})
        self.assertEqual(codes, [0, 1, 2, 3, 4, 5])
        readme = (REPO / "tools/release/ПРОЧТИ.txt").read_text(encoding="utf-8")
        table = readme[readme.index("Коды завершения"):readme.index("Удаление того")]
        self.assertEqual(sorted(int(c) for c in re.findall(r"^  (\d)  ", table, re.M)), codes)
        self.assertIn("SysWOW64", readme)

    def test_the_test_program_goes_in_when_the_build_made_it(self):
        (self.stage / "zv-test.exe").write_bytes(b"MZ test program")
        code, archive = self.pack()
        self.assertEqual(code, 0)
        with zipfile.ZipFile(archive, metadata_encoding="cp866") as z:
            self.assertEqual(z.read("tools/zv-test.exe"), b"MZ test program")

    def test_a_missing_build_file_stops_the_release(self):
        (self.stage / "kassin.dll").unlink()
        code, archive = self.pack()
        self.assertEqual(code, 1)
        self.assertFalse(archive.exists())

    def test_the_unicode_path_field_holds_the_name_and_the_crc_of_the_dos_name(self):
        code, archive = self.pack()
        self.assertEqual(code, 0)
        with zipfile.ZipFile(archive) as z:
            info = next(i for i in z.infolist() if not i.filename.isascii())
        raw = info.orig_filename.encode("cp437")   # zipfile decodes a name without the UTF-8 flag as cp437
        self.assertEqual(raw.decode("cp866"), "ПРОЧТИ.txt")
        extra = info.extra
        self.assertEqual(int.from_bytes(extra[0:2], "little"), 0x7075)
        self.assertEqual(extra[4], 1)
        self.assertEqual(int.from_bytes(extra[5:9], "little"), zipfile.crc32(raw))
        self.assertEqual(extra[9:].decode("utf-8"), "ПРОЧТИ.txt")

    def test_the_changelog_must_name_the_version(self):
        changelog = self.temp / "CHANGELOG.md"
        changelog.write_text("# Changelog\n\n## 1.1.0\n", encoding="utf-8")
        with self.assertRaisesRegex(make_release.ReleaseError, "no section '## 9.9.9'"):
            make_release.check_changelog(self.temp, "9.9.9")
        make_release.check_changelog(self.temp, "1.1.0")


if __name__ == "__main__":
    unittest.main()
