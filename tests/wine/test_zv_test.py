"""zv-test.exe under Wine. Its parts without a window run as
zvtest_wine_tests.exe; the window itself is driven through its controls
from another process by zv_test_driver.exe (real window messages:
selections, typing, button clicks), against the device simulators on ptys.
One job per driver goes through the window's buttons; the test checks that
the simulator saw it and that the window shows the result, and keeps a
picture of the window for docs/ (in <win-build>/screenshots/).

Ports: rivona COM3 (a register whose cashier asks for each receipt 1.5 s
into the wait), kassin COM5, dislet COM6.
"""

import os
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from fixture import convert_program, current, transcript  # noqa: E402
from hostscript import device_frames  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

RIVONA_PORT, KASSIN_PORT, DISLET_PORT = 3, 5, 6
CAPTION = "Проверка драйверов ЗЕЛВАР"
# Control IDs (tools/zvtest/Controls.h).
DRIVER, CONNECT, DISCONNECT, SETTINGS, STATE = 1001, 1002, 1003, 1004, 1005
PROPERTIES, PROPERTY, VALUE, SET = 1010, 1011, 1012, 1013
METHOD, ARGUMENTS, CALL, RESULT, ERROR_CODE, ERROR_TEXT = 1020, 1021, 1022, 1023, 1024, 1025
EVENTS, LOG = 1030, 1031
EMPTY_RECEIPT, FEED, PUT_STRING, CLEAR, CHECK_LINK, TAPE_REPORT = range(1040, 1046)
CODE_TABLE_RUSSIA = "04 01 49 3A 4E 17"
CLEAR_ALL = "04 01 43 31 58 17"
ESCAPES = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t", "0": "\0"}


def unquote(text: str) -> str:
    """A string as the stand-in's quote() writes it."""
    assert text[0] == '"' and text[-1] == '"', text
    out, i, body = [], 0, text[1:-1]
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
        elif body[i + 1] in ESCAPES:
            out.append(ESCAPES[body[i + 1]])
            i += 2
        else:
            digits = 2 if body[i + 1] == "x" else 4
            out.append(chr(int(body[i + 2:i + 2 + digits], 16)))
            i += 2 + digits
    return "".join(out)


QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"')


class DriverRun:
    """What zv_test_driver.exe printed for one script."""

    def __init__(self, output: str):
        self.output = output

    def shown(self, control: int) -> list[str]:
        """What `shown CONTROL` printed, each time: "1", "0" or "hidden"."""
        return re.findall(rf"^shown {control} (\S+)$", self.output, re.MULTILINE)

    def texts(self, control: int) -> list[str]:
        """What `text CONTROL` printed, each time."""
        return [unquote(m.group(1)) for m in re.finditer(rf'^text {control} ("(?:[^"\\]|\\.)*")$', self.output,
                                                          re.MULTILINE)]

    def text(self, control: int, occurrence: int = -1) -> str:
        found = self.texts(control)
        assert found, f"no text of {control} in\n{self.output}"
        return found[occurrence]

    def rows(self, occurrence: int = -1) -> dict[str, list[str]]:
        """The property table of one `rows` command: Russian name -> [value, type, writable]."""
        tables, current_rows, last = [], None, None
        for line in self.output.splitlines():
            m = re.match(rf"^row {PROPERTIES} (\d+) (.*)$", line)
            if not m:
                continue
            if m.group(1) == "0" or current_rows is None or last is None:
                current_rows = {}
                tables.append(current_rows)
            cells = [unquote(q) for q in QUOTED.findall(m.group(2))]
            current_rows[cells[0].split(" (")[0]] = cells[1:]
            last = int(m.group(1))
        assert tables, f"no property rows in\n{self.output}"
        return tables[occurrence]

    def rect(self) -> tuple[int, int, int, int]:
        m = re.search(r"^rect (-?\d+) (-?\d+) (\d+) (\d+)$", self.output, re.MULTILINE)
        assert m, self.output
        return tuple(int(g) for g in m.groups())


def barcode(digits12: str) -> str:
    """The event text of a scanned code: the 12 digits, the EAN-13 check digit, no leading zeros."""
    weighted = sum(int(d) * (1 if i % 2 == 0 else 3) for i, d in enumerate(digits12))
    return (digits12 + str((10 - weighted % 10) % 10)).lstrip("0")


def select_property(name: str, value: str) -> list[str]:
    return [f"select {PROPERTY} {name} (", f"type {VALUE} {value}", f"click {SET}", f"text {RESULT}"]


def call_method(name: str, arguments: str = "") -> list[str]:
    return [f"select {METHOD} {name} (", f"type {ARGUMENTS} {arguments}", f"click {CALL} 120000",
            f"text {RESULT}", f"text {ERROR_CODE}", f"text {ERROR_TEXT}"]


def click_job(control: int) -> list[str]:
    return [f"click {control} 120000", f"text {METHOD}", f"text {RESULT}", f"text {ERROR_CODE}", f"text {ERROR_TEXT}"]


def connect(driver: str) -> list[str]:
    return [f"select {DRIVER} {driver}", f"click {CONNECT}", "idle", f"text {STATE}"]


class ZvTestParts(unittest.TestCase):
    def test_input_edits_values_and_driver_list(self):
        env = current()
        result = env.run_gtest(Path(env.win_build) / "testbin" / "zvtest_wine_tests.exe")
        self.assertEqual(result.failed_names, [])
        self.assertGreater(result.passed, 0)


class ZvTestWindow(unittest.TestCase):
    """Each test starts zv-test.exe afresh with a profile file of its own."""

    @classmethod
    def program(cls) -> Path:
        return Path(cls.env.dist) / "zv-test.exe"

    @classmethod
    def register_libraries(cls):
        for dll in ("rivona.dll", "kassin.dll", "dislet.dll"):
            assert cls.env.regsvr32(Path(cls.env.dist) / dll) == 0, dll

    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        cls.register_libraries()
        native = Path(env.native_build) / "sim"
        cls.register12 = env.start_device([str(native / "zelvar12" / "zv-zelvar12-sim"), "--cashier-after-ms", "1500"],
                                          name="zvtest-zelvar12")
        cls.register15 = env.start_device([str(native / "zelvar15" / "zv-zelvar15-sim")], name="zvtest-zelvar15")
        cls.display = env.start_device([str(native / "display" / "zv-display-sim"), "--reply-delay", "20"],
                                       name="zvtest-display")
        env.map_com_ports({RIVONA_PORT: cls.register12.pty, KASSIN_PORT: cls.register15.pty,
                           DISLET_PORT: cls.display.pty})

    @classmethod
    def tearDownClass(cls):
        for device in (cls.register12, cls.register15, cls.display):
            device.stop()
        cls.rivona_ini().unlink(missing_ok=True)

    @classmethod
    def rivona_ini(cls) -> Path:
        return Path(cls.env.prefix) / "drive_c" / "windows" / "Rivona22.ini"

    def setUp(self):
        self.name = self.id().split(".")[-1]
        profile = Path(self.env.scratch) / f"zv-test-{self.name}.txt"
        profile.unlink(missing_ok=True)
        self.window = self.env.wine_start([str(self.program()), "--profile", self.env.win_path(profile)])
        self.steps = 0

    def tearDown(self):
        if self.window.running():
            self.drive(["close 10000"], check=False)  # refused while a call or the settings frame runs
        result = self.window.wait(timeout=10) if self.window.running() else self.window.stop()
        transcript.add(result.describe())

    def drive(self, lines: list[str], check: bool = True, timeout: float = 300) -> DriverRun:
        """Runs zv_test_driver.exe on the window with these commands."""
        self.steps += 1
        script = Path(self.env.scratch) / f"zv-test-{self.name}-{self.steps}.txt"
        script.write_text("\n".join([f"window {CAPTION} 60000", *lines]) + "\n", encoding="utf-8")
        helper = Path(self.env.win_build) / "testbin" / "zv_test_driver.exe"
        result = self.env.wine([str(helper), self.env.win_path(script)], timeout=timeout)
        if check and result.returncode != 0:
            self.fail(f"zv_test_driver.exe failed\n{result.describe()}")
        return DriverRun(result.stdout_text)

    def picture(self, run: DriverRun, name: str, smallest: int = 5000) -> Path:
        """The window's part of the screen, in <win-build>/screenshots/NAME."""
        time.sleep(0.5)  # the last repaint
        whole = self.env.save_screenshot("whole-" + name)
        x, y, w, h = run.rect()
        picture = whole.with_name(name)
        subprocess.run([convert_program(), str(whole), "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(picture)],
                       check=True, capture_output=True, timeout=60)
        whole.unlink()
        self.assertGreater(picture.stat().st_size, smallest)
        return picture

    def test_jobs_follow_the_chosen_driver_and_an_unregistered_one_is_told(self):
        jobs = range(EMPTY_RECEIPT, TAPE_REPORT + 1)
        run = self.drive([f"shown {j}" for j in jobs] + connect("rivona") + [f"shown {j}" for j in jobs]
                         + [f"shown {SET}", f"select {DRIVER} kassin"] + [f"shown {j}" for j in jobs]
                         + [f"text {STATE}", f"shown {SET}", f"text {LOG}"])
        rivona_only = ["0", "0", "hidden", "hidden", "hidden", "hidden"]
        self.assertEqual([run.shown(j)[0] for j in jobs], rivona_only, run.output)
        self.assertEqual([run.shown(j)[1] for j in jobs], ["1", "1"] + rivona_only[2:])
        self.assertEqual(run.shown(SET), ["1", "0"])
        # Choosing another driver lets the connected one go.
        self.assertEqual([run.shown(j)[2] for j in jobs], ["hidden"] * 4 + ["0", "0"])
        self.assertEqual(run.text(STATE), "Не подключён")
        self.assertRegex(run.text(LOG), r"rivona: отключён \(выбран другой драйвер\)$")

        dll = Path(self.env.dist) / "dislet.dll"
        self.assertEqual(self.env.regsvr32(dll, unregister=True), 0)
        try:
            run = self.drive(connect("dislet") + [f"shown {PUT_STRING}", f"shown {CALL}"])
        finally:
            self.assertEqual(self.env.regsvr32(dll), 0)
        self.assertEqual(run.text(STATE), "Не подключён: не создан объект AddIn.AddInDisplay (CLSIDFromProgID "
                                          "CO_E_CLASSSTRING): библиотека не зарегистрирована? Запустите install.cmd")
        self.assertEqual(run.shown(PUT_STRING), ["0"])
        self.assertEqual(run.shown(CALL), ["0"])

    def test_rivona_sale_empty_receipt_and_feed_through_the_buttons(self):
        self.rivona_ini().unlink(missing_ok=True)
        tables = Path(self.env.scratch) / "zv-test-rivona"
        write_receipt(tables, body=[("ХЛЕБ РЖАНОЙ", 12.34, 2, 1)], header=[("МАГАЗИН", 1)], footer=[("СПАСИБО", 0)])
        since = len(self.register12.output())
        run = self.drive(connect("rivona")
                         + select_property("НомерПорта", str(RIVONA_PORT))
                         + select_property("ПутьБазыФР", self.env.win_path(tables) + "\\")
                         + select_property("КоличествоСтрок", "1")
                         + call_method("ВыделитьПорт")
                         + call_method("ПечатьЧека", "100")
                         + click_job(EMPTY_RECEIPT)
                         + click_job(FEED)
                         + [f"rows {PROPERTIES}", f"text {LOG}", "rect"])
        self.assertEqual(run.text(STATE, 0), "Готово. Подключён: rivona (AddIn.Rivona)")
        self.assertEqual(run.texts(RESULT)[:3], ["записано"] * 3)
        # ВыделитьПорт, ПечатьЧека, Пустой чек, Протяжка: each answered 1 with error 0.
        self.assertEqual(run.texts(RESULT)[3:], ["1 (VT_I4)"] * 4, run.output)
        self.assertEqual(run.texts(ERROR_CODE), ["0"] * 4)
        # Code 0's text: the same after each call, the one the driver gives for 0.
        self.assertEqual(len(set(run.texts(ERROR_TEXT))), 1, run.output)
        self.assertIn(run.texts(ERROR_TEXT)[0], ("", "Операция успешно завершена."))
        self.assertEqual(run.texts(METHOD), ["ПечатьПустогоЧека (PrnP) [0]", "ПрогонБумаги (FeedPaper) [1]"])
        rows = run.rows()
        self.assertEqual(rows["НомерПорта"], [str(RIVONA_PORT), "VT_I4", "да"])
        self.assertEqual(rows["ПутьБазыФР"][0], self.env.win_path(tables) + "\\")
        log = run.text(LOG)
        self.assertIn("ПечатьПустогоЧека() = 1: S_OK; ошибка 0", log)
        self.assertIn("ПрогонБумаги(3) = 1: S_OK; ошибка 0", log)

        self.assertTrue(self.register12.wait_for_output("FEED", timeout=20))
        time.sleep(0.5)
        output = self.register12.output()[since:]
        receipts = re.findall(r"^RECEIPT BEGIN.*?^RECEIPT END[^\n]*", output, re.MULTILINE | re.DOTALL)
        self.assertEqual(len(receipts), 2, output)
        sale, empty = receipts
        self.assertIn("| ХЛЕБ РЖАНОЙ", sale)
        self.assertRegex(sale, r"RECEIPT END \d+ purchases=1 total=24\.68")
        self.assertIn("| М А Г А З И Н", empty)
        self.assertIn("| СПАСИБО", empty)
        self.assertRegex(empty, r"RECEIPT END \d+ purchases=0 ")
        self.assertEqual(output[output.index(empty) + len(empty):].count("FEED"), 3, output)
        self.picture(run, "zv-test-rivona.png")

    def test_kassin_link_check_sale_tape_report_and_a_barcode_event(self):
        since = len(self.register15.output())
        run = self.drive(connect("kassin")
                         + select_property("Порт", str(KASSIN_PORT)) + select_property("Включен", "1")
                         + click_job(CHECK_LINK)
                         + select_property("ПарольОператора", "1") + call_method("ВключитьРежим")
                         + select_property("Цена", "12.34") + select_property("Наименование", "Хлеб ржаной")
                         + call_method("УстановитьЦену")
                         + select_property("Количество", "2") + call_method("УстановитьКоличество")
                         + select_property("Отдел", "1") + call_method("УстановитьОтдел")
                         + select_property("Наличные", "30") + call_method("ЗакрытьЧекСоСдачей")
                         + click_job(TAPE_REPORT)
                         + [f"rows {PROPERTIES}"])
        self.assertEqual(run.text(STATE, 0), "Готово. Подключён: kassin (AddIn.kassin)")
        self.assertEqual(run.texts(ERROR_CODE), ["0"] * 7, run.output)
        self.assertEqual(run.texts(METHOD), ["ПроверкаПодключения (CheckLink) [0]", "ПолучитьСумму (GetSumm) [0]"])
        self.assertEqual(run.texts(RESULT).count("процедура выполнена"), 7)
        rows = run.rows()
        self.assertEqual(rows["ПоследняяОшибка"], ["0", "VT_I4", "нет"])
        self.assertEqual(rows["Наличные"][:2], ["24.68", "VT_R8"], "the shift's cash: the one sale")
        self.assertEqual(rows["Порт"][0], str(KASSIN_PORT))
        self.assertEqual(rows["ДоступностьПорта"][0], "1")
        output = self.register15.output()[since:]
        self.assertRegex(output, r'execute 02 price 12\.340 "Хлеб ржаной *" -> 00')
        self.assertRegex(output, r"execute 0D close, cash 30\.000: \d+ record\(s\), total 24\.68 -> 00")

        self.register15.command("barcode 460123456789")
        events = self.drive([f"wait-item {EVENTS} BarCod 30000", f"items {EVENTS}", f"rows {PROPERTIES}", "rect"])
        self.assertRegex(events.output, rf'item {EVENTS} 0 "\d\d:\d\d:\d\d  zelvar15 / BarCod / {barcode("460123456789")}"')
        self.picture(events, "zv-test-kassin.png")

    def test_dislet_greeting_total_and_clear_through_the_buttons_and_its_settings_page(self):
        since = len(device_frames(self.display.output()))
        run = self.drive(connect("dislet")
                         + call_method("УстановитьНомерПорта", str(DISLET_PORT))
                         + call_method("Соединить")
                         + call_method("Очистить", "1")           # one argument short: refused, nothing sent
                         + call_method("ВывестиСтроку", '"Касса'),  # no closing quote: refused
                         )
        self.assertEqual(run.texts(RESULT)[:2], ["процедура выполнена"] * 2, run.output)
        self.assertEqual(run.texts(ERROR_CODE)[:2], ["0", "0"])
        self.assertEqual(run.texts(RESULT)[2:], ["нужно параметров: 2, дано 1",
                                                 "параметры не разобраны: нет закрывающей кавычки"])

        run = self.drive(click_job(CLEAR) + click_job(PUT_STRING)
                         + call_method("УстановитьКурсор", "21") + call_method("ВывестиСтроку", '"Итого: 24.68"')
                         + [f"rows {PROPERTIES}", f"text {LOG}", "rect"])
        self.assertEqual(run.texts(METHOD)[:2], ["Очистить (Clear) [2]", "ВывестиСтроку (PutString) [1]"])
        self.assertEqual(run.texts(ERROR_CODE), ["0"] * 4, run.output)
        rows = run.rows()
        self.assertEqual(rows["НомерПорта"], [str(DISLET_PORT), "VT_I4", "нет"])
        self.assertEqual(rows["Включен"][0], "1")
        self.assertEqual(rows["ПозицияКурсора"][0], "21")
        self.assertIn('ВывестиСтроку("Добро пожаловать!"): S_OK; ошибка 0 ""', run.text(LOG))
        screen = "DISPLAY |" + "Добро пожаловать!".ljust(20) + "Итого: 24.68".ljust(20) + "|"
        self.assertTrue(self.display.wait_for_output(screen, timeout=20), self.display.output())
        self.assertEqual(device_frames(self.display.output())[since:since + 4],
                         [CODE_TABLE_RUSSIA, CLEAR_ALL, CLEAR_ALL,
                          " ".join(f"{b:02X}" for b in "Добро пожаловать!".encode("cp866"))])
        self.picture(run, "zv-test-dislet.png")

        # The settings page in the system's property frame, over the window.
        page = self.drive([f"post-click {SETTINGS}", "frame-rect 30000", "sleep 1000"])
        self.assertRegex(page.output, r'frame ".+"')
        self.picture(page, "zv-test-dislet-settings.png", smallest=1000)
        closed = self.drive(["frame-press 2 30000", "idle", f"text {LOG}"])
        self.assertIn("Настройка: закрыта", closed.text(LOG))


if __name__ == "__main__":
    unittest.main()
