"""rivona.dll under Wine: registered with regsvr32, driven by the host
stand-in over COM ports mapped to register simulators on ptys, with the
receipt tables written by python3-dbf in code page 866. The wait dialog and
the folder browser are pressed from outside by rivona_ui_helper.exe with
real window messages.

Ports: COM1 cannot be opened, COM2 has a silent register, COM3 a register
whose cashier asks for each receipt 1.5 s into the wait, COM4 a register
whose cashier does nothing unless told (stdin "request").
"""

import os
import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from fixture import current, processes_with_env  # noqa: E402
from hostscript import ScriptRun, addinhost, run_script  # noqa: E402
from receipt_tables import BODY_FIELDS, LINE_FIELDS, write_receipt, write_table  # noqa: E402

CLSID = "{3362670F-A987-4E65-A053-15FDD74714D8}"
PAGE_CLSID = "{BF07E256-53EA-4F5F-9155-E64AD07DED73}"
LIBID = "{F7F25424-2383-4C35-B522-E6BC6CA69A88}"
UNAVAILABLE, SILENT, AUTO, MANUAL = 1, 2, 3, 4
CHECKS = "C:\\Чеки\\"
BODY = [("ХЛЕБ БЕЛЫЙ", 25.5, 2, 1), ("МОЛОКО", 40, 1, 2), ("СЫР", 310.4, 0.25, 3)]
HEADER = [("МАГАЗИН", 1), ("КАССА 1", 0)]
FOOTER = [("СПАСИБО", 0)]
# Page controls.
PORT_COMBO, CONNECT_BUTTON, CONNECT_LABEL, DIR_EDIT, FOLDER_BUTTON, LINES_COMBO, ENABLED = (
    1105, 1106, 1107, 1109, 1110, 1112, 1113)


def dll() -> Path:
    return Path(current().dist) / "rivona.dll"


def helper() -> Path:
    return Path(current().win_build) / "testbin" / "rivona_ui_helper.exe"


def dump(run: ScriptRun, occurrence: int = 0) -> str:
    """The page-dump lines of one occurrence, without the depth indentation."""
    return "\n".join(re.sub(r"^control: +", "control: ", line) for line in run.answers("page-dump", occurrence))


def q(text: str) -> str:
    """A quoted script word."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def quoted(text: str) -> str:
    """A text as the host stand-in quotes it, control characters escaped
    (the script reads the same escapes)."""
    escapes = {"\\": "\\\\", '"': '\\"', "\n": "\\n", "\r": "\\r", "\t": "\\t", "\0": "\\0"}
    out = ""
    for c in text:
        if c in escapes:
            out += escapes[c]
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out += f"\\x{ord(c):02X}"
        else:
            out += c
    return '"' + out + '"'


# PathDBF values: each is refused (the property and the file keep the old
# value) or read back identically, by this process and by the next one.
PATH_ROUND_TRIP = [
    ('"a"\r\n[b]\r\nc', False),
    ("C:\\a\nb\\", False),
    ("C:\\a\tb\\", False),
    ("C:\\\x01", False),
    ("[b]", True),
    ("C:\\a=b\\=", True),
    ('"C:\\Чеки\\"', True),
    ("'C:\\", True),
    ('C:\\"a"\\', True),
    ("  C:\\Чеки\\  ", True),
    ("D:\\Касса №2\\Ёлка\\", True),
    ("", True),
]
OLD_PATH = "C:\\Старые\\"


class RivonaBase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(dll()) == 0
        sim = Path(env.native_build) / "sim" / "zelvar12" / "zv-zelvar12-sim"
        cls.silent = env.start_device([str(sim), "--silent"], name="zelvar12-silent")
        cls.auto = env.start_device([str(sim), "--cashier-after-ms", "1500"], name="zelvar12-auto")
        cls.manual = env.start_device([str(sim)], name="zelvar12-manual")
        unavailable = Path(env.scratch) / "rivona-unavailable-com1"
        unavailable.mkdir(exist_ok=True)
        env.map_com_ports({UNAVAILABLE: unavailable, SILENT: cls.silent.pty, AUTO: cls.auto.pty,
                           MANUAL: cls.manual.pty})

    @classmethod
    def tearDownClass(cls):
        for device in (cls.silent, cls.auto, cls.manual):
            device.stop()

    def setUp(self):
        self.ini_path().unlink(missing_ok=True)
        self.tables = Path(self.env.scratch) / "rivona-tables" / self.id().split(".")[-1]
        self.tables.mkdir(parents=True, exist_ok=True)
        write_receipt(self.tables, body=BODY, header=HEADER, footer=FOOTER)

    def ini_path(self) -> Path:
        return Path(self.env.prefix) / "drive_c" / "windows" / "Rivona22.ini"

    def ini_text(self) -> str:
        data = self.ini_path().read_bytes()
        return data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("cp1251")

    def folder(self, path: Path | None = None) -> str:
        return self.env.win_path(path or self.tables) + "\\"

    def setup_lines(self, port: int, folder: str | None = None) -> str:
        return (f"create AddIn.Rivona\ninit\nset NomerPort {port}\n"
                f"set PathDBF {q(folder if folder is not None else self.folder())}\n")

    def run_rivona(self, body: str, port: int = AUTO, timeout: float = 240) -> ScriptRun:
        run = run_script(self.setup_lines(port) + body + "shutdown\nrelease\n", timeout=timeout)
        self.assertEqual(run.errors(), [], run.text)
        return run

    def receipts(self, device, since: int) -> list[list[str]]:
        """The receipts a register printed after output position `since`."""
        found, current_lines = [], None
        for line in device.output()[since:].splitlines():
            if line.startswith("RECEIPT BEGIN"):
                current_lines = []
            elif current_lines is not None:
                current_lines.append(line)
                if line.startswith("RECEIPT END"):
                    found.append(current_lines)
                    current_lines = None
        return found

    def start_host(self, body: str, port: int, name: str):
        script = Path(self.env.scratch) / f"rivona-{name}.txt"
        script.write_text(self.setup_lines(port) + body + "shutdown\nrelease\n", encoding="utf-8")
        return self.env.wine_start([str(addinhost()), self.env.win_path(script)])

    def press(self, action: str, timeout_ms: int = 60000):
        return self.env.wine([str(helper()), action, str(timeout_ms)], timeout=timeout_ms / 1000 + 60)


class RivonaRegistration(RivonaBase):
    def test_registration_writes_the_keys_and_the_type_library(self):
        path = self.env.win_path(dll())
        expected = {
            rf"HKCR\CLSID\{CLSID}": "V7.5 Rivona 1.0",
            rf"HKCR\CLSID\{CLSID}\InprocServer32": path,
            rf"HKCR\CLSID\{CLSID}\ProgID": "AddIn.Rivona",
            r"HKCR\AddIn.Rivona": "V7.5 Rivona 1.0",
            r"HKCR\AddIn.Rivona\Clsid": CLSID,
            rf"HKCR\CLSID\{PAGE_CLSID}": "TZelvar1cPropPage property page",
            rf"HKCR\CLSID\{PAGE_CLSID}\InprocServer32": path,
            rf"HKCR\TypeLib\{LIBID}\1.0": "rivona Library",
        }
        for key, value in expected.items():
            self.assertEqual(self.env.reg_query(key), value, key)

    def test_names_and_call_rules(self):
        run = run_script("create AddIn.Rivona\ninit\nname\ninfo\nprops\nmethods\n"
                         "find-method ПечатьЧека\nfind-method printcheck\n"
                         "proc PrnCheck 100\nproc TakePort\nfunc Enable\nfunc FreePort\nfunc #13\nproc #13\n"
                         "func GetFrErr\nget #7\nrelease\n")
        self.assertEqual(run.answer("name"), 'name: S_OK "RivonaExtension"')
        self.assertEqual(run.answer("info"), 'info: S_OK VT_BSTR "1000"')
        props = run.answers("props")
        self.assertEqual(props[0], "props: S_OK 7")
        self.assertIn('prop 1: "NomerPort" "НомерПорта" readable=1 writable=1', props)
        self.assertIn('prop 6: "KkmNumber" "НомерККМ" readable=1 writable=1', props)
        methods = run.answers("methods")
        self.assertEqual(methods[0], "methods: S_OK 13")
        self.assertIn('method 4: "PrnCheck" "ПечатьЧека" params=1 return=1', methods)
        self.assertIn('method 3: "FreePort" "ОсвободитьПорт" params=0 return=0', methods)
        self.assertIn('method 12: "GetKkmNumber" "ПолучитьНомерККМ" params=0 return=1', methods)
        self.assertEqual(run.answer("find-method ПечатьЧека"), "find-method: S_OK 4")
        self.assertEqual(run.answer("find-method printcheck"), "find-method: S_FALSE -1")
        for command in ("proc PrnCheck 100", "proc TakePort", "func Enable", "func FreePort", "func #13", "proc #13",
                        "get #7"):
            self.assertTrue(run.answer(command).split(":")[1].strip().startswith("S_FALSE"), command)
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 0", "nothing ran")
        self.assertFalse(self.ini_path().exists(), "Enable through CallFunction wrote nothing")


class RivonaWithRegisters(RivonaBase):
    def test_take_port_and_its_failures(self):
        run = run_script(
            self.setup_lines(AUTO) + "func TakePort\nfunc GetFrErr\nfunc GetKkmNumber\nget KkmNumber\n"
            f"set NomerPort {UNAVAILABLE}\nfunc TakePort\nfunc GetFrErr\nfunc GetFrErrMsg\n"
            f"set NomerPort {SILENT}\nfunc TakePort\nfunc GetFrErr\nfunc GetFrErrMsg\n"
            "set NomerPort 9\nget NomerPort\nfunc FreePort\nrelease\n", timeout=300)
        self.assertEqual(run.answer("func TakePort"), "func: S_OK VT_I4 1")
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 0")
        self.assertEqual(run.answer("func GetKkmNumber"), "func: S_OK VT_I4 1")
        self.assertEqual(run.answer("get KkmNumber"), "get: S_OK VT_I4 12345678")
        self.assertEqual(run.answer("func TakePort", 1), "func: S_OK VT_I4 0")
        self.assertEqual(run.answer("func GetFrErr", 1), "func: S_OK VT_I4 1")
        self.assertEqual(run.answer("func GetFrErrMsg"), 'func: S_OK VT_BSTR "Ошибка инициализации порта."')
        self.assertEqual(run.answer("func TakePort", 2), "func: S_OK VT_I4 0")
        self.assertEqual(run.answer("func GetFrErr", 2), "func: S_OK VT_I4 2")
        self.assertEqual(run.answer("func GetFrErrMsg", 1), 'func: S_OK VT_BSTR "Ошибка интерфейса с ККМ."')
        self.assertEqual(run.answer("get NomerPort"), "get: S_OK VT_I4 1", "COM9 maps to port 1")

    def test_a_sale_a_return_and_an_empty_receipt(self):
        since = len(self.auto.output())
        run = self.run_rivona("func TakePort\nset LinesCount 1\nfunc PrnCheck 500\nfunc GetFrErr\n"
                              "func PrnVozv\nfunc GetFrErr\nfunc PrnP\nfunc GetFrErr\nfunc GetFrErrMsg\n")
        self.assertEqual(run.answer("func TakePort"), "func: S_OK VT_I4 1")
        for command in ("func PrnCheck 500", "func PrnVozv", "func PrnP"):
            self.assertEqual(run.answer(command), "func: S_OK VT_I4 1", run.text)
        for i in range(3):
            self.assertEqual(run.answer("func GetFrErr", i), "func: S_OK VT_I4 0")
        self.assertEqual(run.answer("func GetFrErrMsg"), 'func: S_OK VT_BSTR ""')
        self.assertTrue(self.auto.wait_for_output("RECEIPT END", timeout=10))
        time.sleep(0.5)
        sale, refund, empty = self.receipts(self.auto, since)[-3:]
        text = "\n".join(sale)
        self.assertIn("| М А Г А З И Н", text)  # wide header line
        self.assertIn("| ХЛЕБ БЕЛЫЙ", text)
        self.assertIn("| СЫР", text)
        self.assertIn("НАЛИЧНЫМИ", text)
        self.assertIn("| СПАСИБО", text)
        self.assertRegex(sale[-1], r"purchases=3 total=168\.60")  # 51.00 + 40.00 + 77.60
        self.assertIn("ВОЗВРАТ", "\n".join(refund))
        self.assertRegex(refund[-1], r"purchases=3 ")
        self.assertRegex(empty[-1], r"purchases=0 ")

    def test_refusals_with_their_codes_and_texts(self):
        refused = self.tables / "refused"
        write_receipt(refused, body=[("ХЛЕБ", 10, 1, 1), ("ПЛОХОЙ", 5, 1, 9), ("СОК", 3, 1, 2)],
                      header=HEADER, footer=FOOTER)
        held = self.tables / "held"
        write_receipt(held, body=BODY, header=HEADER, footer=FOOTER)
        holder = self.env.wine_start([str(helper()), "hold", self.env.win_path(held / "Check.dbf"), "60"])
        self.assertTrue(holder.wait_for_output("held", timeout=60), holder.output())
        since = len(self.manual.output())
        run = self.run_rivona(
            "func TakePort\n"
            "set Discount 100\nfunc PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\n"
            "set Discount 5\nfunc PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\n"
            f"set Discount 0\nset PathDBF {q(self.folder(held))}\n"
            "func PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\n"
            f"set PathDBF {q(self.folder())}\n"
            'func PrnCheck "abc"\nfunc GetFrErr\nfunc GetFrErrMsg\n'
            "func FeedPaper str:x\nfunc GetFrErr\nfunc GetFrErrMsg\n"
            "func FeedPaper 51\nfunc GetFrErr\n"
            "func FeedPaper 2\nfunc GetFrErr\n"
            f"set PathDBF {q(self.folder(refused))}\n"
            "set LinesCount 1\nfunc PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\n", port=MANUAL)
        holder.stop()
        expected = [
            (103, "Не верное значение скидки. Значение должно лежать в диапазоне 0..99"),
            (106, 'На кассе не включен параметр "Разрешение скидки"'),
            (100, "Ошибка открытия файла тела чека (Check.dbf)"),
            (102, "Неверное значение внесенных наличных"),
            (4, "Недопустимое число строк прогона."),
        ]
        for i, (code, text) in enumerate(expected):
            self.assertEqual(run.answer("func GetFrErr", i), f"func: S_OK VT_I4 {code}", text)
            self.assertEqual(run.answer("func GetFrErrMsg", i), "func: S_OK VT_BSTR " + q(text))
        self.assertEqual(run.answer("func FeedPaper 51"), "func: S_OK VT_I4 0")
        self.assertEqual(run.answer("func GetFrErr", 5), "func: S_OK VT_I4 4")
        self.assertEqual(run.answer("func FeedPaper 2"), "func: S_OK VT_I4 1")
        self.assertEqual(run.answer("func GetFrErr", 6), "func: S_OK VT_I4 4", "a success keeps the code")
        self.assertEqual(run.answer("func PrnCheck 100", 3), "func: S_OK VT_I4 0")
        self.assertEqual(run.answer("func GetFrErr", 7), "func: S_OK VT_I4 12")
        self.assertEqual(run.answer("func GetFrErrMsg", 5), 'func: S_OK VT_BSTR "Недопустимый номер отдела."')
        self.assertNotIn("REQUEST seen", self.manual.output()[since:], "no print method waited")

    def wait_and_press(self, action: str, name: str):
        since = len(self.manual.output())
        host = self.start_host("func TakePort\nfunc PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\n", MANUAL, name)
        pressed = self.press(action)
        result = host.wait(timeout=120)
        run = ScriptRun(result)
        self.assertEqual(pressed.returncode, 0, pressed.stdout_text + run.text)
        return run, pressed.stdout_text, since

    def test_cancel_esc_enter_and_the_close_box_end_the_wait(self):
        for action in ("cancel", "esc", "enter", "close"):
            with self.subTest(action=action):
                run, shown, since = self.wait_and_press(action, f"wait-{action}")
                self.assertIn('caption: "Информация "', shown)
                self.assertIn("client: 338x96", shown)
                self.assertIn("topmost: 1", shown)
                self.assertIn("centred: 1", shown)
                self.assertIn('focus: 2 "Отмена"', shown)
                self.assertIn('"        Для запроса и вывода чека\\r\\nнажмите на ККМ клавиши "ФЦ" и "ВВ""', shown)
                self.assertIn("hidden", shown)
                self.assertEqual(run.answer("func PrnCheck 100"), "func: S_OK VT_I4 0", run.text)
                self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 101")
                self.assertEqual(run.answer("func GetFrErrMsg"), 'func: S_OK VT_BSTR "Вывод чека отменен"')
                self.assertEqual(self.receipts(self.manual, since), [])

    def test_a_device_failure_during_the_wait(self):
        self.manual.command("paper off")
        try:
            host = self.start_host("func TakePort\nfunc PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\n", MANUAL,
                                   "no-paper")
            shown = self.env.wine([str(helper()), "show", "60000"], timeout=120)
            self.assertEqual(shown.returncode, 0, shown.stdout_text)
            self.manual.command("request")
            run = ScriptRun(host.wait(timeout=120))
        finally:
            self.manual.command("paper on")
        self.assertEqual(run.answer("func PrnCheck 100"), "func: S_OK VT_I4 0", run.text)
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 5")
        self.assertEqual(run.answer("func GetFrErrMsg"), 'func: S_OK VT_BSTR "Отсутствует бумага в ТПУ."')

    def test_host_cpu_during_a_30_second_wait(self):
        host = self.start_host("func TakePort\nfunc PrnCheck 500\nfunc GetFrErr\n", MANUAL, "cpu")
        shown = self.env.wine([str(helper()), "show", "60000"], timeout=120)
        self.assertEqual(shown.returncode, 0, shown.stdout_text)
        picture = self.env.save_screenshot("rivona-wait-dialog.png")
        self.assertGreater(picture.stat().st_size, 1000)
        before, wall = cpu_seconds(self.env.prefix), time.monotonic()
        time.sleep(30)
        after, elapsed = cpu_seconds(self.env.prefix), time.monotonic() - wall
        used = {k: after[k] - before[k] for k in after}
        self.manual.command("request")
        run = ScriptRun(host.wait(timeout=120))
        self.assertEqual(run.answer("func PrnCheck 500"), "func: S_OK VT_I4 1", run.text)
        share = used["host"] / elapsed
        report = (f"CPU during a {elapsed:.0f} s wait for the cashier: addinhost.exe {100 * share:.1f} % of one core, "
                  f"wineserver {100 * used['wineserver'] / elapsed:.1f} %")
        print("\n    " + report, flush=True)
        (Path(self.env.win_build) / "rivona-wait-cpu.txt").write_text(report + "\n", encoding="utf-8")
        self.assertLess(share, 0.25, "the wait should block between messages, not spin")

    def test_the_saved_name_lines_mode_counts_right_after_init(self):
        first = run_script("create AddIn.Rivona\ninit\nset LinesCount 1\nrelease\n")
        self.assertEqual(first.errors(), [], first.text)
        since = len(self.auto.output())
        # No property is read between init and PrnCheck.
        run = self.run_rivona("func TakePort\nfunc PrnCheck 500\nfunc GetFrErr\n")
        self.assertEqual(run.answer("func PrnCheck 500"), "func: S_OK VT_I4 1", run.text)
        self.assertTrue(self.auto.wait_for_output("RECEIPT END", timeout=10))
        time.sleep(0.5)
        sale = "\n".join(self.receipts(self.auto, since)[-1])
        self.assertIn("| ХЛЕБ БЕЛЫЙ", sale)
        self.assertIn("| МОЛОКО", sale)

    def test_a_print_method_on_a_closed_port_fails_at_once(self):
        since = len(self.auto.output())
        run = self.run_rivona(
            "func PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\nfunc PrnVozv\nfunc GetFrErr\n"
            "func PrnP\nfunc GetFrErr\n"
            "func TakePort\nproc FreePort\nfunc PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\n"
            "set Discount 100\nfunc PrnCheck 100\nfunc GetFrErr\n", timeout=90)
        for command, count in (("func PrnCheck 100", 2), ("func PrnVozv", 1), ("func PrnP", 1)):
            for i in range(count):
                self.assertEqual(run.answer(command, i), "func: S_OK VT_I4 0", command)
        for i in range(4):
            self.assertEqual(run.answer("func GetFrErr", i), "func: S_OK VT_I4 2", run.text)
        for i in range(2):
            self.assertEqual(run.answer("func GetFrErrMsg", i), 'func: S_OK VT_BSTR "Ошибка интерфейса с ККМ."')
        self.assertEqual(run.answer("func TakePort"), "func: S_OK VT_I4 1")
        self.assertEqual(run.answer("func GetFrErr", 4), "func: S_OK VT_I4 103", "the method's own check first")
        time.sleep(2.0)  # the register's cashier would have asked 1.5 s into a wait
        self.assertEqual(self.receipts(self.auto, since), [])

    def test_the_wait_dialog_says_when_the_register_is_silent(self):
        since = len(self.manual.output())
        host = self.start_host("func TakePort\nfunc PrnCheck 500\nfunc GetFrErr\n", MANUAL, "no-link")
        try:
            shown = self.press("show")
            self.assertEqual(shown.returncode, 0, shown.stdout_text)
            self.manual.command("fault silent")
            appeared = self.env.wine([str(helper()), "no-link", "shown", "60000"], timeout=120)
            self.assertEqual(appeared.returncode, 0, appeared.stdout_text)
            self.assertIn('no-link: shown "Нет связи с ККМ"', appeared.stdout_text)
            time.sleep(0.5)
            picture = self.env.save_screenshot("rivona-wait-no-link.png")
            self.assertGreater(picture.stat().st_size, 1000)
            self.manual.command("fault none")
            gone = self.env.wine([str(helper()), "no-link", "hidden", "60000"], timeout=120)
            self.assertEqual(gone.returncode, 0, gone.stdout_text)
            self.manual.command("request")
            run = ScriptRun(host.wait(timeout=120))
        finally:
            self.manual.command("fault none")
        self.assertEqual(run.answer("func PrnCheck 500"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 0")
        self.assertEqual(len(self.receipts(self.manual, since)), 1)

    def test_two_objects_share_the_port_and_the_image_not_their_errors(self):
        run = run_script(self.setup_lines(MANUAL) + "func TakePort\nset Discount 7\nfunc PrnCheck 100\n"
                         "func GetFrErr\nrelease\n"
                         "create AddIn.Rivona\ninit\nfunc GetFrErr\nget Discount\nfunc LockKKM\nfunc UnlockKKM\n"
                         "func GetFrErr\nrelease\n")
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 106")
        self.assertEqual(run.answer("func GetFrErr", 1), "func: S_OK VT_I4 0", "the second object's own code")
        self.assertEqual(run.answer("get Discount"), "get: S_OK VT_I4 0")
        self.assertEqual(run.answer("func LockKKM"), "func: S_OK VT_I4 1", "the port the first object took")
        self.assertEqual(run.answer("func UnlockKKM"), "func: S_OK VT_I4 1")


class RivonaSettings(RivonaBase):
    def test_path_dbf_reads_back_identically_or_is_refused(self):
        # Process i stores case i; process i + 1 reads it back from the file
        # first, so each value also crosses the file (not only the profile
        # cache of the process that wrote it).
        runs = []
        for i in range(len(PATH_ROUND_TRIP) + 1):
            script = "create AddIn.Rivona\ninit\nget PathDBF\nget LinesCount\nget NomerPort\n"
            if i < len(PATH_ROUND_TRIP):
                script += (f"set PathDBF {quoted(OLD_PATH)}\nset PathDBF {quoted(PATH_ROUND_TRIP[i][0])}\n"
                           f"set LinesCount {i % 4}\nset NomerPort {1 + i % 4}\nget PathDBF\n")
            runs.append(run_script(script + "release\n"))
            self.assertEqual(runs[-1].errors(), [], runs[-1].text)
        for i, (value, stored) in enumerate(PATH_ROUND_TRIP):
            with self.subTest(value=value):
                expected = f"get: S_OK VT_BSTR {quoted(value if stored else OLD_PATH)}"
                self.assertEqual(runs[i].answer("get PathDBF", 1), expected, "in the writing process")
                self.assertEqual(runs[i + 1].answer("get PathDBF"), expected, "from the file, in the next process")
                # The keys written after it are still in "Общие".
                self.assertEqual(runs[i + 1].answer("get LinesCount"), f"get: S_OK VT_I4 {i % 4}")
                self.assertEqual(runs[i + 1].answer("get NomerPort"), f"get: S_OK VT_I4 {1 + i % 4}")
        lines = self.ini_text().splitlines()
        self.assertEqual([line for line in lines if line.startswith("[")], ["[Общие]"], lines)

    def test_the_ini_file_is_written_and_read_back_by_the_properties(self):
        folder = "C:\\Чеки\\"
        first = run_script("create AddIn.Rivona\ninit\nset NomerPort 4\nset IsEnabled 1\n"
                           f"set PathDBF {q(folder)}\nset LinesCount 3\nproc Disable\nrelease\n")
        self.assertEqual(first.errors(), [])
        ini = self.ini_text()
        self.assertIn("[Общие]", ini)
        for line in ("PortNumber=COM4", "IsEnabled=0", f"PathToDBF={folder}", "LinesCount=3"):
            self.assertIn(line, ini.splitlines())
        second = run_script("create AddIn.Rivona\ninit\nget NomerPort\nget IsEnabled\nget PathDBF\nget LinesCount\n"
                            "proc Enable\nget IsEnabled\nrelease\n")
        self.assertEqual(second.answer("get NomerPort"), "get: S_OK VT_I4 4")
        self.assertEqual(second.answer("get IsEnabled"), "get: S_OK VT_I4 0")
        self.assertEqual(second.answer("get PathDBF"), f"get: S_OK VT_BSTR {q(folder)}")
        self.assertEqual(second.answer("get LinesCount"), "get: S_OK VT_I4 3")
        self.assertEqual(second.answer("get IsEnabled", 1), "get: S_OK VT_I4 1")

    def test_the_page_loads_locks_applies_and_tests_the_connection(self):
        run_script(f"create AddIn.Rivona\ninit\nset NomerPort {AUTO}\nset IsEnabled 1\nset LinesCount 7\n"
                   f"set PathDBF {q(CHECKS)}\nrelease\n")
        run = run_script(
            "create AddIn.Rivona\ninit\npage-create\npage-dump\n"
            f"page-check {ENABLED} 0\npage-dirty\npage-apply\npage-dump\n"
            f"page-select {LINES_COMBO} 2\npage-select {PORT_COMBO} 1\n"
            f"page-click {CONNECT_BUTTON}\npage-dump\npage-apply\nget LinesCount\nget NomerPort\n"
            f"page-click {CONNECT_BUTTON}\npage-dump\nfunc LockKKM\npage-close\nrelease\n", timeout=300)
        self.assertEqual(run.errors(), [], run.text)
        self.assertIn('page-create: GetPageInfo S_OK "Чековый On-Line для \\"ЗЕЛВАР-12\\"" 407x297',
                      run.answers("page-create"), run.text)
        first = dump(run)
        self.assertRegex(first, rf'control: {PORT_COMBO} ComboBox "COM3" .* disabled')
        self.assertRegex(first, rf'control: {DIR_EDIT} Edit "C:\\\\Чеки\\\\" .* disabled')
        self.assertRegex(first, rf'control: {LINES_COMBO} ComboBox .* disabled')
        self.assertIn('"Нет наименования (40 покупок)","1 строка (26 покупок)","2 строки (13 покупок)",'
                      '"3 строки (7 покупок)"] selection=-1', first)
        self.assertRegex(first, rf"control: {ENABLED} Button \"Компонента включена\" .* checked=1")
        self.assertEqual(run.answer(f"page-dirty"), "page-dirty: S_OK")
        applied = dump(run, 1)
        self.assertRegex(applied, rf'control: {CONNECT_BUTTON} Button "Проверить связь" .* enabled')
        tested = dump(run, 2)
        self.assertIn(f'control: {CONNECT_LABEL} Static "Связь установлена"', tested,
                      "the test uses the port of the file (COM3), not the unapplied COM2")
        self.assertEqual(run.answer("get LinesCount"), "get: S_OK VT_I4 2")
        self.assertEqual(run.answer("get NomerPort"), "get: S_OK VT_I4 2")
        retested = dump(run, 3)
        self.assertIn(f'control: {CONNECT_LABEL} Static "Связь не установлена"', retested)
        self.assertEqual(run.answer("func LockKKM"), "func: S_OK VT_I4 0", "the test leaves the port closed")
        ini = self.ini_text().splitlines()
        for line in ("IsEnabled=0", "PortNumber=COM2", "LinesCount=2", "PathToDBF=C:\\Чеки\\"):
            self.assertIn(line, ini)

    def test_the_page_offers_only_the_ports_the_settings_can_hold(self):
        # NomerPort 7 stores "COM7", which runs as COM1: the page shows COM1,
        # says why, and cannot be given a port of its own beyond COM4.
        run = run_script("create AddIn.Rivona\ninit\nset NomerPort 7\npage-create\npage-dump\n"
                         f"page-set {PORT_COMBO} COM7\npage-dump\npage-select {PORT_COMBO} 3\npage-apply\n"
                         "get NomerPort\npage-close\nrelease\n")
        loaded = dump(run)
        self.assertRegex(loaded, rf'control: {PORT_COMBO} ComboBox "COM1" .*'
                                 r'items=\["COM1","COM2","COM3","COM4"\] selection=0', run.text)
        self.assertIn(f'control: {CONNECT_LABEL} Static "«COM7»: только COM1…COM4"', loaded)
        version = re.search(r"project\(\s*\w+\s+VERSION\s+([\d.]+)",
                            (Path(__file__).parents[2] / "CMakeLists.txt").read_text()).group(1)
        self.assertIn(f'control: 1114 Static "Версия 2.2, файл {version}"', loaded,
                      "the interface's version and the file's, not one that reads as the firmware's")
        self.assertRegex(dump(run, 1), rf'control: {PORT_COMBO} ComboBox "COM1" .*selection=0',
                         "typing cannot put another text into the list")
        self.assertEqual(run.answer("get NomerPort"), "get: S_OK VT_I4 4")
        self.assertIn("PortNumber=COM4", self.ini_text().splitlines())

    def test_the_folder_button_opens_the_browser_at_the_folder_and_takes_its_choice(self):
        checks = Path(self.env.prefix) / "drive_c" / "Чеки"
        checks.mkdir(exist_ok=True)
        run_script(f"create AddIn.Rivona\ninit\nset PathDBF {q(CHECKS)}\nrelease\n")
        script = Path(self.env.scratch) / "rivona-browse.txt"
        script.write_text("create AddIn.Rivona\ninit\npage-create\npage-status\n"
                          f"page-set {DIR_EDIT} {q(CHECKS[:-1])}\npage-status\n"
                          f"page-click {FOLDER_BUTTON}\npage-dump\npage-status\npage-close\nrelease\n",
                          encoding="utf-8")
        host = self.env.wine_start([str(addinhost()), self.env.win_path(script)])
        pressed = self.env.wine([str(helper()), "browse", "ok", "60000"], timeout=120)
        run = ScriptRun(host.wait(timeout=120))
        self.assertEqual(pressed.returncode, 0, pressed.stdout_text + run.text)
        # "C:\Чеки" opened the browser there; its choice comes back with the final backslash.
        self.assertIn(f'control: {DIR_EDIT} Edit "C:\\\\Чеки\\\\"', dump(run), run.text)
        self.assertIn("DIRTY", run.answer("page-status", 2))

    def test_settings_page_screenshot(self):
        script = Path(self.env.scratch) / "rivona-page.txt"
        script.write_text(f"create AddIn.Rivona\ninit\nset NomerPort {AUTO}\npage-create\n"
                          f"page-click {CONNECT_BUTTON}\necho shown\npump 4000\npage-close\nrelease\n",
                          encoding="utf-8")
        host = self.env.wine_start([str(addinhost()), self.env.win_path(script)])
        self.assertTrue(host.wait_for_output("echo: shown", timeout=90), host.output())
        time.sleep(1.0)
        picture = self.env.save_screenshot("rivona-page.png")
        host.wait(timeout=60)
        self.assertGreater(picture.stat().st_size, 1000)


def cpu_seconds(prefix) -> dict:
    """CPU time (user + system) of the running addinhost.exe and of the
    wineserver of this run's prefix; the machine may be running other Wine
    prefixes at the same time, whose programs do not count."""
    tick = os.sysconf("SC_CLK_TCK")
    used = {"host": 0.0, "wineserver": 0.0}
    for pid in processes_with_env("WINEPREFIX", str(prefix)):
        try:
            cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        seconds = (int(fields[11]) + int(fields[12])) / tick
        if "addinhost.exe" in cmdline:
            used["host"] += seconds
        elif "wineserver" in cmdline:
            used["wineserver"] += seconds
    return used


if __name__ == "__main__":
    unittest.main()
