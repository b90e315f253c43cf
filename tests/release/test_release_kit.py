"""The integrator kit without Wine: the release packer and its manifest,
ПРОЧТИ.txt against the archive it describes, the 1С samples against the
drivers' member tables, and zv-tables. (tests/wine/test_release.py runs the
packed archive, the samples and the tables under Wine.)"""

import re
import shutil
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
for folder in ("tools/release", "tools/tables", "tools/demo", "tests/wine"):
    sys.path.insert(0, str(REPO / folder))

import make_release  # noqa: E402
import samplecalls  # noqa: E402
import zv_tables  # noqa: E402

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
        tables = {t.path.rsplit("\\", 1)[1]: t for t in translated("rivona.txt").tables}
        self.assertEqual(sorted(tables), sorted(zv_tables.TABLES))
        for name, table in tables.items():
            with self.subTest(name):
                fields = [(n, "C" if kind == "S" else kind, length, d) for n, kind, length, d in table.fields]
                self.assertEqual(fields, zv_tables.FIELDS[name])
                self.assertTrue(table.rows)
                for row in table.rows:
                    self.assertEqual(sorted(row), sorted(f[0] for f in table.fields), "every field written")
        self.assertEqual([f[0] for f in zv_tables.BODY_FIELDS], ["NAME", "PRICE", "KOLVO", "OTDEL"])
        self.assertEqual([f[0] for f in zv_tables.LINE_FIELDS], ["NAME", "WIDE"])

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


class Tables(unittest.TestCase):
    def test_the_sample_receipt_becomes_three_dbase_tables_in_code_page_866(self):
        receipt = zv_tables.parse_receipt((REPO / "samples/rivona/receipt.txt").read_text(encoding="utf-8"))
        self.assertEqual(receipt.tables["Check.dbf"][0], ("ХЛЕБ РЖАНОЙ", 12.34, 2.0, 1))
        self.assertEqual(len(receipt.tables["CheckZG.dbf"]), 3)
        data = zv_tables.dbf_bytes(zv_tables.BODY_FIELDS, receipt.tables["Check.dbf"], zv_tables.datetime.date(2027, 1, 3))
        self.assertEqual(data[0], 0x03)
        self.assertEqual(data[1:4], bytes([127, 1, 3]))
        self.assertEqual(int.from_bytes(data[4:8], "little"), 3)
        header_length = int.from_bytes(data[8:10], "little")
        record_length = int.from_bytes(data[10:12], "little")
        self.assertEqual(header_length, 32 + 4 * 32 + 1)
        self.assertEqual(record_length, 1 + 51 + 12 + 12 + 2)
        self.assertEqual(data[32:43], b"NAME".ljust(11, b"\0"))
        self.assertEqual(data[32 + 11:32 + 12], b"C")
        self.assertEqual((data[32 + 16], data[32 + 32 + 16], data[32 + 32 + 17]), (51, 12, 2))
        self.assertEqual(data[header_length - 1], 0x0D)
        first = data[header_length:header_length + record_length]
        # ХЛЕБ РЖАНОЙ in code page 866: Х 95 Л 8B Е 85 Б 81, blank, Р 90 Ж 86 А 80 Н 8D О 8E Й 89
        self.assertEqual(first[:12], bytes.fromhex("20 95 8B 85 81 20 90 86 80 8D 8E 89"))
        self.assertEqual(first[52:64], b"       12.34")
        self.assertEqual(first[64:76], b"       2.000")
        self.assertEqual(first[76:78], b" 1")
        self.assertEqual(data[-1], 0x1A)
        self.assertEqual(len(data), header_length + 3 * record_length + 1)

    def test_the_driver_reads_every_safe_letter_back_as_it_was_written(self):
        # The driver's reader: 866 bytes 80..AF +0x40, E0..EF +0x10, others unchanged (to 1251).
        def driver_reads(b):
            return b + 0x40 if 0x80 <= b <= 0xAF else b + 0x10 if 0xE0 <= b <= 0xEF else b
        for c in "АБВЯабвпрстуфхцчшщъыьэюяz09 ,.%!":
            self.assertTrue(zv_tables.safe_character(c))
            self.assertEqual(bytes([driver_reads(b) for b in c.encode("cp866")]).decode("cp1251"), c)
        for c in "ЁёNo№«»":
            if not zv_tables.safe_character(c):
                back = bytes([driver_reads(b) for b in c.encode("cp866", errors="replace")]).decode("cp1251")
                self.assertNotEqual(back, c, f"{c} is refused although the driver reads it back")

    def test_bad_rows_are_refused_with_their_line(self):
        cases = [
            ("[ПОКУПКИ]\nХЛЕБ;12.345;1;1\n", "line 2: price 12.345 has more than 2 decimals"),
            ("[ПОКУПКИ]\nХЛЕБ;12;1.2345;1\n", "line 2: quantity 1.2345 has more than 3 decimals"),
            ("[ПОКУПКИ]\nХЛЕБ;12;1\n", "line 2: a purchase is NAME;PRICE;QUANTITY;DEPARTMENT"),
            ("[ПОКУПКИ]\nХЛЕБ;abc;1;1\n", "line 2: price «abc» is not a number"),
            ("[ПОКУПКИ]\nХЛЕБ;1;1;один\n", "line 2: department «один» is not a whole number"),
            ("[ЗАГОЛОВОК]\nЁЛКА\n", "line 2: the driver would read «Ё»"),
            ("[ЗАГОЛОВОК]\n" + "Щ" * 18 + "\n", "is 18 characters, the field holds 17"),
            ("[ПОКУПКИ]\n" + "Щ" * 52 + ";1;1;1\n", "is 52 characters, the field holds 51"),
            ("[ЗАГОЛОВОК]\nМАГАЗИН;2\n", "line 2: WIDE «2» is neither 0 nor 1"),
            ("ХЛЕБ;1;1;1\n", "line 1: a row before the first section"),
            ("[ИТОГ]\n", "line 1: unknown section"),
        ]
        for text, message in cases:
            with self.subTest(message):
                with self.assertRaises(zv_tables.ReceiptTextError) as caught:
                    zv_tables.parse_receipt(text)
                self.assertIn(message, "\n".join(caught.exception.errors))

    def test_names_may_hold_semicolons_and_numbers_commas(self):
        receipt = zv_tables.parse_receipt("[Check]\nA;B;1,50;2;3\n[CheckKN]\nX;Y;1\n")
        self.assertEqual(receipt.tables["Check.dbf"], [("A;B", 1.5, 2.0, 3)])
        self.assertEqual(receipt.tables["CheckKN.dbf"], [("X;Y", 1)])

    def test_a_1251_file_is_read_as_well_as_utf8(self):
        text = "[ОКОНЧАНИЕ]\nСПАСИБО\n"
        for data in (text.encode("utf-8"), b"\xef\xbb\xbf" + text.encode("utf-8"), text.encode("cp1251")):
            self.assertEqual(zv_tables.decode_text(data), text)

    def test_the_command_writes_the_tables_and_says_how_many_rows(self):
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder) / "чек.txt"
            source.write_text("[ПОКУПКИ]\nХЛЕБ;1;1;1\n", encoding="cp1251")
            self.assertEqual(zv_tables.main(["zv-tables", str(source)]), 0)
            for name in zv_tables.TABLES:
                self.assertTrue((Path(folder) / name).is_file(), name)
            source.write_text("[ПОКУПКИ]\nХЛЕБ;1;1\n", encoding="utf-8")
            self.assertEqual(zv_tables.main(["zv-tables", str(source), str(Path(folder) / "other")]), 1)
            self.assertFalse((Path(folder) / "other").exists(), "nothing written for a text with errors")
            self.assertEqual(zv_tables.main(["zv-tables"]), 2)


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
        code = make_release.main(["--repo", str(REPO), "--stage", str(self.stage), "--out", str(archive)])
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
        named.add("zv-test.exe")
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
