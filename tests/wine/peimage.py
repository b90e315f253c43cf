"""A small reader of 32-bit PE files (the shipped DLLs and addinhost.exe), for
the checks of what ships: section names, the imported functions, the header
fields Windows XP's loader looks at, and the VERSIONINFO resource. Reads the
file itself, so it needs neither Wine nor objdump."""

from __future__ import annotations

import dataclasses
import struct
from pathlib import Path

RT_STRING = 6
RT_VERSION = 16


class PeError(ValueError):
    pass


@dataclasses.dataclass(frozen=True)
class Import:
    dll: str            # lower case, e.g. "kernel32.dll"
    name: str | None    # None for an import by ordinal
    ordinal: int | None

    def key(self) -> str:
        return self.name if self.name is not None else f"@{self.ordinal}"


@dataclasses.dataclass
class Section:
    name: str
    rva: int
    virtual_size: int
    raw_offset: int
    raw_size: int


@dataclasses.dataclass
class VersionInfo:
    file_version: tuple[int, int, int, int]
    product_version: tuple[int, int, int, int]
    file_type: int
    strings: dict[str, dict[str, str]]      # block ("041904e3") -> key -> value
    translations: list[tuple[int, int]]     # (language, code page)


class PeImage:
    def __init__(self, path: str | Path):
        self.path = Path(path)
        self.data = self.path.read_bytes()
        d = self.data
        if d[:2] != b"MZ":
            raise PeError(f"{self.path.name}: no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise PeError(f"{self.path.name}: no PE signature")
        (self.machine, count, _, symbols, nsymbols, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        if magic != 0x10B:
            raise PeError(f"{self.path.name}: not a 32-bit PE (optional header magic {magic:#x})")
        (self.os_version, self.image_version, self.subsystem_version) = (
            struct.unpack_from("<HH", d, opt + 40), struct.unpack_from("<HH", d, opt + 44),
            struct.unpack_from("<HH", d, opt + 48))
        self.subsystem = struct.unpack_from("<H", d, opt + 68)[0]
        ndirs = struct.unpack_from("<I", d, opt + 92)[0]
        self.directories = [struct.unpack_from("<II", d, opt + 96 + 8 * i) for i in range(ndirs)]
        strings_at = symbols + 18 * nsymbols if symbols else None
        self.sections = []
        first = opt + optional_size
        for i in range(count):
            raw_name, vsize, rva, rsize, roff = struct.unpack_from("<8sIIII", d, first + 40 * i)
            name = raw_name.rstrip(b"\0").decode("latin-1")
            if name.startswith("/") and name[1:].isdigit():
                # A long name lives in the COFF string table.
                if strings_at is None:
                    raise PeError(f"{self.path.name}: section name {name} without a string table")
                at = strings_at + int(name[1:])
                name = d[at:d.index(b"\0", at)].decode("latin-1")
            self.sections.append(Section(name, rva, vsize, roff, rsize))

    # -- addressing ----------------------------------------------------------

    def offset(self, rva: int) -> int:
        for s in self.sections:
            if s.rva <= rva < s.rva + max(s.virtual_size, s.raw_size):
                return s.raw_offset + rva - s.rva
        raise PeError(f"{self.path.name}: RVA {rva:#x} is in no section")

    def c_string(self, rva: int) -> str:
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def u32(self, rva: int) -> int:
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    # -- contents ------------------------------------------------------------

    def section_names(self) -> list[str]:
        return [s.name for s in self.sections]

    def imports(self) -> list[Import]:
        rva, size = self.directories[1] if len(self.directories) > 1 else (0, 0)
        found = []
        if not rva:
            return found
        at = rva
        while True:
            lookup, _, _, name_rva, first_thunk = struct.unpack_from("<IIIII", self.data, self.offset(at))
            if not name_rva and not first_thunk:
                break
            dll = self.c_string(name_rva).lower()
            thunk = lookup or first_thunk
            while True:
                entry = self.u32(thunk)
                if not entry:
                    break
                if entry & 0x80000000:
                    found.append(Import(dll, None, entry & 0xFFFF))
                else:
                    found.append(Import(dll, self.c_string(entry + 2), None))
                thunk += 4
            at += 20
        return found

    def resource(self, type_id: int) -> bytes | None:
        """The first resource of TYPE_ID (any name, any language)."""
        root, _ = self.directories[2] if len(self.directories) > 2 else (0, 0)
        if not root:
            return None
        base = self.offset(root)

        def entries(table_offset: int):
            named, ids = struct.unpack_from("<HH", self.data, base + table_offset + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, base + table_offset + 16 + 8 * i)
                yield ident, target

        for ident, target in entries(0):
            if ident != type_id or not target & 0x80000000:
                continue
            for _, by_name in entries(target & 0x7FFFFFFF):
                level = by_name
                while level & 0x80000000:
                    level = next(entries(level & 0x7FFFFFFF))[1]
                data_rva, data_size = struct.unpack_from("<II", self.data, base + level)
                at = self.offset(data_rva)
                return self.data[at:at + data_size]
        return None

    def string_table(self) -> dict[int, bytes]:
        """String resource number -> its UTF-16LE bytes, of every language. A
        block of RT_STRING named N holds strings 16 * (N - 1) to 16 * N - 1,
        each a 16-bit length and that many UTF-16 units; empty ones are absent."""
        root, _ = self.directories[2] if len(self.directories) > 2 else (0, 0)
        if not root:
            return {}
        base = self.offset(root)

        def entries(table_offset: int):
            named, ids = struct.unpack_from("<HH", self.data, base + table_offset + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, base + table_offset + 16 + 8 * i)

        found: dict[int, bytes] = {}
        for ident, target in entries(0):
            if ident != RT_STRING or not target & 0x80000000:
                continue
            for block, by_name in entries(target & 0x7FFFFFFF):
                for _, leaf in entries(by_name & 0x7FFFFFFF):
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + leaf)
                    at, end = self.offset(data_rva), self.offset(data_rva) + data_size
                    for n in range(16):
                        length = struct.unpack_from("<H", self.data, at)[0]
                        if length:
                            found[16 * (block - 1) + n] = self.data[at + 2:at + 2 + 2 * length]
                        at += 2 + 2 * length
                    if at > end:
                        raise PeError(f"{self.path.name}: string block {block} runs past its data")
        return found

    def version_info(self) -> VersionInfo | None:
        raw = self.resource(RT_VERSION)
        return parse_version_info(raw) if raw is not None else None


def _align4(n: int) -> int:
    return (n + 3) & ~3


def _block(data: bytes, at: int):
    """One node of a version resource: (key, value bytes, value is text, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    if length < 6 or at + length > len(data):
        raise PeError(f"version resource: bad block length {length} at {at}")
    end = at + length
    key_at = at + 6
    key_end = key_at
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_at:key_end].decode("utf-16-le")
    value_at = _align4(key_end + 2)
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = _align4(value_at + value_size)
    while child < end:
        node = _block(data, child)
        children.append(node)
        child = _align4(node[4])
    return key, value, kind == 1, children, end


def parse_version_info(data: bytes) -> VersionInfo:
    key, fixed, _, children, _ = _block(data, 0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        raise PeError(f"version resource: root {key!r} with {len(fixed)} bytes of fixed info")
    signature, _, fv_ms, fv_ls, pv_ms, pv_ls, _, _, _, file_type = struct.unpack_from("<10I", fixed)
    if signature != 0xFEEF04BD:
        raise PeError(f"version resource: fixed info signature {signature:#x}")

    def quad(ms: int, ls: int) -> tuple[int, int, int, int]:
        return ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF

    strings: dict[str, dict[str, str]] = {}
    translations: list[tuple[int, int]] = []
    for name, _, _, blocks, _ in children:
        if name == "StringFileInfo":
            for table, _, _, values, _ in blocks:
                strings[table.lower()] = {
                    k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _, _ in values}
        elif name == "VarFileInfo":
            for var, value, _, _, _ in blocks:
                if var == "Translation":
                    translations += [struct.unpack_from("<HH", value, i) for i in range(0, len(value) - 3, 4)]
    return VersionInfo(quad(fv_ms, fv_ls), quad(pv_ms, pv_ls), file_type, strings, translations)


def read_import_list(path: str | Path) -> dict[str, set[str]]:
    """The list of allowed imports: "[dll]" starts a DLL's part, then one
    function name a line, or "@N" for an import by ordinal N (a name may
    follow it as a note); "#" starts a comment."""
    allowed: dict[str, set[str]] = {}
    current = None
    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            current = allowed.setdefault(line[1:-1].strip().lower(), set())
        elif current is None:
            raise PeError(f"{path}:{number}: a function before the first [dll]")
        else:
            current.add(line.split()[0])
    return allowed
