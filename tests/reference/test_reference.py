#!/usr/bin/env python3
"""The driver references in docs/ match the drivers' tables and the
descriptions, and the check catches a table and a description that drift."""

import contextlib
import importlib.util
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TOOL = os.path.join(ROOT, "tools", "reference", "make_reference.py")
DESCRIPTIONS = os.path.join(ROOT, "tools", "reference", "descriptions")
# The member tables' printer of the build under test (ctest names it).
MEMBER_TABLES = os.environ.get("ZV_MEMBER_TABLES",
                               os.path.join(ROOT, "build", "native", "tools", "members", "zv-member-tables"))

spec = importlib.util.spec_from_file_location("make_reference", TOOL)
make_reference = importlib.util.module_from_spec(spec)
spec.loader.exec_module(make_reference)


def run(*args):
    err = io.StringIO()
    with contextlib.redirect_stderr(err):
        rc = make_reference.main(list(args))
    return rc, err.getvalue()


def edit(path, old, new):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise AssertionError("%r not in %s" % (old, path))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, 1))


def write_members(path):
    """The member tables as the drivers have them, into PATH; returns them as read."""
    text = subprocess.run([MEMBER_TABLES, "json"], capture_output=True, text=True, check=True).stdout
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return json.loads(text)


class CommittedReference(unittest.TestCase):
    def test_docs_are_what_the_generator_writes(self):
        with tempfile.TemporaryDirectory(prefix="zv-reference-") as tmp:
            members = os.path.join(tmp, "members.json")
            write_members(members)
            rc, err = run("--check", "--members", members)
        self.assertEqual(rc, 0, err)


class DriftIsCaught(unittest.TestCase):
    """Each case changes a copy of the tree or of the descriptions and expects --check to fail."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zv-reference-")
        self.root = os.path.join(self.tmp, "tree")
        for d in ("rivona", "dislet", "kassin", "docs"):
            shutil.copytree(os.path.join(ROOT, d), os.path.join(self.root, d),
                            ignore=shutil.ignore_patterns("art", "*.png"))
        self.desc = os.path.join(self.tmp, "descriptions")
        shutil.copytree(DESCRIPTIONS, self.desc)
        self.members_path = os.path.join(self.tmp, "members.json")
        self.members = write_members(self.members_path)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def check(self):
        with open(self.members_path, "w", encoding="utf-8") as f:
            json.dump(self.members, f, ensure_ascii=False)
        return run("--check", "--root", self.root, "--descriptions", self.desc, "--members", self.members_path)

    def member(self, driver, kind, english):
        return next(m for m in self.members[driver][kind] if m["english"] == english)

    def test_copy_passes(self):
        rc, err = self.check()
        self.assertEqual(rc, 0, err)

    def test_name_without_description(self):
        cases = [
            ("rivona", "methods", "GetKkmNumber", "GetKkmNo", "method GetKkmNo"),
            ("dislet", "properties", "String", "Text", "property Text"),
            ("kassin", "properties", "Sum", "Total", "property Total"),
        ]
        for driver, kind, old, new, missing in cases:
            with self.subTest(driver=driver):
                self.member(driver, kind, old)["english"] = new
                rc, err = self.check()
                self.member(driver, kind, new)["english"] = old
                self.assertEqual(rc, 1)
                self.assertIn("no description for " + missing, err)
                # the description of the old name now names nothing
                self.assertIn("names nothing", err)

    def test_new_error_code_without_description(self):
        cases = [
            ("kassin/commands/ErrorTexts.cpp", '{50, "Результат операции неизвестен, проверьте ККМ"},',
             '{50, "Результат операции неизвестен, проверьте ККМ"},\n    {99, "Новый код"},', "error 99"),
            ("rivona/zelvar12/Zelvar12Errors.cpp", 'case 56:', 'case 57: return "Новый код.";\n    case 56:', "error 57"),
            ("dislet/protocol/DisplayErrors.h", "kDemoShowError = 7,", "kDemoShowError = 7,\n    kNewError = 8,", None),
        ]
        for path, old, new, missing in cases:
            with self.subTest(path=path):
                full = os.path.join(self.root, path)
                shutil.copy(full, full + ".orig")
                edit(full, old, new)
                if path.startswith("dislet"):
                    cpp = os.path.join(self.root, "dislet/protocol/DisplayErrors.cpp")
                    shutil.copy(cpp, cpp + ".orig")
                    edit(cpp, "};\n\n}  // namespace", '    {kNewError, \'X\', text::utf8ToCp1251("Новый")},\n};\n\n}  // namespace')
                    missing = "error 8"
                rc, err = self.check()
                shutil.move(full + ".orig", full)
                if path.startswith("dislet"):
                    shutil.move(cpp + ".orig", cpp)
                self.assertEqual(rc, 1)
                self.assertIn("no description for " + missing, err)

    def test_named_code_the_reader_missed(self):
        # A code named in the enum whose text the reader cannot find is an error, not a silent gap.
        cases = [
            ("rivona/RivonaObject.h", "kFooterRead = 109,", "kFooterRead = 109,\n        kNewCode = 110,", "kNewCode"),
            ("rivona/zelvar12/Zelvar12Errors.h", "kErrClock = 27,", "kErrClock = 27,\n    kErrNew = 33,", "kErrNew"),
            ("dislet/protocol/DisplayErrors.h", "kDemoShowError = 7,", "kDemoShowError = 7,\n    kNewError = 8,", "kNewError"),
        ]
        for path, old, new, name in cases:
            with self.subTest(path=path):
                full = os.path.join(self.root, path)
                shutil.copy(full, full + ".orig")
                edit(full, old, new)
                rc, err = self.check()
                shutil.move(full + ".orig", full)
                self.assertEqual(rc, 1)
                self.assertIn(name, err)

    def test_member_table_change_shows_in_the_document(self):
        # PrnCheck loses its parameter: the description's parameter no longer fits.
        self.member("rivona", "methods", "PrnCheck")["parameters"] = 0
        rc, err = self.check()
        self.assertEqual(rc, 1)
        self.assertIn("method PrnCheck: the table says no parameters", err)

    def test_listing_change_makes_the_committed_doc_stale(self):
        self.member("kassin", "methods", "GetPassword")["listed"] = True
        rc, err = self.check()
        self.assertEqual(rc, 1)
        self.assertIn("docs/reference-kassin.md differs", err)
        self.assertIn("-*Имени этого метода нет в ответе `GetMethodName`", err)

    def test_access_change_makes_the_committed_doc_stale(self):
        self.member("kassin", "properties", "LastError")["writable"] = True
        rc, err = self.check()
        self.assertEqual(rc, 1)
        self.assertIn("docs/reference-kassin.md differs", err)
        self.assertRegex(err, re.compile(r"\+\| 10 \| `ПоследняяОшибка` .*чтение и запись"))

    def test_description_of_nothing(self):
        with open(os.path.join(self.desc, "dislet.md"), "a", encoding="utf-8") as f:
            f.write("\n## method Beep\nsends: ничего\n")
        rc, err = self.check()
        self.assertEqual(rc, 1)
        self.assertIn("method Beep names nothing", err)

    def test_unknown_property_in_reads(self):
        edit(os.path.join(self.desc, "kassin.md"), "reads: Price, Name\n", "reads: Price, Title\n")
        rc, err = self.check()
        self.assertEqual(rc, 1)
        self.assertIn("names 'Title', which is no property", err)

    def test_edited_document(self):
        edit(os.path.join(self.root, "docs/reference-rivona.md"), "Вывод чека отменен", "Вывод чека отменён")
        rc, err = self.check()
        self.assertEqual(rc, 1)
        self.assertIn("docs/reference-rivona.md differs", err)


if __name__ == "__main__":
    unittest.main()
