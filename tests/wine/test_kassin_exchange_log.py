"""kassin.dll's exchange log under Wine: with KASSIN_EXCHANGE_LOG naming a
folder, a sale through the host stand-in (the port set, the mode password, a
price, the department, the close) leaves kassin.log there with the host's
calls and the register's exchanges, named and decoded; pointed at a folder
that does not exist, the same sale runs exactly as without the switch (the
same stand-in output, the same bytes at the simulated register)."""

import os
import re
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from exchangelog import log_lines  # noqa: E402
from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost  # noqa: E402

PROFILE = "Sample AddIn Profile Name"
PORT = 2
SWITCH = "KASSIN_EXCHANGE_LOG"

SALE = "".join(f'profile-set "{PROFILE}" "{key}" {value}\n' for key, value in
               (("Enabled:", 1), ("Port:", PORT), ("BaudRate:", 0), ("DeviceNumber:", 0))) + f"""\
create AddIn.kassin
init
set Порт {PORT}
set ПарольОператора 1
proc ВключитьРежим
get ПоследняяОшибка
set Цена 12.34
set Наименование "Хлеб"
proc УстановитьЦену
get ПоследняяОшибка
set Отдел 1
proc УстановитьОтдел
get ПоследняяОшибка
proc ЗакрытьЧек
get ПоследняяОшибка
get ОписаниеОшибки
shutdown
release
"""


def bytes_to_device(stderr: str) -> str:
    """What the simulator received, joined into one run of hex bytes (how the
    pty cut it into reads does not matter)."""
    out = []
    for line in stderr.splitlines():
        match = re.match(r"^pty: ->dev \[\d+\]((?: [0-9A-F]{2})*)$", line)
        if match:
            out.append(match.group(1).strip())
    return " ".join(part for part in out if part)


class KassinExchangeLogTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "kassin.dll") == 0
        cls.sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"

    def sale(self, extra_env: dict | None):
        """The sale against a fresh simulated register: the stand-in's output,
        the register's own lines and the bytes it received."""
        env = self.env
        register = env.start_device([str(self.sim), "--clock", "01.07.24 10:09", "--verbose"],
                                    name="kassin-log")
        try:
            env.map_com_ports({PORT: register.pty})
            handle, script = tempfile.mkstemp(suffix=".txt", dir=env.scratch)
            with os.fdopen(handle, "w", encoding="utf-8") as out:
                out.write(SALE)
            result = env.wine([str(addinhost()), env.win_path(script)], timeout=300, extra_env=extra_env)
            self.assertTrue(result.ok, result.describe())
            run = ScriptRun(result)
            self.assertEqual(run.errors(), [], run.text)
            self.assertTrue(register.wait_for_output("execute 0E", timeout=30), register.describe())
        finally:
            register.stop()
        received = bytes_to_device(register.errors())
        self.assertIn("00 00 00 FF 00 00 00 00", received, register.errors())
        return run, register.output(), received

    def test_a_sale_is_logged_and_a_missing_folder_changes_nothing(self):
        folder = Path(tempfile.mkdtemp(prefix="kassin-log-", dir=self.env.scratch))
        missing = folder / "does-not-exist"
        try:
            logged, _, _ = self.sale({SWITCH: self.env.win_path(folder)})
            # Without the switch and with a folder that does not exist: the
            # same. A machine so busy that an echo came late makes a retry
            # that the other run did not need: a pair that differs is run
            # again (a difference the log makes shows every time).
            for _ in range(3):
                plain = self.sale(None)
                nowhere = self.sale({SWITCH: self.env.win_path(missing)})
                if plain[0].text == nowhere[0].text and plain[1:] == nowhere[1:]:
                    break
            for run in (logged, plain[0], nowhere[0]):
                for n, tag in enumerate(("mode", "price", "department", "close")):
                    self.assertEqual(run.answer("get ПоследняяОшибка", n), "get: S_OK VT_I4 0", f"{tag}\n{run.text}")
            self.assertEqual(nowhere[0].text, plain[0].text)
            self.assertEqual(nowhere[1], plain[1], "what the register did")
            self.assertEqual(nowhere[2], plain[2], "the bytes it received")
            self.assertFalse(missing.exists())

            self.assertEqual(sorted(p.name for p in folder.iterdir()), ["kassin.log"])
            entries = log_lines(folder / "kassin.log")
            joined = "\n".join(entries)

            def expect(pattern: str):
                self.assertTrue(any(re.fullmatch(pattern, e) for e in entries), f"{pattern}\n{joined}")

            # The host's calls with their arguments and outcomes.
            expect(r'= set Порт/Port = "2"')
            expect(r'= set Порт/Port done, error 0: Нет ошибок')
            expect(r'= set ПарольОператора/OperatorPassword = \*\*\*')
            expect(r'= ВключитьРежим/SetMode\(\)')
            expect(r'= ВключитьРежим/SetMode -> error 0: Нет ошибок')
            expect(r'= set Цена/Price = "12[.,]34"')
            expect(r'= set Наименование/Name = "Хлеб"')
            expect(r'= УстановитьЦену/SetPrice\(\)')
            expect(r'= УстановитьЦену/SetPrice -> error 0: Нет ошибок')
            expect(r'= УстановитьОтдел/SetDepartment -> error 0: Нет ошибок')
            expect(r'= ЗакрытьЧек/CloseCheck -> error 0: Нет ошибок')
            # The port, the requests and the echoes.
            expect(rf'! COM{PORT} opened at 57600 baud')
            expect(r'> 00 00 00 01 07 FC 01 FA \| read settings 0x07FC password flag, 1 byte, attempt 1/10')
            expect(r'< FA \| echo right')
            expect(r'< 00 FF \| password R entered')
            # The password's block with its data hidden, and its echo.
            expect(r'> 00 \*\* \*\* \*\* \*\* \*\* \*\* \*\* \| mode password')
            expect(r'< \| echo right \(not shown\)')
            # The sale's price decoded, its name, the result byte's meaning.
            expect(r'> 02 00 00 00 01 23 40 66 \| sale price 12\.34')
            expect(r'> 95 AB A5 A1( 20){12} \| text "Хлеб"')
            expect(r'> 06 \| sum of the text')
            expect(r'< 00 \| result 0: Нет ошибок')
            expect(r'> 07 00 00 00 00 00 00 07 \| department 1')
            expect(r'! check department: answered 0; receipt records 0 -> 1: it ran')
            expect(r'! check department: the record added is the sale sent')
            expect(r'> 0E 00 00 00 00 00 00 0E \| close')
            expect(r'! check close: answered 0; receipt records 1 -> 0: it ran')

            # The price's call, its block, its result and its outcome, in this order.
            at = 0
            for pattern in (r'= УстановитьЦену/SetPrice\(\)', r'> 02 00 00 00 01 23 40 66 \| sale price 12\.34',
                            r'< 00 \| result 0: Нет ошибок', r'= УстановитьЦену/SetPrice -> error 0: Нет ошибок'):
                found = next((i for i in range(at, len(entries)) if re.fullmatch(pattern, entries[i])), None)
                self.assertIsNotNone(found, f"{pattern} after line {at}\n{joined}")
                at = found + 1
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
