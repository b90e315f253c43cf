"""The host stand-in's on-window command with the real drivers: a script
cancels rivona's wait dialog (the register's cashier never asks for the
receipt) and acknowledges the message box kassin shows when a register keeps
answering with a wrong check byte. These are the README's scripts."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from fixture import current  # noqa: E402
from hostscript import run_script  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

RIVONA_PORT = 4   # a ЗЕЛВАР-12 whose cashier does nothing
KASSIN_PORT = 7   # a ЗЕЛВАР-15 whose data blocks all have a wrong check byte
WAIT_TEXT = '"        Для запроса и вывода чека\\r\\nнажмите на ККМ клавиши \\"ФЦ\\" и \\"ВВ\\""'


def q(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class OnWindowWithTheDrivers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        for name in ("rivona.dll", "kassin.dll"):
            assert env.regsvr32(Path(env.dist) / name) == 0, name
        native = Path(env.native_build) / "sim"
        cls.register12 = env.start_device([str(native / "zelvar12" / "zv-zelvar12-sim")], name="on-window-zelvar12")
        cls.register15 = env.start_device([str(native / "zelvar15" / "zv-zelvar15-sim"), "--fault", "bad-check"],
                                          name="on-window-zelvar15")
        env.map_com_ports({RIVONA_PORT: cls.register12.pty, KASSIN_PORT: cls.register15.pty})
        cls.tables = Path(env.scratch) / "on-window-tables"
        cls.tables.mkdir(exist_ok=True)
        write_receipt(cls.tables, body=[("ХЛЕБ", 25.5, 2, 1)], header=[("МАГАЗИН", 1)], footer=[("СПАСИБО", 0)])

    @classmethod
    def tearDownClass(cls):
        cls.register12.stop()
        cls.register15.stop()

    def rivona(self, action: str):
        folder = self.env.win_path(self.tables) + "\\"
        run = run_script(f"create AddIn.Rivona\ninit\nset NomerPort {RIVONA_PORT}\nset PathDBF {q(folder)}\n"
                         "func TakePort\n"
                         f"{action}\n"
                         "func PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\nfunc FreePort\nshutdown\nrelease\n")
        self.assertEqual(run.errors(), [], run.text)
        return run

    def test_a_script_cancels_the_wait_dialog(self):
        cases = [
            ('on-window Информация press Отмена within 60000', "pressed \"Отмена\""),
            ('on-window "Информация " close within 60000', "closed"),
        ]
        for action, done in cases:
            with self.subTest(action):
                since = len(self.register12.output())
                run = self.rivona(action)
                self.assertEqual(run.answers("func PrnCheck 100"),
                                 [f'on-window: "Информация " {done} text {WAIT_TEXT}', "func: S_OK VT_I4 0"], run.text)
                self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 101")
                self.assertEqual(run.answer("func GetFrErrMsg"), 'func: S_OK VT_BSTR "Вывод чека отменен"')
                self.assertNotIn("RECEIPT BEGIN", self.register12.output()[since:])

    def test_a_script_acknowledges_a_kassin_message_box(self):
        for button in ("OK", "#1"):
            with self.subTest(button):
                self.acknowledge(button)

    def acknowledge(self, button: str):
        run = run_script('profile-set "Sample AddIn Profile Name" "Enabled:" 1\n'
                         f'profile-set "Sample AddIn Profile Name" "Port:" {KASSIN_PORT}\n'
                         "create AddIn.kassin\ninit\n"
                         f"on-window Ошибка press {button} within 60000\n"
                         "proc GetStatus\nget LastError\nget ErrorDescription\nshutdown\nrelease\n")
        self.assertEqual(run.errors(), [], run.text)
        answers = run.answers("proc GetStatus")
        self.assertEqual(answers[0], 'on-window: "Ошибка" pressed "OK" text "Ошибка интерфейса!"', run.text)
        self.assertEqual(run.answers("proc GetStatus"), [answers[0], "proc: S_OK"], "one box, one press")
        self.assertEqual(run.answer("get LastError"), "get: S_OK VT_I4 -1", run.text)
        self.assertEqual(run.answer("get ErrorDescription"), 'get: S_OK VT_BSTR "Нет связи"')
        # Nothing left armed at the end.
        self.assertNotIn("not seen", run.text)


    def test_actions_still_armed_when_the_script_ends_are_reported(self):
        run = run_script('on-window "Окно, которого нет" press OK\non-window Другое close within 100\nsleep 400\n')
        self.assertEqual(run.errors(), [], run.text)
        # The last command's answers, then what the end of the script reported.
        self.assertEqual(run.answers("sleep 400"), [
            'on-window: "Другое" not seen within 100 ms (windows: none)', "sleep: 400 ms",
            'on-window: "Окно, которого нет" not seen (the script ended)'])


if __name__ == "__main__":
    unittest.main()
