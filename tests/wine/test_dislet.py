"""dislet.dll under Wine: registered with regsvr32, driven by the host
stand-in over a COM port mapped to the display simulator's pty."""

import os
import shutil
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost, device_frames, run_script  # noqa: E402

CLSID = "{563D8100-F13D-11D8-A83E-008048B5716A}"
PAGE_CLSID = "{6A50A2A0-F140-11D8-A83E-008048B5716A}"
LIBID = "{54E4E418-EC39-11D2-8BF3-008048DA120F}"
PORT = 3
CONNECTED = f"""profile-set AddInDisplay "NumPort:0" {PORT}
profile-set AddInDisplay "CodeTable:0" 11
create AddIn.AddInDisplay
init
proc Connect
"""
CODE_TABLE_RUSSIA = "04 01 49 3A 4E 17"
CLEAR_ALL = "04 01 43 31 58 17"


def dll() -> Path:
    return Path(current().dist) / "dislet.dll"


class DisletRegistration(unittest.TestCase):
    def test_registration_writes_the_keys_and_the_type_library(self):
        env = current()
        self.assertEqual(env.regsvr32(dll()), 0)
        path = env.win_path(dll())
        expected = {
            rf"HKCR\CLSID\{CLSID}": "V7 AddIn 2.0",
            rf"HKCR\CLSID\{CLSID}\InprocServer32": path,
            rf"HKCR\CLSID\{CLSID}\ProgID": "AddIn.AddInDisplay",
            r"HKCR\AddIn.AddInDisplay": "V7 AddIn 2.0",
            r"HKCR\AddIn.AddInDisplay\Clsid": CLSID,
            rf"HKCR\CLSID\{PAGE_CLSID}": "TAddInPropPage property page",
            rf"HKCR\CLSID\{PAGE_CLSID}\InprocServer32": path,
            rf"HKCR\TypeLib\{LIBID}\1.0": "dislet Library",
        }
        for key, value in expected.items():
            self.assertEqual(env.reg_query(key), value, key)


class DisletWithDisplay(unittest.TestCase):
    """Each test gets a fresh display simulator on COM3."""

    def setUp(self):
        self.env = current()
        self.assertEqual(self.env.regsvr32(dll()), 0)
        sim = Path(self.env.native_build) / "sim" / "display" / "zv-display-sim"
        self.display = self.env.attach_device(PORT, [str(sim), "--reply-delay", "20"])

    def tearDown(self):
        self.display.stop()

    def frames(self, expected_count: int) -> list[str]:
        """The frames the display logged, once at least `expected_count` are there."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and len(device_frames(self.display.output())) < expected_count:
            time.sleep(0.1)
        time.sleep(0.3)  # anything more that would arrive
        return device_frames(self.display.output())

    def run_display(self, body: str, options=()) -> ScriptRun:
        run = run_script(CONNECTED + body + "shutdown\nrelease\n", options)
        self.assertEqual(run.answer("proc Connect"), "proc: S_OK", run.text)
        self.assertEqual(run.errors(), [], run.text)
        return run

    def test_connect_selects_the_code_table_then_clears_and_a_second_connect_sends_nothing(self):
        run = self.run_display("get Enabled\nget CodeError\nproc Connect\nget PosCursor\n")
        self.assertEqual(run.answer("get Enabled"), "get: S_OK VT_I4 1")
        self.assertEqual(run.answer("get CodeError"), "get: S_OK VT_I4 0")
        self.assertEqual(run.answer("proc Connect", 1), "proc: S_OK")
        self.assertEqual(run.answer("get PosCursor"), "get: S_OK VT_I4 1")
        self.assertEqual(self.frames(2), [CODE_TABLE_RUSSIA, CLEAR_ALL])

    def test_connect_on_a_port_that_cannot_open(self):
        self.env.map_unavailable_port(4)
        run = run_script('profile-set AddInDisplay "NumPort:0" 4\ncreate AddIn.AddInDisplay\ninit\n'
                         "proc Connect\nget CodeError\nget ErrorDescription\nget Enabled\nrelease\n")
        self.assertEqual(run.answer("proc Connect"), "proc: S_FALSE")
        self.assertEqual(run.answer("get CodeError"), "get: S_OK VT_I4 1")
        self.assertEqual(run.answer("get ErrorDescription"), 'get: S_OK VT_BSTR "Ошибка соединения"')
        self.assertEqual(run.answer("get Enabled"), "get: S_OK VT_I4 0")
        self.assertEqual(self.frames(0), [])

    def test_each_method_sends_its_bytes_and_out_of_range_arguments_send_nothing(self):
        run = self.run_display(
            'proc AddString "Привет   "\nget PosCursor\n'
            "proc Clear 5 3\nget PosCursor\n"
            "proc SetCursor 41\nproc SaveDemo 4\nproc ShowDemo 8 1\nproc Clear 0 40\n"
            'proc SetCursor "abc"\n'
            "proc SetBaudRate 19200\nget BaudRate\n"
            "proc SetCodeTable 0\nget CodeTable\n"
            'proc AddChar "41"\nproc PrinterOn\nproc PrinterOff\n'
            'proc ДобавитьСтроку "Ёлка"\n')
        self.assertEqual(run.answer("get PosCursor"), "get: S_OK VT_I4 7")
        self.assertEqual(run.answer("get PosCursor", 1), "get: S_OK VT_I4 5")
        self.assertEqual(run.answer('proc SetCursor "abc"'), "proc: S_OK")
        self.assertEqual(run.answer("get BaudRate"), "get: S_OK VT_I4 9600")
        self.assertEqual(run.answer("get CodeTable"), "get: S_OK VT_I4 11")
        self.assertEqual(self.frames(10), [
            CODE_TABLE_RUSSIA, CLEAR_ALL,
            "8F E0 A8 A2 A5 E2",        # Привет, trailing blanks cut
            "04 01 43 35 33 17",        # Clear(5, 3) as given
            "04 01 44 31 4E 17",        # speed 19200 -> code of 9600
            CODE_TABLE_RUSSIA,          # table 0 -> 11
            "41",                       # AddChar "41": the raw byte
            "1B 47", "1B 53",           # printer on, off
            "85 AB AA A0",              # Ёлка: no Ё on the display, Е instead
        ])

    def test_unsolicited_text_and_a_late_nak_arrive_between_calls(self):
        env = self.env
        script = Path(env.scratch) / "dislet-unsolicited.txt"
        script.write_text(CONNECTED + "proc SetCursor 5\necho ready\npump 6000\n"
                          "get String\nget CodeError\nget ErrorDescription\nrelease\n", encoding="utf-8")
        host = env.wine_start([str(addinhost()), env.win_path(script)])
        self.assertTrue(host.wait_for_output("echo: ready", timeout=60), host.output())
        self.display.command("send 90 E0 15")  # text "Рр" and a NAK for the cursor command
        result = host.wait(timeout=120)
        run = ScriptRun(result)
        self.assertEqual(run.answer("get String"), 'get: S_OK VT_BSTR "Рр"', run.text)
        self.assertEqual(run.answer("get CodeError"), "get: S_OK VT_I4 5")
        self.assertEqual(run.answer("get ErrorDescription"), 'get: S_OK VT_BSTR "Ошибка установки курсора"')

    def test_get_string_reads_the_screen_back(self):
        run = self.run_display('proc PutString "Касса 1"\nproc GetString\nget String\n')
        self.assertEqual(run.answer("get String"), 'get: S_OK VT_BSTR "Касса 1' + " " * 33 + '"')

    def test_settings_persist_in_the_profile(self):
        profile = Path(self.env.scratch) / "dislet-profile.txt"
        profile.unlink(missing_ok=True)
        options = ["--profile", self.env.win_path(profile)]
        first = run_script("create AddIn.AddInDisplay\ninit\nget NumPort\nproc SetNumPort 3\n"
                           "proc SetCodeTable 5\nget CodeError\nshutdown\nrelease\n", options)
        self.assertEqual(first.answer("get NumPort"), "get: S_OK VT_I4 0")
        self.assertEqual(first.answer("get CodeError"), "get: S_OK VT_I4 1", "code table sent to a closed port")
        second = run_script("create AddIn.AddInDisplay\ninit\nget NumPort\nget CodeTable\nprofile-dump\nrelease\n",
                            options)
        self.assertEqual(second.answer("get NumPort"), "get: S_OK VT_I4 3")
        self.assertEqual(second.answer("get CodeTable"), "get: S_OK VT_I4 5")
        dump = second.answers("profile-dump")
        self.assertIn('value: "AddInDisplay" "NumPort:0" = VT_I4 3', dump)
        self.assertIn('value: "AddInDisplay" "CodeTable:0" = VT_I4 5', dump)

    def test_settings_page_loads_and_applies_through_the_object(self):
        run = self.run_display("page-create\npage-dump\npage-select 1002 10\npage-dirty\n"
                               "page-select 1001 1\npage-apply\nget NumPort\nget CodeError\npage-close\n")
        self.assertIn('page-create: GetPageInfo S_OK "Дисплей покупателя" 313x110', run.answers("page-create"))
        dump = "\n".join(run.answers("page-dump"))
        self.assertIn('items=["COM1","COM2","COM3","COM4","COM5","COM6","COM7","COM8","COM9"] selection=2', dump)
        self.assertIn('"U.S.A."', dump)
        self.assertIn('"Russia"] selection=10', dump)
        self.assertEqual(run.answer("page-dirty"), "page-dirty: S_FALSE", "the lists have no change handlers")
        self.assertEqual(run.answer("page-apply"), "page-apply: S_OK")
        self.assertEqual(run.answer("get NumPort"), "get: S_OK VT_I4 2")
        # Applying "Russia" while connected sends the code table at once.
        self.assertEqual(self.frames(3), [CODE_TABLE_RUSSIA, CLEAR_ALL, CODE_TABLE_RUSSIA])

    def test_the_page_shows_the_code_table_in_use(self):
        # A table outside 1..11 (a fresh profile's 0 too) runs as 11: the page
        # shows "Russia", so applying it after changing only the port keeps
        # the display on the Russian table.
        for stored in (0, 12):
            with self.subTest(stored=stored):
                since = len(device_frames(self.display.output()))
                run = run_script(
                    f'profile-set AddInDisplay "NumPort:0" 1\nprofile-set AddInDisplay "CodeTable:0" {stored}\n'
                    f"create AddIn.AddInDisplay\ninit\npage-create\npage-dump\npage-select 1001 {PORT - 1}\n"
                    "page-apply\nget NumPort\nget CodeTable\nproc Connect\npage-close\nshutdown\nprofile-dump\n"
                    "release\n")
                self.assertEqual(run.errors(), [], run.text)
                dump = "\n".join(run.answers("page-dump"))
                self.assertIn('"Russia"] selection=10', dump)
                self.assertEqual(run.answer("get NumPort"), f"get: S_OK VT_I4 {PORT}")
                self.assertEqual(run.answer("get CodeTable"), "get: S_OK VT_I4 11")
                self.assertEqual(run.answer("proc Connect"), "proc: S_OK", run.text)
                self.assertIn('value: "AddInDisplay" "CodeTable:0" = VT_I4 11', run.answers("profile-dump"))
                self.assertEqual(self.frames(since + 2)[since:], [CODE_TABLE_RUSSIA, CLEAR_ALL])

    def test_a_port_number_set_while_connected_counts_at_the_next_open(self):
        sim = Path(self.env.native_build) / "sim" / "display" / "zv-display-sim"
        other = self.env.attach_device(5, [str(sim), "--reply-delay", "20"], name="display-com5")
        try:
            run = self.run_display('proc SetNumPort 5\nget NumPort\nproc AddString "A"\nproc Disconnect\n'
                                   'proc Connect\nget CodeError\nproc AddString "B"\n')
            self.assertEqual(run.answer("get NumPort"), "get: S_OK VT_I4 5")
            self.assertEqual(run.answer("proc Connect", 1), "proc: S_OK")
            self.assertEqual(run.answer("get CodeError"), "get: S_OK VT_I4 0")
            self.assertEqual(self.frames(3), [CODE_TABLE_RUSSIA, CLEAR_ALL, "41"], "the open port stayed on COM3")
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and len(device_frames(other.output())) < 3:
                time.sleep(0.1)
            self.assertEqual(device_frames(other.output()), [CODE_TABLE_RUSSIA, CLEAR_ALL, "42"])
        finally:
            other.stop()

    def test_settings_page_screenshot(self):
        env = self.env
        script = Path(env.scratch) / "dislet-page.txt"
        script.write_text("create AddIn.AddInDisplay\ninit\npage-create\necho shown\npump 4000\npage-close\n"
                          "release\n", encoding="utf-8")
        host = env.wine_start([str(addinhost()), env.win_path(script)])
        self.assertTrue(host.wait_for_output("echo: shown", timeout=60), host.output())
        time.sleep(1.0)
        picture = env.save_screenshot("dislet-page.png")
        host.wait(timeout=60)
        self.assertGreater(picture.stat().st_size, 1000)


if __name__ == "__main__":
    unittest.main()
