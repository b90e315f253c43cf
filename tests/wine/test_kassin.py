"""kassin.dll under Wine: registered with regsvr32 and driven by the host
stand-in through IComponentInit / ILanguageExtension / IPropertyPage, with
simulated ЗЕЛВАР-15 registers on ptys behind mapped COM ports."""

import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost, run_script  # noqa: E402

CLSID = "{1ED2DEA0-0909-11D6-B961-0050BF4A2D5F}"
PAGE_CLSID = "{ED3045F0-25AE-11D1-A4CB-004095E1DAEA}"
PROFILE = "Sample AddIn Profile Name"

SESSION_PORT = 2   # a register for the sales session
EVENTS_PORT = 3    # a register that scans barcodes
FOUND_PORT = 5     # device 12 at 19200: what the device search finds
DEVICE7_PORT = 6   # device 7
PAGE_PORT = 7      # the page test's object
MISSING_PORT = 8   # not mapped

PROPERTIES = [
    ("Enabled", "Включен", 1), ("Port", "Порт", 1), ("BaudRate", "Скорость", 1),
    ("DeviceNumber", "НомерУстройства", 1), ("OperatorPassword", "ПарольОператора", 1),
    ("Return", "Возврат", 1), ("Credit", "Кредит", 1), ("Name", "Наименование", 1), ("Price", "Цена", 1),
    ("Department", "Отдел", 1), ("LastError", "ПоследняяОшибка", 0), ("BarCode", "Штрихкод", 1),
    ("Quantity", "Количество", 1), ("TaxNumber", "НомерНалога", 1), ("Tax", "Налог", 0),
    ("ErrorDescription", "ОписаниеОшибки", 0), ("Cash", "Наличные", 1), ("Caption", "Строка", 1),
    ("CaptionPurpose", "НазначениеСтроки", 1), ("CaptionSign", "ПризнакСтроки", 1), ("Day", "День", 1),
    ("Month", "Месяц", 1), ("Year", "Год", 1), ("Hour", "Час", 1), ("Minute", "Минута", 1),
    ("Second", "Секунда", 1), ("PLUNumber", "НомерПЛУ", 1), ("PLUSign", "ПризнакПЛУ", 1),
    ("Password", "Пароль", 0), ("PasswordPurpose", "НазначениеПароля", 1), ("TaxSign", "ПризнакНалога", 0),
    ("Version", "Версия", 0), ("FMVersion", "ВерсияФП", 0), ("Fiscal", "Фискализирована", 0),
    ("BasePLU", "БазаПЛУ", 0), ("SaleNumber", "НомерПродажи", 1), ("PortAccess", "ДоступностьПорта", 0),
    ("MaxDidit", "МаксимальнаяРазрядность", 0), ("SerialNumber", "СерийныйНомер", 0), ("Session", "Смена", 0),
    ("ControlTypeNumber", "НомерКонтрольнойЛенты", 0), ("CheckNumber", "НомерЧека", 0),
    ("DateTimeString", "СтрокаДатаВремя", 0), ("Sum", "Сумма", 0),
]
METHODS = [
    ("SetMode", "ВключитьРежим"), ("ResetMode", "ВыключитьРежим"), ("SetPrice", "УстановитьЦену"),
    ("SetDepartment", "УстановитьОтдел"), ("CloseCheck", "ЗакрытьЧек"),
    ("SetSignCheck", "УстановитьПризнакЧека"), ("SetQuantity", "УстановитьКоличество"), ("SubResult", "Подитог"),
    ("SetTaxSale", "УстановитьНалогПродажи"), ("CloseCheckDelivery", "ЗакрытьЧекСоСдачей"),
    ("AddCash", "ВнестиНаличные"), ("RemoveCash", "СнятьНаличные"), ("SetCaption", "УстановитьСтроку"),
    ("GetCaption", "ПолучитьСтроку"), ("SetTime", "УстановитьВремя"), ("GetTime", "ПолучитьВремя"),
    ("SetDate", "УстановитьДату"), ("GetDate", "ПолучитьДату"), ("GetRecord", "ПолучитьЗапись"),
    ("SetRecord", "УстановитьЗапись"), ("MovePaper", "ПрогонБумаги"), ("GetSumm", "ПолучитьСумму"),
    ("SetTaxCheck", "УстановитьНалогЧека"), ("CheckLink", "ПроверкаПодключения"),
    ("GetPassword", "ПолучитьПароль"), ("GetTax", "ПолучитьНалог"), ("GetStatus", "ПолучитьСостояние"),
    ("SetPricePLU", "УстановитьЦенуПЛУ"), ("SaleAnnulate", "АннулироватьПродажу"),
    ("ResetReadSale", "СбросЧтенияПродаж"), ("ReadSale", "ЧитатьПродажу"),
]


def dll() -> Path:
    return Path(current().dist) / "kassin.dll"


def profile(port: int, enabled: int = 1, baud: int = 0, device: int = 0) -> str:
    return "".join(f'profile-set "{PROFILE}" "{key}" {value}\n' for key, value in
                   (("Enabled:", enabled), ("Port:", port), ("BaudRate:", baud), ("DeviceNumber:", device)))


def opened(port: int, **settings) -> str:
    return profile(port, **settings) + "create AddIn.kassin\ninit\n"


def barcode(digits12: str) -> str:
    """The event text of a scanned code: the 12 digits, the EAN-13 check digit, no leading zeros."""
    weighted = sum(int(d) * (1 if i % 2 == 0 else 3) for i, d in enumerate(digits12))
    return (digits12 + str((10 - weighted % 10) % 10)).lstrip("0")


def value(run: ScriptRun, command: str, occurrence: int = 0) -> str:
    """The value part of a `get` answer: `VT_I4 0`, `VT_BSTR "..."`."""
    answer = run.answer(command, occurrence)
    prefix = "get: S_OK "
    if not answer.startswith(prefix):
        raise AssertionError(f"{command}: {answer}\n{run.text}")
    return answer[len(prefix):]


class KassinTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(dll()) == 0
        sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"
        start = env.start_device
        cls.session = start([str(sim), "--serial", "0012AB0F", "--fm-version", "21", "--clock", "01.07.24 10:09",
                             "--quiet"], name="kassin-session")
        cls.events = start([str(sim), "--quiet"], name="kassin-events")
        cls.found = start([str(sim), "--device", "12", "--speed", "2", "--quiet"], name="kassin-found")
        cls.device7 = start([str(sim), "--device", "7", "--quiet"], name="kassin-device7")
        cls.page = start([str(sim), "--quiet"], name="kassin-page")
        env.map_com_ports({SESSION_PORT: cls.session.pty, EVENTS_PORT: cls.events.pty, FOUND_PORT: cls.found.pty,
                           DEVICE7_PORT: cls.device7.pty, PAGE_PORT: cls.page.pty})

    @classmethod
    def tearDownClass(cls):
        for device in (cls.session, cls.events, cls.found, cls.device7, cls.page):
            device.stop()

    def run_host(self, script: str, options=()) -> ScriptRun:
        run = run_script(script + "shutdown\nrelease\n", options, timeout=300)
        self.assertEqual(run.errors(), [], run.text)
        return run

    def test_registration_without_a_type_library(self):
        env = self.env
        path = env.win_path(dll())
        expected = {
            rf"HKCR\CLSID\{CLSID}": "V7 AddIn 2.0",
            rf"HKCR\CLSID\{CLSID}\InprocServer32": path,
            rf"HKCR\CLSID\{CLSID}\ProgID": "AddIn.kassin",
            r"HKCR\AddIn.kassin": "V7 AddIn 2.0",
            r"HKCR\AddIn.kassin\Clsid": CLSID,
            rf"HKCR\CLSID\{PAGE_CLSID}": "TAddInPropPage property page",
            rf"HKCR\CLSID\{PAGE_CLSID}\InprocServer32": path,
        }
        for key, text in expected.items():
            self.assertEqual(env.reg_query(key), text, key)
        self.assertIsNone(env.reg_query(rf"HKCR\CLSID\{CLSID}\TypeLib"))

    def test_names_counts_and_the_hidden_method_name(self):
        run = self.run_host("create AddIn.kassin\ninit\nname\ninfo\nprops\nmethods\nname-of method 24 0\n"
                            "name-of method 24 1\nfind-method GetPassword\nfind-method ПолучитьПароль\n"
                            "find-method getpassword\nname-of method 23 1\n")
        self.assertEqual(run.answer("name"), 'name: S_OK "Ext"')
        self.assertEqual(run.answer("info"), 'info: S_OK VT_BSTR "2000"')
        props = run.answers("props")
        self.assertEqual(props[0], f"props: S_OK {len(PROPERTIES)}")
        for i, (english, russian, writable) in enumerate(PROPERTIES):
            self.assertIn(f'prop {i}: "{english}" "{russian}" readable=1 writable={writable}', props)
        methods = run.answers("methods")
        self.assertEqual(methods[0], f"methods: S_OK {len(METHODS)}")
        for i, (english, russian) in enumerate(METHODS):
            if i != 24:
                self.assertIn(f'method {i}: "{english}" "{russian}" params=0 return=0', methods)
        self.assertEqual(run.answer("name-of method 24 0"), "name-of: S_FALSE null")
        self.assertEqual(run.answer("name-of method 24 1"), "name-of: S_FALSE null")
        self.assertEqual(run.answer("find-method GetPassword"), "find-method: S_OK 24")
        self.assertEqual(run.answer("find-method ПолучитьПароль"), "find-method: S_OK 24")
        self.assertEqual(run.answer("find-method getpassword"), "find-method: S_FALSE -1")
        self.assertEqual(run.answer("name-of method 23 1"), 'name-of: S_OK "ПроверкаПодключения"')

    def test_a_fresh_object_with_an_empty_profile_refuses_every_method(self):
        body = "create AddIn.kassin\ninit\nget Enabled\nget Port\nget BaudRate\nget DeviceNumber\n"
        for english, _ in METHODS:
            body += f"proc {english}\nget LastError\nget ErrorDescription\n"
        body += "proc #31\nget LastError\n"
        run = self.run_host(body)
        for prop, expected in (("Enabled", 0), ("Port", 1), ("BaudRate", 0), ("DeviceNumber", 0)):
            self.assertEqual(value(run, f"get {prop}"), f"VT_I4 {expected}", prop)
        for i, (english, _) in enumerate(METHODS):
            self.assertEqual(run.answer(f"proc {english}"), "proc: S_OK", english)
            self.assertEqual(value(run, "get LastError", i), "VT_I4 38", english)
            self.assertEqual(value(run, "get ErrorDescription", i), 'VT_BSTR "Устройство не включено"', english)
        self.assertEqual(run.answer("proc #31"), "proc: S_OK")
        self.assertEqual(value(run, "get LastError", len(METHODS)), "VT_I4 38")

    def test_enabling_with_a_missing_port_gives_41_at_the_next_call(self):
        run = self.run_host(opened(MISSING_PORT, enabled=0) + "set Enabled 1\nget PortAccess\nproc CheckLink\n"
                            "get LastError\nget ErrorDescription\n")
        self.assertEqual(value(run, "get PortAccess"), "VT_I4 0")
        self.assertEqual(value(run, "get LastError"), "VT_I4 41")
        self.assertEqual(value(run, "get ErrorDescription"), 'VT_BSTR "Выбранный порт недоступен"')

    def test_a_session_of_sales_programming_and_reading_the_tape(self):
        steps = [
            # PLU records, before the shift opens
            "set PLUNumber 10", 'set Name "Молоко"', 'set BarCode "4601234567893"', "set Price 54.9",
            "set Department 3", "set PLUSign 0", "proc SetRecord", "get LastError|setrecord",
            'set Name ""', 'set BarCode ""', "set Price 0", "proc GetRecord", "get LastError|getrecord",
            "get Name|plu-name", "get BarCode|plu-barcode", "get Price|plu-price", "get Department|plu-dept",
            # a sale
            "set ПарольОператора 1", "proc ВключитьРежим", "get LastError|mode",
            "set Цена 12.34", 'set Наименование "Хлеб"', "proc УстановитьЦену", "get LastError|price",
            "set Количество 2", "proc SetQuantity", "get LastError|quantity",
            "set Отдел 1", "proc SetDepartment", "get LastError|department",
            "set Наличные 30", "proc ЗакрытьЧекСоСдачей", "get LastError|close",
            # a return on credit
            "set Возврат 1", "set Кредит 1", "proc SetSignCheck", "get LastError|return",
            "set Цена 2.5", 'set Name "Соль"', "proc SetPrice", "proc SetDepartment", "proc CloseCheck",
            "get LastError|closereturn",
            # index 31 past the gate
            "proc #31", "get LastError|index31",
            # captions, clock, date
            "set CaptionPurpose 1", 'set Caption "Магазин №1"', "set CaptionSign 0", "proc SetCaption",
            'set Caption "x"', "proc GetCaption", "get Caption|caption",
            "proc GetTime", "get Hour|hour", "get Minute|minute",
            "set Day 2", "set Month 7", "set Year 24", "proc SetDate", "set Day 0", "proc GetDate",
            "get Day|day", "get Month|month", "get Year|year",
            # passwords, taxes, status
            "set PasswordPurpose 3", "proc GetPassword", "get Password|password",
            "set TaxNumber 16", "proc GetTax", "get LastError|tax16", "get Tax|tax",
            "set TaxNumber 17", "proc GetTax", "get LastError|tax17",
            "proc GetStatus", "get Version|version", "get FMVersion|fm", "get SerialNumber|serial",
            "get Fiscal|fiscal", "get BasePLU|base", "get Session|session",
            # the tape
            "proc ResetReadSale",
        ]
        for i in range(4):
            steps += ["proc ReadSale", f"get SaleNumber|sale{i}", f"get Sum|sum{i}", f"get Credit|credit{i}",
                      f"get Name|name{i}"]
        steps += ["proc GetSumm", "get Cash|cash", "get LastError|summ"]
        # A tag after '|' names the answer of a command that occurs more than once.
        script = opened(SESSION_PORT)
        labels = {}
        for step in steps:
            command, _, tag = step.partition("|")
            if tag:
                labels[tag] = (command, sum(1 for c, _ in labels.values() if c == command))
            script += command + "\n"
        run = self.run_host(script)

        def got(tag):
            command, occurrence = labels[tag]
            return value(run, command, occurrence)

        expected = {
            "mode": "VT_I4 0", "price": "VT_I4 0", "quantity": "VT_I4 0", "department": "VT_I4 0",
            "close": "VT_I4 0", "return": "VT_I4 0", "closereturn": "VT_I4 0", "index31": "VT_I4 0",
            "caption": 'VT_BSTR "Магазин №1"'.replace("№", " "),   # № has no place in the register's characters
            "hour": "VT_I4 10", "day": "VT_I4 2", "month": "VT_I4 7", "year": "VT_I4 24",
            "setrecord": "VT_I4 0", "getrecord": "VT_I4 0", "plu-name": 'VT_BSTR "Молоко     "',
            "plu-barcode": 'VT_BSTR "4601234567893"', "plu-price": "VT_R8 54.9", "plu-dept": "VT_I4 3",
            "password": "VT_I4 3", "tax16": "VT_I4 0", "tax": "VT_R8 0", "tax17": "VT_I4 30",
            "version": 'VT_BSTR "2.3"', "fm": 'VT_BSTR "2.1"', "serial": 'VT_BSTR "0012AB0F"',
            "fiscal": "VT_I4 0", "base": "VT_I4 5700", "session": "VT_I4 1",
            "sale0": "VT_I4 1", "sum0": "VT_R8 24.68", "credit0": "VT_I4 0", "name0": 'VT_BSTR ""',
            "sale1": "VT_I4 2", "sum1": "VT_R8 -2.5", "credit1": "VT_I4 1",
            "sale2": "VT_I4 0",
            "cash": "VT_R8 24.68", "summ": "VT_I4 0",
        }
        for tag, text in expected.items():
            self.assertEqual(got(tag), text, f"{tag}\n{run.text}")
        self.assertIn(got("minute"), ("VT_I4 9", "VT_I4 10", "VT_I4 11"))
        self.assertEqual(run.answer("proc #31"), "proc: S_FALSE")

        out = self.session.output()
        for line in ("execute 00 password 1: mode 2 -> 00", 'execute 02 price 12.340 "Хлеб            " -> 00',
                     "execute 0B"):
            self.assertIn(line, out, self.session.describe())

    def test_device_number_changes_the_address_bytes(self):
        run = self.run_host(opened(DEVICE7_PORT, device=7) + "proc CheckLink\nget LastError\n"
                            "set DeviceNumber 8\nproc CheckLink\nget LastError\n"
                            "set НомерУстройства 7\nproc CheckLink\nget LastError\n")
        self.assertEqual(value(run, "get LastError", 0), "VT_I4 0", run.text)
        self.assertEqual(value(run, "get LastError", 1), "VT_I4 -1", "device 7 ignores the address 00 00 08")
        self.assertEqual(value(run, "get LastError", 2), "VT_I4 0")
        self.assertEqual(self.device7.output().count("link check"), 2, self.device7.describe())

    def test_barcode_and_print_request_events_also_one_that_arrives_during_a_call(self):
        env = self.env
        self.events.command("tax 1 10 kind 0")
        script = Path(env.scratch) / "kassin-events.txt"
        script.write_text(opened(EVENTS_PORT) + "echo ready\npump 3000\nevents\n"
                          "set TaxNumber 1\nproc SetTaxCheck\nevents\npump 1500\nevents\nget LastError\n"
                          "shutdown\nrelease\n", encoding="utf-8")
        host = env.wine_start([str(addinhost()), env.win_path(script)])
        self.assertTrue(host.wait_for_output("echo: ready", timeout=90), host.output())
        self.events.command("barcode 460123456789")
        time.sleep(0.6)
        self.events.command("print-request")
        self.assertTrue(self.events.wait_for_output("execute 0C", timeout=90), self.events.describe())
        self.events.command("barcode 4601234567")   # sent as the 12 digits 004601234567
        run = ScriptRun(host.wait(timeout=180))
        self.assertEqual(run.answers("events", 0), ["events: 2", f'event: "zelvar15" "BarCod" "{barcode("460123456789")}"',
                                                    'event: "zelvar15" "PrintCheck" ""'], run.text)
        self.assertEqual(run.answers("events", 1), ["events: 0"], "no event inside the call")
        self.assertEqual(run.answers("events", 2), ["events: 1", f'event: "zelvar15" "BarCod" "{barcode("004601234567")}"'],
                         run.text)
        self.assertEqual(value(run, "get LastError"), "VT_I4 0")

    def test_settings_persist_in_the_profile(self):
        path = Path(self.env.scratch) / "kassin-profile.txt"
        path.unlink(missing_ok=True)
        options = ["--profile", self.env.win_path(path)]
        self.run_host("create AddIn.kassin\ninit\nset Port 6\nset BaudRate 3\nset DeviceNumber 7\nset Enabled 0\n",
                      options)
        second = self.run_host("create AddIn.kassin\ninit\nget Port\nget BaudRate\nget DeviceNumber\nget Enabled\n"
                               "profile-dump\n", options)
        for prop, expected in (("Port", 6), ("BaudRate", 3), ("DeviceNumber", 7), ("Enabled", 0)):
            self.assertEqual(value(second, f"get {prop}"), f"VT_I4 {expected}", prop)
        dump = second.answers("profile-dump")
        for key, expected in (("Enabled:", 0), ("Port:", 6), ("BaudRate:", 3), ("DeviceNumber:", 7)):
            self.assertIn(f'value: "{PROFILE}" "{key}" = VT_I4 {expected}', dump)
        self.assertIn(f'opened: "{PROFILE}"', dump)

    def test_the_page_loads_searches_and_applies(self):
        run = self.run_host(
            opened(PAGE_PORT, device=0) +
            "page-create\npage-dump\n"
            "page-select 1001 0\npage-set 1003 12\npage-click 1005\npage-dump\npage-dirty\n"
            "get Port\nproc CheckLink\nget LastError\n"
            "page-apply\nget Port\nget BaudRate\nget DeviceNumber\nget Enabled\nproc CheckLink\nget LastError\n"
            "page-check 1004 0\npage-apply\nget Enabled\nget PortAccess\npage-close\n")
        create = run.answers("page-create")
        self.assertIn('page-create: GetPageInfo S_OK "ЗЕЛВАР-15" 384x277', create, run.text)
        loaded = "\n".join(run.answers("page-dump", 0))
        self.assertIn('items=["COM1","COM2","COM3","COM4","COM5","COM6","COM7","COM8","COM9"] selection=6', loaded)
        self.assertIn('items=["57600","28800","19200","14400","11520","9600"] selection=0', loaded)
        for text in ("Номер COM-порта:", "Скорость, бод:", "Номер устройства:", "Поиск ККМ",
                     "Страница свойств компоненты ЗЕЛВАР-15"):
            self.assertIn(f'"{text}"', loaded)
        self.assertRegex(loaded, r'control: +1004 Button "Компонента включена" .*checked=1')
        self.assertRegex(loaded, r'control: +1003 Edit "" ')

        searched = "\n".join(run.answers("page-dump", 1))
        self.assertIn('"COM9"] selection=4', searched, searched)
        self.assertIn('"9600"] selection=2', searched)
        self.assertRegex(searched, r'control: +1006 Static "  ККМ  12  подключена"')
        self.assertRegex(searched, r'control: +1005 Button "Поиск ККМ" .* enabled')
        self.assertRegex(searched, r'control: +1004 Button "Компонента включена" .*checked=1')
        self.assertEqual(run.answer("page-dirty"), "page-dirty: S_OK")
        self.assertEqual(value(run, "get Port", 0), f"VT_I4 {PAGE_PORT}", "the object keeps its port until Apply")
        self.assertEqual(value(run, "get LastError", 0), "VT_I4 0", "its link was put back")

        self.assertEqual(run.answer("page-apply"), "page-apply: S_OK")
        self.assertEqual(value(run, "get Port", 1), f"VT_I4 {FOUND_PORT}")
        self.assertEqual(value(run, "get BaudRate"), "VT_I4 2")
        self.assertEqual(value(run, "get DeviceNumber"), "VT_I4 12")
        self.assertEqual(value(run, "get Enabled", 0), "VT_I4 1")
        self.assertEqual(value(run, "get LastError", 1), "VT_I4 0", "the found register answers")
        self.assertEqual(value(run, "get Enabled", 1), "VT_I4 0")
        self.assertEqual(value(run, "get PortAccess"), "VT_I4 0")
        self.assertIn("link check", self.found.output())

    def test_the_page_screenshot(self):
        env = self.env
        script = Path(env.scratch) / "kassin-page.txt"
        script.write_text(opened(MISSING_PORT) + "page-create\necho shown\npump 4000\npage-close\nrelease\n",
                          encoding="utf-8")
        host = env.wine_start([str(addinhost()), env.win_path(script)])
        self.assertTrue(host.wait_for_output("echo: shown", timeout=90), host.output())
        time.sleep(1.0)
        picture = env.save_screenshot("kassin-page.png")
        host.wait(timeout=90)
        self.assertGreater(picture.stat().st_size, 1000)


if __name__ == "__main__":
    unittest.main()
