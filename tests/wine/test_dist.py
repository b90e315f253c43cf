"""What ships in dist/: every library imports only Windows system DLLs (the C
and C++ runtimes are linked in) and exports the four server entry points with
ordinals 1 to 4. Reads the files with objdump; needs no Wine."""

import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
               "shell32.dll", "shlwapi.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "version.dll",
               "winmm.dll", "rpcrt4.dll", "uxtheme.dll", "olepro32.dll"}
EXPORTS = ["DllUnregisterServer", "DllRegisterServer", "DllCanUnloadNow", "DllGetClassObject"]
OBJDUMP = "i686-w64-mingw32-objdump"


def dist() -> Path:
    return Path(fixture.shared().dist)


def objdump(path: Path) -> str:
    return subprocess.run([OBJDUMP, "-p", str(path)], capture_output=True, text=True, check=True).stdout


def exported_ordinals(dump: str) -> dict:
    """Export name -> ordinal, from the name pointer table (indexes are ordinal - base)."""
    base = int(re.search(r"Ordinal Base\s+(\d+)", dump).group(1))
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    return {m.group(2): int(m.group(1)) + base for m in re.finditer(r"\[\s*(\d+)\]\s+(\w+)", table)}


class ShippedFiles(unittest.TestCase):
    def binaries(self):
        files = sorted(dist().glob("*.dll")) + sorted(dist().glob("*.exe"))
        self.assertTrue(files, f"nothing built in {dist()}")
        return files

    def test_only_system_dlls_are_imported(self):
        for path in self.binaries():
            with self.subTest(path.name):
                imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", objdump(path))}
                self.assertTrue(imports, f"{path.name} imports nothing?")
                self.assertEqual(imports - SYSTEM_DLLS, set(), f"{path.name} needs DLLs a bare Windows lacks")

    def test_servers_export_the_entry_points_with_ordinals_1_to_4(self):
        for path in sorted(dist().glob("*.dll")):
            with self.subTest(path.name):
                ordinals = exported_ordinals(objdump(path))
                self.assertEqual(ordinals, {name: i + 1 for i, name in enumerate(EXPORTS)})


if __name__ == "__main__":
    unittest.main()
