"""What ships in dist/: every library imports only Windows system DLLs (the C
and C++ runtimes are linked in) and exports the four server entry points with
ordinals 1 to 4; every imported function is one that Windows XP SP3 has (the
list in tests/dist/xp-sp3-exports.txt); the files are stripped, their debug
information is beside the build, and each carries a VERSIONINFO with the
project's version; each driver's string table holds its member names exactly
as tests/dist/member-tables.tsv has them. Reads the files with objdump and
peimage; needs no Wine."""

import os
import re
import subprocess
import sys
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402
import peimage  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
XP_LIST = REPO / "tests" / "dist" / "xp-sp3-exports.txt"
MEMBER_TABLES = REPO / "tests" / "dist" / "member-tables.tsv"
SHIPPED = ["rivona.dll", "dislet.dll", "kassin.dll", "addinhost.exe", "zv-test.exe",
           "tools/zv-zelvar12-sim.exe", "tools/zv-zelvar15-sim.exe", "tools/zv-display-sim.exe"]
WINDOWS_XP = (5, 1)

# Functions that came with Vista or later and that C and C++ runtimes like to
# reach for: none of them may be on the list of what XP SP3 has.
NEWER_THAN_XP = {
    "kernel32.dll": {"GetTickCount64", "InitializeConditionVariable", "SleepConditionVariableCS",
                     "SleepConditionVariableSRW", "WakeConditionVariable", "WakeAllConditionVariable",
                     "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
                     "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive",
                     "InitOnceExecuteOnce", "InitOnceBeginInitialize", "InitializeCriticalSectionEx",
                     "GetSystemTimePreciseAsFileTime", "FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue",
                     "CreateEventExW", "CreateSemaphoreExW", "CreateMutexExW", "CancelIoEx",
                     "SetThreadStackGuarantee", "GetFinalPathNameByHandleW", "CreateSymbolicLinkW",
                     "GetFileInformationByHandleEx", "SetFileInformationByHandle", "LCIDToLocaleName",
                     "LocaleNameToLCID", "GetLocaleInfoEx", "GetUserDefaultLocaleName", "CompareStringEx",
                     "LCMapStringEx", "GetCurrentProcessorNumber", "QueryFullProcessImageNameW",
                     "InterlockedCompareExchange64", "GetErrorMode", "RaiseFailFastException",
                     "GetThreadId", "GetProcessId"},
    "user32.dll": {"SetProcessDPIAware", "ChangeWindowMessageFilter", "GetDpiForWindow"},
    "ole32.dll": {"CoGetApartmentType"},
    "advapi32.dll": {"RegGetValueW", "RegDeleteTreeW", "RegSetKeyValueW", "RegDeleteKeyExW"},
    "msvcrt.dll": {"_wfopen_s", "fopen_s", "strcpy_s", "wcscpy_s", "sprintf_s", "_vsnwprintf_s",
                   "localtime_s", "_localtime64_s", "_gmtime64_s", "strerror_s", "memcpy_s", "qsort_s"},
}

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
               "shell32.dll", "shlwapi.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "version.dll",
               "winmm.dll", "rpcrt4.dll", "uxtheme.dll", "olepro32.dll"}
EXPORTS = ["DllUnregisterServer", "DllRegisterServer", "DllCanUnloadNow", "DllGetClassObject"]
OBJDUMP = "i686-w64-mingw32-objdump"


def dist() -> Path:
    return Path(fixture.shared().dist)


def debug_dir() -> Path:
    return Path(fixture.shared().win_build) / "debug"


def project_version() -> tuple[int, int, int]:
    top = (REPO / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*\w+\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", top)
    assert found, "the top CMakeLists.txt names no project VERSION"
    return tuple(int(part) for part in found.groups())


def objdump(path: Path) -> str:
    return subprocess.run([OBJDUMP, "-p", str(path)], capture_output=True, text=True, check=True).stdout


def exported_ordinals(dump: str) -> dict:
    """Export name -> ordinal, from the name pointer table (indexes are ordinal - base)."""
    base = int(re.search(r"Ordinal Base\s+(\d+)", dump).group(1))
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    return {m.group(2): int(m.group(1)) + base for m in re.finditer(r"\[\s*(\d+)\]\s+(\w+)", table)}


class ShippedFiles(unittest.TestCase):
    def binaries(self):
        files = sorted(dist().glob("*.dll")) + sorted(dist().glob("*.exe")) + sorted(dist().glob("tools/*.exe"))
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


def member_name_strings() -> dict[str, dict[int, bytes]]:
    """Driver -> string resource number -> "English,Russian" in UTF-16LE, from the frozen tables."""
    found: dict[str, dict[int, bytes]] = {}
    for line in MEMBER_TABLES.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        driver, _, _, number, english, russian = line.split("\t")[:6]
        found.setdefault(driver, {})[int(number)] = (english + "," + russian).encode("utf-16-le")
    return found


class MemberNames(unittest.TestCase):
    def test_string_tables_hold_the_frozen_names(self):
        # A member keeps its string's number and bytes; a new one can only
        # come after the frozen ones of its table, and nothing else is there.
        expected = member_name_strings()
        self.assertEqual(sorted(expected), ["dislet", "kassin", "rivona"])
        for driver, strings in expected.items():
            with self.subTest(driver):
                found = peimage.PeImage(dist() / f"{driver}.dll").string_table()
                for number, text in strings.items():
                    self.assertIn(number, found)
                    self.assertEqual(found[number], text, f"string {number}: {found[number].decode('utf-16-le')}")
                ends = {base: max(n for n in strings if base <= n < base + 2000) for base in (1000, 3000)}
                others = [n for n in found if n not in strings and not any(
                    end < n < base + 2000 for base, end in ends.items())]
                self.assertEqual(others, [], "string resources besides the member names")


class RunsOnWindowsXp(unittest.TestCase):
    """A file that imports a function XP lacks does not even load there, and
    Wine cannot show it: its kernel32 has everything."""

    def shipped(self):
        files = [dist() / name for name in SHIPPED]
        missing = [f.name for f in files if not f.exists()]
        self.assertEqual(missing, [], f"not built in {dist()}")
        return files

    def test_every_import_is_on_the_xp_sp3_list(self):
        allowed = peimage.read_import_list(XP_LIST)
        for path in self.shipped():
            with self.subTest(path.name):
                imports = peimage.PeImage(path).imports()
                self.assertTrue(imports, f"{path.name} imports nothing?")
                unlisted = sorted(f"{i.dll}!{i.key()}" for i in imports if i.key() not in allowed.get(i.dll, ()))
                self.assertEqual(unlisted, [], f"{path.name} imports what {XP_LIST.name} does not list")

    def test_get_tick_count_64_is_not_imported(self):
        for path in self.shipped():
            with self.subTest(path.name):
                names = {i.name for i in peimage.PeImage(path).imports() if i.dll == "kernel32.dll"}
                self.assertNotIn("GetTickCount64", names)
                self.assertIn("GetTickCount", names, "the widened GetTickCount should stand in for it")

    def test_the_list_names_nothing_newer_than_xp(self):
        allowed = peimage.read_import_list(XP_LIST)
        for dll, newer in NEWER_THAN_XP.items():
            with self.subTest(dll):
                self.assertEqual(sorted(allowed.get(dll, set()) & newer), [])

    def test_comctl32_subclassing_is_imported_by_ordinal(self):
        # XP's comctl32 5.82 exports these only by ordinal.
        imports = [i for i in peimage.PeImage(dist() / "kassin.dll").imports() if i.dll == "comctl32.dll"]
        self.assertEqual(sorted(i.ordinal for i in imports), [410, 412, 413])
        self.assertEqual([i.name for i in imports if i.name], [])

    def test_headers_ask_for_no_newer_windows(self):
        for path in self.shipped():
            with self.subTest(path.name):
                image = peimage.PeImage(path)
                self.assertEqual(image.machine, 0x14C)  # i386
                self.assertLessEqual(image.os_version, WINDOWS_XP)
                self.assertLessEqual(image.subsystem_version, WINDOWS_XP)


class ReleaseFiles(unittest.TestCase):
    def test_shipped_files_are_stripped_and_name_their_debug_file(self):
        for name in SHIPPED:
            with self.subTest(name):
                image = peimage.PeImage(dist() / name)
                sections = image.section_names()
                self.assertEqual([s for s in sections if s.startswith(".debug")], [])
                self.assertNotIn(".symtab", sections)
                debug = debug_dir() / f"{Path(name).name}.debug"
                self.assertTrue(debug.is_file(), f"{debug} is missing")
                link = next(s for s in image.sections if s.name == ".gnu_debuglink")
                raw = image.data[link.raw_offset:link.raw_offset + link.virtual_size]
                linked_name = raw[:raw.index(b"\0")].decode()
                crc = int.from_bytes(raw[(len(linked_name) + 4) & ~3:][:4], "little")
                self.assertEqual(linked_name, debug.name)
                self.assertEqual(crc, zlib.crc32(debug.read_bytes()), "the debug file is not this build's")

    def test_debug_files_hold_the_debug_information(self):
        for name in SHIPPED:
            with self.subTest(name):
                sections = peimage.PeImage(debug_dir() / f"{Path(name).name}.debug").section_names()
                self.assertIn(".debug_info", sections)
                self.assertIn(".debug_line", sections)

    def test_no_debug_file_is_shipped(self):
        self.assertEqual(sorted(p.name for p in dist().glob("*.debug")), [])

    def test_version_resource_carries_the_project_version(self):
        major, minor, patch = project_version()
        for name in SHIPPED:
            with self.subTest(name):
                info = peimage.PeImage(dist() / name).version_info()
                self.assertIsNotNone(info, f"{name} has no VERSIONINFO")
                self.assertEqual(info.file_version, (major, minor, patch, 0))
                self.assertEqual(info.product_version, (major, minor, patch, 0))
                self.assertEqual(info.file_type, 2 if name.endswith(".dll") else 1)  # VFT_DLL / VFT_APP
                self.assertEqual(info.translations, [(0x419, 1251), (0x409, 1200)])
                self.assertEqual(sorted(info.strings), ["040904b0", "041904e3"])
                russian, english = info.strings["041904e3"], info.strings["040904b0"]
                for table in (russian, english):
                    self.assertEqual(table.get("FileVersion"), f"{major}.{minor}.{patch}")
                    self.assertEqual(table.get("ProductVersion"), f"{major}.{minor}.{patch}")
                    self.assertEqual(table.get("OriginalFilename"), Path(name).name)
                    self.assertEqual(table.get("InternalName"), Path(name).stem)
                self.assertRegex(russian["FileDescription"], "[А-Яа-я]{4}")
                self.assertRegex(russian["ProductName"], "[А-Яа-я]{4}")
                self.assertRegex(english["FileDescription"], r"^[ -~]+$")
                self.assertRegex(english["ProductName"], r"^[ -~]+$")
                self.assertIn("1C:Enterprise 7.7", english["ProductName"])

    def test_changelog_starts_with_this_release(self):
        text = (REPO / "CHANGELOG.md").read_text(encoding="utf-8")
        first = re.search(r"^## \[?(\d+\.\d+\.\d+)", text, re.MULTILINE)
        self.assertIsNotNone(first, "CHANGELOG.md has no release heading")
        self.assertEqual(first.group(1), "%d.%d.%d" % project_version())


if __name__ == "__main__":
    unittest.main()
