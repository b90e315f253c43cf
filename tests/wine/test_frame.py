"""The extension frame under Wine: the test component registered with
regsvr32 and driven through COM (frame_wine_tests.exe), and the registry
entries that registration writes and removes."""

import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402

CLSID = "{218C6A61-85C6-4216-97E9-09F9BB8F1BE3}"
PAGE_CLSID = "{E02F1090-CC3F-4B80-B7C2-4A2EAF13434B}"
LIBID = "{594296A4-D5EE-4F4F-80F7-06DFEB6897D2}"
PROGID = "AddIn.FrameTest"
DESCRIPTION = "Frame test 1.0"


def test_dll() -> Path:
    return Path(current().win_build) / "testbin" / "zvframetest.dll"


def expected_keys(library_path: str) -> dict:
    """Every key registration writes, with its default value."""
    return {
        rf"HKCR\CLSID\{CLSID}": DESCRIPTION,
        rf"HKCR\CLSID\{CLSID}\InprocServer32": library_path,
        rf"HKCR\CLSID\{CLSID}\ProgID": PROGID,
        rf"HKCR\{PROGID}": DESCRIPTION,
        rf"HKCR\{PROGID}\Clsid": CLSID,
        rf"HKCR\CLSID\{PAGE_CLSID}": "TFrameTestPage property page",
        rf"HKCR\CLSID\{PAGE_CLSID}\InprocServer32": library_path,
        rf"HKCR\TypeLib\{LIBID}\1.0": "frametest Library",
    }


class FrameRegistration(unittest.TestCase):
    def setUp(self):
        self.env = current()
        self.assertTrue(test_dll().is_file(), f"{test_dll()} is missing: build the cross tree first")

    def register(self, dll: Path) -> None:
        self.assertEqual(self.env.regsvr32(dll), 0, f"regsvr32 {dll}")

    def test_register_writes_every_key_and_unregister_removes_them(self):
        self.register(test_dll())
        path = self.env.win_path(test_dll())
        for key, value in expected_keys(path).items():
            self.assertEqual(self.env.reg_query(key), value, key)
        self.assertIsNone(self.env.reg_query(rf"HKCR\CLSID\{CLSID}\InprocServer32", "ThreadingModel"),
                          "no threading model is registered")
        self.assertIsNotNone(self.env.reg_query(rf"HKCR\TypeLib\{LIBID}\1.0\409\win32"), "type library locale 0x409")

        self.assertEqual(self.env.regsvr32(test_dll(), unregister=True), 0)
        for key in expected_keys(path):
            self.assertIsNone(self.env.reg_query(key), f"{key} left behind")
        self.assertIsNone(self.env.reg_query(rf"HKCR\TypeLib\{LIBID}"), "type library left registered")
        # Unregistering what is not registered succeeds, as removing what is not there does.
        self.assertEqual(self.env.regsvr32(test_dll(), unregister=True), 0)
        self.register(test_dll())

    def test_unregistering_a_key_that_cannot_be_deleted_fails(self):
        self.register(test_dll())
        foreign = rf"HKCR\CLSID\{CLSID}\InprocServer32\Foreign"
        self.env.reg_add(foreign, None, "someone else's")
        try:
            self.assertEqual(self.env.regsvr32(test_dll(), unregister=True), 5, "DllUnregisterServer failed")
            self.assertIsNotNone(self.env.reg_query(rf"HKCR\CLSID\{CLSID}\InprocServer32"))
            self.assertIsNone(self.env.reg_query(rf"HKCR\{PROGID}\Clsid"), "the rest is removed")
        finally:
            self.env.wine(["reg", "delete", foreign, "/f"], timeout=60)
        self.assertEqual(self.env.regsvr32(test_dll(), unregister=True), 0)
        self.register(test_dll())

    def test_a_path_with_a_space_is_registered_in_its_short_form(self):
        spaced = Path(self.env.scratch) / "Frame Test Folder" / "zvframetest.dll"
        spaced.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(test_dll(), spaced)
        try:
            self.register(spaced)
            registered = self.env.reg_query(rf"HKCR\CLSID\{CLSID}\InprocServer32")
            self.assertIsNotNone(registered)
            self.assertNotIn(" ", registered)
            self.assertEqual(Path(self.env.unix_path(registered)).resolve(), spaced.resolve(),
                             f"{registered} names another file")
            self.assertEqual(self.env.reg_query(rf"HKCR\CLSID\{PAGE_CLSID}\InprocServer32"), registered)
        finally:
            self.env.regsvr32(spaced, unregister=True)
            self.register(test_dll())


class FrameThroughCom(unittest.TestCase):
    def test_frame_wine_tests(self):
        env = current()
        self.assertEqual(env.regsvr32(test_dll()), 0)
        exe = Path(env.win_build) / "testbin" / "frame_wine_tests.exe"
        result = env.run_gtest(exe, {"ZV_FRAMETEST_DLL": env.win_path(test_dll())})
        self.assertEqual(result.failed, 0, result.report())
        self.assertGreater(result.passed, 0, result.report())


if __name__ == "__main__":
    unittest.main()
