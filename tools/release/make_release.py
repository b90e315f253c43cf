#!/usr/bin/env python3
"""Makes the release: puts into dist/ what tools/release/manifest.txt names
beside the build's files, and packs it all as
dist/zelvar-drivers-<version>.zip. `./run release` builds first and then
runs this.

    make_release.py [--repo DIR] [--native-build DIR] [--stage DIR] [--out FILE] [--list]

--stage: the folder to complete (default: the repository's dist/; a test
gives its own, holding a copy of the build's files); --out: the archive
(default: <stage>/zelvar-drivers-<version>.zip); --list: print what would be
packed and from where, and pack nothing. The sample receipt tables are
written by the native build's zv-tables (--native-build, default
build/native).

The version is the project's (top CMakeLists.txt), which every shipped
file carries in its version resource; CHANGELOG.md must have a section for
it. The archive has no top folder: unpacked into a folder it gives the
DLLs and install.cmd there. Names are stored in code page 866, which the
zip folders of Windows (XP, 7) read, with the UTF-8 name in an Info-ZIP
Unicode Path field for 7-Zip, unzip and newer Windows.
"""

import argparse
import binascii
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
RECEIPT_TABLES = ("Check.dbf", "CheckZG.dbf", "CheckKN.dbf")   # what zv-tables writes
HOWS = {"copy", "optional", "text-1251", "text-bom", "tables"}


class ReleaseError(Exception):
    pass


def project_version(repo: Path) -> str:
    top = (repo / "CMakeLists.txt").read_text(encoding="utf-8")
    m = re.search(r"project\(\s*\w+\s+VERSION\s+([\d.]+)", top)
    if not m:
        raise ReleaseError("no project(... VERSION ...) in CMakeLists.txt")
    return m.group(1)


def check_changelog(repo: Path, version: str) -> None:
    text = (repo / "CHANGELOG.md").read_text(encoding="utf-8")
    if not re.search(rf"^## {re.escape(version)}\b", text, re.M):
        raise ReleaseError(f"CHANGELOG.md has no section '## {version}'")


def read_manifest(path: Path):
    """[(archive path, source, how, line number)]."""
    entries = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split()
        if len(parts) not in (2, 3) or (len(parts) == 3 and parts[2] not in HOWS):
            raise ReleaseError(f"{path.name}:{number}: ARCHIVE-PATH SOURCE [{'|'.join(sorted(HOWS))}]")
        entries.append((parts[0], parts[1], parts[2] if len(parts) == 3 else "copy", number))
    return entries


def expand(entries, repo: Path, dist: Path):
    """Each entry as (archive path, source file, how); * patterns expanded,
    dist/ sources taken from DIST. Raises for a missing file that is not optional."""
    files = []
    for archive, source, how, number in entries:
        from_dist = source.startswith("dist/")
        base = dist if from_dist else repo
        relative = source[len("dist/"):] if from_dist else source
        if "*" in relative:
            if not archive.endswith("/"):
                raise ReleaseError(f"manifest line {number}: a pattern needs a folder (ending in /)")
            folder = (base / relative).parent
            matches = sorted(p for p in folder.glob(Path(relative).name) if p.is_file()) if folder.is_dir() else []
            if not matches:
                raise ReleaseError(f"manifest line {number}: nothing matches {source}")
            files += [(archive + p.name, p, how, from_dist) for p in matches]
            continue
        path = base / relative
        if how == "tables":
            if not archive.endswith("/"):
                raise ReleaseError(f"manifest line {number}: tables go into a folder (ending in /)")
            files += [(archive + name, path, "tables", False) for name in RECEIPT_TABLES]
            continue
        if not path.is_file():
            if how == "optional":
                continue
            raise ReleaseError(f"manifest line {number}: {source} is missing"
                               + (" (run ./run build first)" if from_dist else ""))
        files.append((archive, path, how, from_dist))
    names = [f[0] for f in files]
    twice = sorted({n for n in names if names.count(n) > 1})
    if twice:
        raise ReleaseError(f"the manifest names {', '.join(twice)} twice")
    return files


def crlf(text: str) -> str:
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def write_tables(zv_tables: Path, source: Path, folder: Path) -> None:
    if not zv_tables.is_file():
        raise ReleaseError(f"{zv_tables} is missing (run ./run build first)")
    result = subprocess.run([str(zv_tables), str(source), str(folder)], capture_output=True, text=True)
    if result.returncode != 0:
        raise ReleaseError(f"zv-tables {source}: {result.stderr.strip()}")


def stage(files, dist: Path, version: str, zv_tables: Path):
    """Writes the sources that are not in dist/ into it at their archive
    paths (@VERSION@ in a text becomes the version). Returns [(archive path, file in dist)]."""
    for folder in ("docs", "samples"):
        shutil.rmtree(dist / folder, ignore_errors=True)
    packed = []
    written_tables = set()
    for archive, source, how, from_dist in files:
        if from_dist:
            packed.append((archive, source))
            continue
        target = dist / archive
        target.parent.mkdir(parents=True, exist_ok=True)
        if how == "tables":
            if target.parent not in written_tables:
                write_tables(zv_tables, source, target.parent)
                written_tables.add(target.parent)
        elif how in ("text-1251", "text-bom"):
            text = crlf(source.read_text(encoding="utf-8").replace("@VERSION@", version))
            target.write_bytes(text.encode("cp1251") if how == "text-1251"
                               else b"\xef\xbb\xbf" + text.encode("utf-8"))
        else:
            shutil.copyfile(source, target)
        packed.append((archive, target))
    return packed


class Cp866Name(zipfile.ZipInfo):
    """A member whose name is stored in code page 866 (no UTF-8 flag), with
    the UTF-8 name in an Info-ZIP Unicode Path extra field (0x7075)."""

    def _encodeFilenameFlags(self):  # noqa: N802 (zipfile's name)
        try:
            return self.filename.encode("ascii"), self.flag_bits
        except UnicodeEncodeError:
            return self.filename.encode("cp866"), self.flag_bits & ~0x800


def unicode_path_field(name: str) -> bytes:
    legacy = name.encode("cp866")
    utf8 = name.encode("utf-8")
    body = struct.pack("<BI", 1, binascii.crc32(legacy)) + utf8
    return struct.pack("<HH", 0x7075, len(body)) + body


def pack(packed, archive: Path) -> None:
    archive.parent.mkdir(parents=True, exist_ok=True)
    temporary = archive.with_suffix(".zip.part")
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        for name, path in packed:
            stamp = time.localtime(max(path.stat().st_mtime, 315532800))[:6]   # zip dates start in 1980
            info = Cp866Name(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            if not name.isascii():
                info.extra = unicode_path_field(name)
            out.writestr(info, path.read_bytes())
    os.replace(temporary, archive)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repo", type=Path, default=HERE.parents[1])
    parser.add_argument("--native-build", type=Path)
    parser.add_argument("--stage", type=Path)
    parser.add_argument("--out", type=Path)
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args(argv)
    repo = args.repo.resolve()
    dist = (args.stage or repo / "dist").resolve()
    try:
        version = project_version(repo)
        check_changelog(repo, version)
        files = expand(read_manifest(repo / "tools" / "release" / "manifest.txt"), repo, dist)
        if args.list:
            for archive, source, how, _ in files:
                print(f"{archive}  <-  {os.path.relpath(source, repo)}  ({how})")
            return 0
        native = (args.native_build or repo / "build" / "native").resolve()
        packed = stage(files, dist, version, native / "tools" / "tables" / "zv-tables")
        archive = args.out or dist / f"zelvar-drivers-{version}.zip"
        pack(packed, archive)
    except ReleaseError as problem:
        print(f"release: {problem}", file=sys.stderr)
        return 1
    total = sum(path.stat().st_size for _, path in packed)
    print(f"release: {archive} ({len(packed)} files, {total // 1024} KiB unpacked, "
          f"{archive.stat().st_size // 1024} KiB packed)")
    for name, _ in packed:
        print(f"  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
