"""The release archive as an integrator gets it: packed by
tools/release/make_release.py from this build, unpacked into a folder with
Cyrillic letters and blanks in the Wine prefix, installed from there with its
install.cmd, and used from there: one call per driver through the unpacked
addinhost.exe against the unpacked Windows simulators (rivona prints the
sample tables of samples/rivona/), and each 1С sample's calls
(samplecalls.py) the same way.

    rivona  COM3 <-> COM34  zv-zelvar12-sim.exe  (its cashier asks for the receipt)
    kassin  COM8 <-> COM35  zv-zelvar15-sim.exe  (scans a barcode every 1.5 s)
    dislet  COM9 <-> COM36  zv-display-sim.exe
"""

import os
import shutil
import struct
import sys
import unittest
import zipfile
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools" / "demo"))
sys.path.insert(0, str(REPO / "tools" / "release"))

from fixture import FixtureError, _wait_until, current, transcript  # noqa: E402
from hostscript import ScriptRun  # noqa: E402
import make_release  # noqa: E402
import peimage  # noqa: E402
import samplecalls  # noqa: E402
from receipt_tables import write_table  # noqa: E402
from test_windows_simulators import NullModem  # noqa: E402
import test_zv_test  # noqa: E402  (the module, so that its classes are not collected here twice)

RIVONA, KASSIN, DISLET = (3, 34), (8, 35), (9, 36)   # (driver's port, simulator's port)
SCANNED = "460123456789"
LIBRARIES = {"rivona.dll": "{3362670F-A987-4E65-A053-15FDD74714D8}",
             "dislet.dll": "{563D8100-F13D-11D8-A83E-008048B5716A}",
             "kassin.dll": "{1ED2DEA0-0909-11D6-B961-0050BF4A2D5F}"}


def barcode(digits12: str) -> str:
    """The event text of a scanned code: the digits, the EAN-13 check digit, no leading zeros."""
    weighted = sum(int(d) * (1 if i % 2 == 0 else 3) for i, d in enumerate(digits12))
    return (digits12 + str((10 - weighted % 10) % 10)).lstrip("0")


def win_escaped(path: str) -> str:
    return path.replace("\\", "\\\\")


def packed_and_unpacked(env, name: str, folder: Path) -> tuple[Path, Path]:
    """Packs a copy of the build's dist/ as ./run release does with dist/
    (in scratch/NAME) and unpacks the archive into FOLDER; (stage, archive)."""
    scratch = Path(env.scratch) / name
    shutil.rmtree(scratch, ignore_errors=True)
    stage = scratch / "dist"
    shutil.copytree(env.dist, stage,
                    ignore=shutil.ignore_patterns("*.zip", "docs", "samples", "ПРОЧТИ.txt", "CHANGELOG.md"))
    archive = scratch / f"zelvar-drivers-{make_release.project_version(REPO)}.zip"
    assert make_release.main(["--repo", str(REPO), "--native-build", str(env.native_build),
                              "--stage", str(stage), "--out", str(archive)]) == 0
    shutil.rmtree(folder, ignore_errors=True)
    with zipfile.ZipFile(archive, metadata_encoding="cp866") as packed:
        packed.extractall(folder)
    return stage, archive


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        cls.version = make_release.project_version(REPO)
        cls.folder = Path(env.prefix) / "drive_c" / "Драйверы ККМ" / "ЗЕЛВАР 1.2"
        cls.stage, cls.archive = packed_and_unpacked(env, "release", cls.folder)
        cls.win_folder = env.win_path(cls.folder)
        cls.registered_before = {name: env.reg_query(rf"HKCR\CLSID\{clsid}\InprocServer32")
                                 for name, clsid in LIBRARIES.items()}
        cls.installed = env.wine(["cmd", "/c", cls.win_folder + r"\install.cmd"], cwd=env.scratch, timeout=180)
        cls.pairs, cls.sims = [], {}
        try:
            mapping = {}
            for name, (driver, sim) in (("rivona", RIVONA), ("kassin", KASSIN), ("dislet", DISLET)):
                pair = NullModem(env, f"release-{name}")
                cls.pairs.append(pair)
                mapping[driver], mapping[sim] = pair.ends
            env.map_com_ports(mapping)   # restarts the wineserver: the simulators start after it
            tools = cls.folder / "tools"
            cls.sims["rivona"] = env.wine_start([str(tools / "zv-zelvar12-sim.exe"), "--com", str(RIVONA[1]),
                                                 "--cashier-after-ms", "1500"])
            cls.sims["kassin"] = env.wine_start([str(tools / "zv-zelvar15-sim.exe"), "--com", str(KASSIN[1]),
                                                 "--quiet", "--barcode-every", "1500", SCANNED])
            cls.sims["dislet"] = env.wine_start([str(tools / "zv-display-sim.exe"), "--com", str(DISLET[1])])
            for name, (_, port) in (("rivona", RIVONA), ("kassin", KASSIN), ("dislet", DISLET)):
                first = f"PORT COM{port}\n"
                if not cls.sims[name].wait_for_output(first, timeout=60):
                    raise FixtureError(f"{name}: no first line {first!r}:\n{cls.sims[name].stop().describe()}")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        env = cls.env
        for sim in cls.sims.values():
            transcript.add(sim.stop().describe())
        for pair in cls.pairs:
            pair.close()
        env.wine(["cmd", "/c", cls.win_folder + r"\uninstall.cmd"], cwd=env.scratch, timeout=180)
        for name, path in cls.registered_before.items():
            if path is not None:
                env.regsvr32(env.unix_path(path))

    # -- helpers -----------------------------------------------------------

    def run_unpacked_host(self, script: str, name: str, timeout: float = 240) -> ScriptRun:
        path = Path(self.env.scratch) / f"release-{name}.txt"
        path.write_text(script, encoding="utf-8")
        result = self.env.wine([str(self.folder / "tools" / "addinhost.exe"), self.env.win_path(path)],
                               timeout=timeout)
        if not result.ok:
            raise AssertionError(f"addinhost.exe failed\n{result.describe()}")
        return ScriptRun(result)

    def setUp(self):
        # Each test reads only what the simulators print while it runs.
        self.since = {name: len(sim.output()) for name, sim in self.sims.items()}

    def sim_output(self, name: str, text: str, timeout: float = 30) -> str:
        """The simulator's output in this test, once it holds TEXT."""
        sim = self.sims[name]
        fresh = lambda: sim.output()[self.since[name]:]  # noqa: E731
        self.assertTrue(_wait_until(lambda: text in fresh(), timeout), f"{name}: no {text!r}:\n{sim.output()}")
        return fresh()

    def assert_all_answered(self, run: ScriptRun):
        """No script error, no name the driver did not know, no call it refused."""
        self.assertEqual(run.errors(), [], run.text)
        refused = [line for line in run.text.splitlines() if "S_FALSE" in line or "lookup" in line]
        self.assertEqual(refused, [], run.text)

    # -- the archive ---------------------------------------------------------

    def test_the_archive_holds_what_the_manifest_names_under_dos_and_utf8_names(self):
        entries = make_release.read_manifest(REPO / "tools" / "release" / "manifest.txt")
        expected = [f[0] for f in make_release.expand(entries, REPO, self.stage)]
        with zipfile.ZipFile(self.archive, metadata_encoding="cp866") as archive:
            names = archive.namelist()
            infos = archive.infolist()
        self.assertEqual(names, expected)
        for required in ("rivona.dll", "dislet.dll", "kassin.dll", "install.cmd", "uninstall.cmd", "ПРОЧТИ.txt",
                         "CHANGELOG.md", "tools/addinhost.exe", "tools/zv-zelvar12-sim.exe",
                         "tools/zv-zelvar15-sim.exe", "tools/zv-display-sim.exe", "docs/reference-rivona.md",
                         "docs/outcomes.md", "docs/rivona-page.png", "samples/rivona.txt", "samples/kassin.txt",
                         "samples/dislet.txt", "samples/rivona/Check.dbf", "samples/rivona/CheckZG.dbf",
                         "samples/rivona/CheckKN.dbf"):
            self.assertIn(required, names)
        # The test program goes in exactly when the build made it.
        self.assertEqual("tools/zv-test.exe" in names, (Path(self.env.dist) / "zv-test.exe").is_file())
        readme = next(i for i in infos if i.filename == "ПРОЧТИ.txt")
        self.assertEqual(readme.flag_bits & 0x800, 0, "a DOS name, not the UTF-8 flag")
        self.assertEqual(readme.extra[:2], struct.pack("<H", 0x7075))
        self.assertEqual(readme.extra[9:].decode("utf-8"), "ПРОЧТИ.txt")

    def test_the_shipped_files_carry_the_archive_version(self):
        want = tuple(int(p) for p in (self.version + ".0.0.0").split(".")[:4])
        for name in ("rivona.dll", "dislet.dll", "kassin.dll", "tools/addinhost.exe", "tools/zv-tables.exe",
                     "tools/zv-zelvar12-sim.exe", "tools/zv-zelvar15-sim.exe", "tools/zv-display-sim.exe"):
            with self.subTest(name):
                info = peimage.PeImage(self.folder / name).version_info()
                self.assertIsNotNone(info)
                self.assertEqual(info.file_version, want)
        self.assertIn(f"## {self.version}", (self.folder / "CHANGELOG.md").read_text(encoding="utf-8"))

    def test_every_program_and_library_imports_only_what_windows_xp_sp3_exports(self):
        allowed = peimage.read_import_list(REPO / "tests" / "dist" / "xp-sp3-exports.txt")
        binaries = sorted(self.folder.rglob("*.exe")) + sorted(self.folder.rglob("*.dll"))
        self.assertGreaterEqual(len(binaries), 8)
        for path in binaries:
            with self.subTest(path.name):
                imports = peimage.PeImage(path).imports()
                self.assertTrue(imports)
                unlisted = sorted(f"{i.dll}!{i.key()}" for i in imports if i.key() not in allowed.get(i.dll, ()))
                self.assertEqual(unlisted, [])

    def test_zv_tables_writes_the_sample_tables_again_into_a_russian_folder(self):
        out = self.folder / "samples" / "мои таблицы"
        shutil.rmtree(out, ignore_errors=True)
        result = self.env.wine([str(self.folder / "tools" / "zv-tables.exe"),
                                self.win_folder + "\\samples\\rivona\\receipt.txt", self.env.win_path(out)])
        self.assertEqual(result.returncode, 0, result.describe())
        self.assertEqual(result.stdout_text.count("rows, read back as the driver reads them"), 3, result.describe())
        for name in make_release.RECEIPT_TABLES:
            with self.subTest(name):
                mine, shipped = (out / name).read_bytes(), (self.folder / "samples" / "rivona" / name).read_bytes()
                self.assertEqual(mine[:1] + mine[4:], shipped[:1] + shipped[4:], "the same bytes but the date")
        bad = Path(self.env.scratch) / "release-bad-receipt.txt"
        bad.write_text("[ПОКУПКИ]\nЁЛКА;100;1;9\n", encoding="cp1251")
        refused = self.env.wine([str(self.folder / "tools" / "zv-tables.exe"), self.env.win_path(bad)])
        self.assertEqual(refused.returncode, 1, refused.describe())
        self.assertIn("line 2: the driver would read «Ё» as another character", refused.stderr_text)

    def test_install_registered_the_unpacked_libraries(self):
        self.assertEqual(self.installed.returncode, 0, self.installed.describe())
        for name, clsid in LIBRARIES.items():
            with self.subTest(name):
                path = self.env.reg_query(rf"HKCR\CLSID\{clsid}\InprocServer32")
                self.assertEqual(Path(self.env.unix_path(path)).resolve(), (self.folder / name).resolve())
                # (cmd prints the Cyrillic of the path in the OEM code page, 437 in the test's locale)
                self.assertRegex(self.installed.stdout_text, rf'registered: "C:\\.*\\{name}"')

    # -- one call per driver from the unpacked files ---------------------------

    def test_rivona_prints_the_sample_tables(self):
        tables = win_escaped(self.win_folder + "\\samples\\rivona\\")
        run = self.run_unpacked_host(f"create AddIn.Rivona\ninit\nset NomerPort {RIVONA[0]}\n"
                                     f'set PathDBF "{tables}"\nset LinesCount 1\nfunc TakePort\n'
                                     "func PrnCheck 300\nfunc GetFrErr\nproc FreePort\nshutdown\nrelease\n",
                                     "rivona-tables")
        self.assert_all_answered(run)
        self.assertEqual(run.answer("func TakePort"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func PrnCheck 300"), "func: S_OK VT_I4 1", run.text)
        output = self.sim_output("rivona", "RECEIPT END")
        receipt = output[output.index("RECEIPT BEGIN"):]
        # samples/rivona/receipt.txt: its header, its three purchases, its footer.
        for line in ("| З Е Л В А Р", "| МАГАЗИН У ДОМА", "| ТВЕРЬ, ЛЕНИНА 5", "| ХЛЕБ РЖАНОЙ",
                     "| МОЛОКО 2,5% 1Л", "| ЯБЛОКИ СЕЗОННЫЕ", "| СПАСИБО!", "| ЖДЕМ ВАС СНОВА"):
            self.assertIn(line, receipt)
        # 12.34 x 2 + 45.90 + 89.50 x 1.250 = 24.68 + 45.90 + 111.875 (rounded by the register's rule)
        self.assertRegex(receipt, r"RECEIPT END \d+ purchases=3 total=182\.4[5-6]")

    def test_kassin_and_dislet_answer_from_the_unpacked_files(self):
        kassin = self.run_unpacked_host(f"create AddIn.kassin\ninit\nset Порт {KASSIN[0]}\nset Включен 1\n"
                                        "proc ПроверкаПодключения\nget ПоследняяОшибка\nshutdown\nrelease\n",
                                        "kassin-link")
        self.assert_all_answered(kassin)
        self.assertEqual(kassin.answer("get ПоследняяОшибка"), "get: S_OK VT_I4 0", kassin.text)
        dislet = self.run_unpacked_host(f"create AddIn.AddInDisplay\ninit\nproc УстановитьНомерПорта {DISLET[0]}\n"
                                        'proc Соединить\nproc ВывестиСтроку "Касса 2"\nget КодОшибки\n'
                                        "proc Разъединить\nshutdown\nrelease\n", "dislet-line")
        self.assert_all_answered(dislet)
        self.assertEqual(dislet.answer("get КодОшибки"), "get: S_OK VT_I4 0", dislet.text)
        self.sim_output("dislet", "DISPLAY |Касса 2" + " " * 33 + "|")

    # -- the samples -----------------------------------------------------------

    def sample(self, name: str, overrides: dict) -> tuple[samplecalls.Translation, ScriptRun]:
        """Translates the unpacked sample, checks what it loads, writes its
        tables and runs its calls with the unpacked stand-in."""
        text = samplecalls.read_sample(self.folder / "samples" / name)
        overrides = {"ПапкаДрайверов": self.win_folder + "\\", **overrides}
        # A pause before each button: the display simulator shows its screen every 20 ms.
        translation = samplecalls.translate(text, samplecalls.ENTRIES[name], overrides, pause_ms=300)
        for loaded in translation.loaded:
            self.assertTrue(Path(self.env.unix_path(loaded)).is_file(), loaded)
        for table in translation.tables:
            fields = "; ".join(f"{n} {'C' if t == 'S' else t}({length}" + (f",{d})" if t == "N" else ")")
                               for n, t, length, d in table.fields)
            rows = [tuple(row.get(f[0]) for f in table.fields) for row in table.rows]
            write_table(self.env.unix_path(table.path), fields, rows)
        run = self.run_unpacked_host("\n".join(translation.script + ["shutdown", "release"]) + "\n",
                                     f"sample-{name}")
        self.assert_all_answered(run)
        return translation, run

    def test_the_rivona_sample_writes_its_tables_and_prints(self):
        folder = Path(self.env.scratch) / "release чеки"
        folder.mkdir(exist_ok=True)
        translation, run = self.sample("rivona.txt", {"ПортККМ": RIVONA[0],
                                                      "ПапкаЧека": self.env.win_path(folder) + "\\"})
        self.assertEqual([Path(self.env.unix_path(t.path)).name for t in translation.tables],
                         ["CheckZG.dbf", "Check.dbf", "CheckKN.dbf"])
        self.assertEqual(run.answer("func ВыделитьПорт"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func ПечатьЧека 100"), "func: S_OK VT_I4 1", run.text)
        output = self.sim_output("rivona", "RECEIPT END")
        receipt = output[output.index("RECEIPT BEGIN"):]
        for line in ("| З Е Л В А Р", "| МАГАЗИН У ДОМА", "| ХЛЕБ РЖАНОЙ", "| МОЛОКО 2,5% 1Л", "| СПАСИБО!"):
            self.assertIn(line, receipt)
        self.assertRegex(receipt, r"purchases=2 total=70\.58")

    def test_the_kassin_sample_sells_checks_each_call_takes_barcodes_and_sums_the_shift(self):
        translation, run = self.sample("kassin.txt", {"ПортККМ": KASSIN[0]})
        checks = [i for i, (command, _) in enumerate(run.steps) if command == "get ПоследняяОшибка"]
        calls = [i for i, (command, _) in enumerate(run.steps) if command.startswith("proc ")]
        self.assertGreaterEqual(len(checks), 6, run.text)
        for call in calls:   # every method call is followed by its check before the next call
            following = [c for c in calls + [len(run.steps)] if c > call][0]
            self.assertTrue(any(call < c < following for c in checks), f"no check after {run.steps[call][0]}")
        for n in range(len(checks)):
            self.assertEqual(run.answer("get ПоследняяОшибка", n), "get: S_OK VT_I4 0", run.text)
        self.assertIn(("zelvar15", "BarCod"), translation.handled_events)
        events = run.answers("events")
        self.assertIn(f'event: "zelvar15" "BarCod" "{barcode(SCANNED)}"', events, run.text)
        self.assertRegex(run.answer("get Наличные"), r"^get: S_OK VT_R8 \d+(\.\d+)?$")
        output = self.sim_output("kassin", "close, cash")
        self.assertRegex(output, r'execute 02 price 12\.340 "Хлеб ржаной +" -> 00')
        self.assertRegex(output, r"execute 0D close, cash 50\.000: \d+ record\(s\), total 24\.68 -> 00")

    def test_the_dislet_sample_greets_shows_the_total_and_clears(self):
        _, run = self.sample("dislet.txt", {"ПортДисплея": DISLET[0]})
        for n in range(run.text.count("> get КодОшибки")):
            self.assertEqual(run.answer("get КодОшибки", n), "get: S_OK VT_I4 0", run.text)
        self.sim_output("dislet", "1234.50|")
        blank = "DISPLAY |" + " " * 40 + "|"
        screens = lambda: [line for line in self.sim_output("dislet", blank).splitlines()  # noqa: E731
                           if line.startswith("DISPLAY |")]
        _wait_until(lambda: screens()[-1] == blank, 20)
        screens = screens()
        self.assertIn("DISPLAY |Добро пожаловать!" + " " * 23 + "|", screens)
        self.assertIn("DISPLAY |Итого:" + " " * 14 + " " * 13 + "1234.50|", screens)
        self.assertEqual(screens[-1], "DISPLAY |" + " " * 40 + "|", "the last button clears the display")



class ZvTestFromTheRelease(test_zv_test.ZvTestWindow):
    """The test program's sale, job and settings tests again, with the
    unpacked archive's zv-test.exe and the libraries its install.cmd
    registered from the unpacked folder (a folder of its own)."""

    # Swaps dist/'s registration, which these tests do not use.
    test_jobs_follow_the_chosen_driver_and_an_unregistered_one_is_told = None

    @classmethod
    def program(cls) -> Path:
        return cls.folder / "tools" / "zv-test.exe"

    @classmethod
    def register_libraries(cls):
        env = cls.env
        cls.folder = Path(env.prefix) / "drive_c" / "ЗЕЛВАР проверка"
        packed_and_unpacked(env, "release-zv-test", cls.folder)
        installed = env.wine(["cmd", "/c", env.win_path(cls.folder) + r"\install.cmd"], cwd=env.scratch,
                             timeout=180)
        assert installed.returncode == 0, installed.describe()
        for name, clsid in LIBRARIES.items():
            registered = env.reg_query(rf"HKCR\CLSID\{clsid}\InprocServer32")
            assert registered and Path(env.unix_path(registered)).resolve() == (cls.folder / name).resolve(), \
                (name, registered)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        env = cls.env
        env.wine(["cmd", "/c", env.win_path(cls.folder) + r"\uninstall.cmd"], cwd=env.scratch, timeout=180)
        for name in LIBRARIES:
            env.regsvr32(Path(env.dist) / name)


if __name__ == "__main__":
    unittest.main()
