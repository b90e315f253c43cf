"""install.cmd and uninstall.cmd under Wine's cmd: they register and
unregister the three DLLs that lie beside them (not in the current folder),
refuse to start without administrator rights, without a regsvr32 or with a
library missing, report a library that regsvr32 cannot register, each with
its exit code, and unregister again what is gone already.

Wine's prefix user counts as an administrator (`net session` succeeds); the
refusal is shown with a `net.exe` earlier in PATH that fails, as `net
session` does for a user without the rights (Wine has no fltmc)."""

import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402

LIBRARIES = {  # library -> (CLSID, ProgID)
    "rivona.dll": ("{3362670F-A987-4E65-A053-15FDD74714D8}", "AddIn.Rivona"),
    "dislet.dll": ("{563D8100-F13D-11D8-A83E-008048B5716A}", "AddIn.AddInDisplay"),
    "kassin.dll": ("{1ED2DEA0-0909-11D6-B961-0050BF4A2D5F}", "AddIn.kassin"),
}
SCRIPTS = ["install.cmd", "uninstall.cmd"]
NOT_ADMINISTRATOR, MISSING, REGSVR32_FAILED, NO_REGSVR32, BAD_ARGUMENT = 1, 2, 3, 4, 5
FAILING_NET = "int main(void) { return 2; }\n"


class InstallScripts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = env = current()
        # Other modules register the DLLs of dist/: put their registration back afterwards.
        cls.registered_before = {name: env.reg_query(rf"HKCR\CLSID\{clsid}\InprocServer32")
                                 for name, (clsid, _) in LIBRARIES.items()}
        cls.fake_net_dir = Path(env.scratch) / "install-fake-net"
        cls.fake_net_dir.mkdir(exist_ok=True)
        source = cls.fake_net_dir / "net.c"
        source.write_text(FAILING_NET)
        subprocess.run(["i686-w64-mingw32-gcc", "-o", str(cls.fake_net_dir / "net.exe"), str(source)], check=True)

    @classmethod
    def tearDownClass(cls):
        for name, path in cls.registered_before.items():
            clsid = LIBRARIES[name][0]
            if path is None:
                continue
            if cls.env.reg_query(rf"HKCR\CLSID\{clsid}\InprocServer32") != path:
                cls.env.regsvr32(cls.env.unix_path(path))

    def setUp(self):
        self.folder = Path(self.env.scratch) / f"shop drivers {self._testMethodName[-20:]}"
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir()
        dist = Path(self.env.dist)
        for name in list(LIBRARIES) + SCRIPTS:
            shutil.copy(dist / name, self.folder / name)
        self.addCleanup(self.unregister_copies)

    def unregister_copies(self):
        for name in LIBRARIES:
            if (self.folder / name).exists() and self.registered_path(name):
                self.env.regsvr32(self.folder / name, unregister=True)

    # -- helpers -----------------------------------------------------------

    def run_script(self, script: str, *args: str, set_first: dict[str, str] | None = None):
        """Runs SCRIPT of the copy with `wine cmd /c` from another folder, so
        that it has to find the libraries beside itself. SET_FIRST: variables
        that a wrapper sets before it calls the script (values as cmd reads
        them, e.g. `C:\\tools;%PATH%`)."""
        command = [self.env.win_path(self.folder / script), *args]
        if set_first:
            wrapper = self.folder.parent / f"with-variables-{self._testMethodName[-20:]}.cmd"
            # The script is started without "call": control passes to it, and its
            # exit code is the wrapper's (Wine's cmd gives 1 after "call" of a
            # script that ends with "exit /b 4").
            lines = [f'@set "{name}={value}"' for name, value in set_first.items()]
            lines.append("@" + " ".join(f'"{c}"' for c in command))
            wrapper.write_bytes(("\r\n".join(lines) + "\r\n").encode())
            command = [self.env.win_path(wrapper)]
        return self.env.wine(["cmd", "/c", *command], cwd=self.env.scratch, timeout=180)

    def registered_path(self, name: str) -> str | None:
        """The Unix path registered for NAME's class, or None."""
        value = self.env.reg_query(rf"HKCR\CLSID\{LIBRARIES[name][0]}\InprocServer32")
        return self.env.unix_path(value) if value else None

    def assert_registered_here(self, name: str):
        clsid, progid = LIBRARIES[name]
        path = self.registered_path(name)
        self.assertIsNotNone(path, f"{name} is not registered")
        self.assertEqual(Path(path).resolve(), (self.folder / name).resolve())
        self.assertEqual(self.env.reg_query(rf"HKCR\{progid}\Clsid"), clsid)

    def assert_not_registered_here(self, name: str):
        path = self.registered_path(name)
        self.assertTrue(path is None or Path(path).resolve() != (self.folder / name).resolve(),
                        f"{name} is registered from {path}")

    def assert_nothing_registered_here(self):
        for name in LIBRARIES:
            with self.subTest(name):
                self.assert_not_registered_here(name)

    # -- cases -------------------------------------------------------------

    def test_install_registers_the_libraries_beside_it_and_uninstall_removes_them(self):
        installed = self.run_script("install.cmd")
        self.assertEqual(installed.returncode, 0, installed.describe())
        for name in LIBRARIES:
            with self.subTest(name):
                self.assert_registered_here(name)
                self.assertIn(f"registered: \"{self.env.win_path(self.folder / name)}\"", installed.stdout_text)
        self.assertIn("Done: rivona.dll, dislet.dll and kassin.dll registered.", installed.stdout_text)

        removed = self.run_script("uninstall.cmd")
        self.assertEqual(removed.returncode, 0, removed.describe())
        for name, (clsid, progid) in LIBRARIES.items():
            with self.subTest(name):
                self.assertIsNone(self.env.reg_query(rf"HKCR\CLSID\{clsid}"))
                self.assertIsNone(self.env.reg_query(rf"HKCR\{progid}\Clsid"))
                self.assertIn(f"unregistered: \"{self.env.win_path(self.folder / name)}\"", removed.stdout_text)
        self.assertIn("unregistered.", removed.stdout_text.splitlines()[-1])

    def test_uninstalling_twice_succeeds_both_times(self):
        self.assertEqual(self.run_script("install.cmd").returncode, 0)
        for script, args in (("uninstall.cmd", ()), ("install.cmd", ("/u",))):
            with self.subTest(script=script):
                removed = self.run_script(script, *args)
                self.assertEqual(removed.returncode, 0, removed.describe())
                for name in LIBRARIES:
                    self.assertIn(f"unregistered: \"{self.env.win_path(self.folder / name)}\"", removed.stdout_text)
                self.assertIn("Done: rivona.dll, dislet.dll and kassin.dll unregistered.", removed.stdout_text)
                for name, (clsid, progid) in LIBRARIES.items():
                    self.assertIsNone(self.env.reg_query(rf"HKCR\CLSID\{clsid}"), name)
                    self.assertIsNone(self.env.reg_query(rf"HKCR\{progid}\Clsid"), name)

    def test_without_regsvr32_nothing_is_done(self):
        for args, done in (((), "registered"), (("/u",), "unregistered")):
            with self.subTest(args=args):
                result = self.run_script("install.cmd", *args, set_first={"SystemRoot": r"C:\nowhere"})
                self.assertEqual(result.returncode, NO_REGSVR32, result.describe())
                self.assertEqual(result.stdout_text.splitlines()[-1],
                                 r'ERROR: no 32-bit regsvr32 in "C:\nowhere\SysWOW64" or "C:\nowhere\System32", '
                                 f"nothing was {done}.", result.stdout_text)
                self.assertNotIn("missing", result.stdout_text)
                self.assertEqual(result.stderr_text.strip(), "", result.describe())
                self.assert_nothing_registered_here()

    def test_a_missing_library_is_named_and_nothing_is_registered(self):
        (self.folder / "kassin.dll").unlink()
        result = self.run_script("install.cmd")
        self.assertEqual(result.returncode, MISSING, result.describe())
        self.assertIn(f"ERROR: \"{self.env.win_path(self.folder / 'kassin.dll')}\" is missing.", result.stdout_text)
        self.assertNotIn("rivona.dll\" is missing", result.stdout_text)
        self.assertIn("Nothing was registered", result.stdout_text)
        self.assert_nothing_registered_here()

    def test_uninstall_with_a_missing_library_changes_nothing(self):
        self.assertEqual(self.run_script("install.cmd").returncode, 0)
        (self.folder / "dislet.dll").rename(self.folder / "dislet.dll.away")
        result = self.run_script("uninstall.cmd")
        self.assertEqual(result.returncode, MISSING, result.describe())
        self.assertIn("dislet.dll\" is missing.", result.stdout_text)
        self.assertIn("Nothing was unregistered", result.stdout_text)
        self.assert_registered_here("rivona.dll")
        self.assert_registered_here("kassin.dll")
        (self.folder / "dislet.dll.away").rename(self.folder / "dislet.dll")

    def test_without_administrator_rights_nothing_is_registered(self):
        result = self.run_script("install.cmd", set_first={"PATH": f"{self.env.win_path(self.fake_net_dir)};%PATH%"})
        self.assertEqual(result.returncode, NOT_ADMINISTRATOR, result.describe())
        self.assertIn("ERROR: not run as administrator, nothing was registered.", result.stdout_text)
        self.assertIn("Run as administrator", result.stdout_text)
        self.assert_nothing_registered_here()

    def test_a_library_regsvr32_cannot_load_is_reported_with_its_code(self):
        (self.folder / "dislet.dll").write_bytes(b"not a library\r\n" * 64)
        result = self.run_script("install.cmd")
        self.assertEqual(result.returncode, REGSVR32_FAILED, result.describe())
        lines = [line for line in result.stdout_text.splitlines() if "dislet.dll" in line]
        self.assertEqual(len(lines), 1, result.stdout_text)
        self.assertRegex(lines[0], r'^ERROR: could not register ".*dislet\.dll": regsvr32 exit code [1-9]\d* \(')
        self.assertIn("FAILED: 1 of the libraries could not be registered", result.stdout_text)
        # The others are registered and say so.
        self.assert_registered_here("rivona.dll")
        self.assert_registered_here("kassin.dll")
        self.assert_not_registered_here("dislet.dll")

    def test_an_unknown_argument_is_refused(self):
        result = self.run_script("install.cmd", "/quiet")
        self.assertEqual(result.returncode, BAD_ARGUMENT, result.describe())
        self.assertIn('unknown argument "/quiet"', result.stdout_text)
        self.assert_nothing_registered_here()

    def test_every_label_of_the_shipped_script_is_defined_once(self):
        text = (Path(self.env.dist) / "install.cmd").read_bytes().decode("ascii")
        labels = [line.strip()[1:].lower() for line in text.splitlines() if re.match(r"\s*:[^:]", line)]
        self.assertIn("no_regsvr32", labels)
        self.assertEqual(sorted(labels), sorted(set(labels)), f"labels: {labels}")

    def test_shipped_scripts_have_crlf_line_ends_and_the_version(self):
        top = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text(encoding="utf-8")
        version = re.search(r"project\(\s*\w+\s+VERSION\s+([\d.]+)", top).group(1)
        for script in SCRIPTS:
            with self.subTest(script):
                data = (Path(self.env.dist) / script).read_bytes()
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                self.assertNotIn(b"@PROJECT_VERSION@", data)
        self.assertIn(f"ZELVAR drivers {version}:".encode(), (Path(self.env.dist) / "install.cmd").read_bytes())


if __name__ == "__main__":
    unittest.main()
