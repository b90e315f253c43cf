#!/usr/bin/env python3
"""Writes docs/reference-<driver>.md for rivona, dislet and kassin.

The members (names, readability, writability, value kinds, parameter counts,
return values, and which method GetMethodName leaves out) come from the
drivers' member tables as zv-member-tables prints them (tools/members; built
with the native build), error codes and texts from the drivers' error
tables, and settings keys and event names from the objects' code. The prose
comes from tools/reference/descriptions/<driver>.md, keyed by the English name.

    make_reference.py            write the three documents
    make_reference.py --check    fail (exit 1) when a table name has no
                                 description, a description names nothing in
                                 the tables, or a committed document differs
                                 from what would be written now
    --root DIR                   the source tree (default: two levels up)
    --members FILE               the member tables as JSON (default: run
                                 build/native/tools/members/zv-member-tables)
"""

import argparse
import difflib
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
MEMBER_TABLES = os.path.join(DEFAULT_ROOT, "build", "native", "tools", "members", "zv-member-tables")


class TableError(Exception):
    """A table could not be read from the source."""


# --- the member tables ---

def read_members(path):
    """{driver: (names, ...)} from zv-member-tables' JSON: per driver the
    property and method names as (English, Russian), the property rows
    (kind, readable, writable), the method rows (parameters, returns) and the
    English name of the method GetMethodName leaves out (None)."""
    if path is None:
        if not os.path.exists(MEMBER_TABLES):
            raise TableError("no %s: build the native tree first (cmake --build build/native)" % MEMBER_TABLES)
        text = subprocess.run([MEMBER_TABLES, "json"], capture_output=True, text=True, check=True).stdout
    else:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    tables = {}
    for driver, table in json.loads(text).items():
        props = [(p["english"], p["russian"]) for p in table["properties"]]
        methods = [(m["english"], m["russian"]) for m in table["methods"]]
        ptable = [{"kind": p["kind"], "readable": p["readable"], "writable": p["writable"]}
                  for p in table["properties"]]
        mtable = [{"parameters": m["parameters"], "returns": m["returns"]} for m in table["methods"]]
        hidden = next((m["english"] for m in table["methods"] if not m["listed"]), None)
        tables[driver] = (props, methods, ptable, mtable, hidden)
    return tables


# --- reading C++ sources ---

def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def strip_comments(code):
    code = re.sub(r"/\*.*?\*/", "", code, flags=re.S)
    return re.sub(r"//[^\n]*", "", code)


_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "'": "'"}


def c_string(literal):
    """The value of the body of a C string literal (without the quotes)."""
    return re.sub(r"\\(.)", lambda m: _ESCAPES.get(m.group(1), m.group(1)), literal)


STRING = r'"((?:[^"\\]|\\.)*)"'


def split_top(body):
    """Splits an initializer body at the commas outside braces."""
    parts, depth, cur = [], 0, ""
    for ch in body:
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def array_body(code, name):
    m = re.search(r"\b" + name + r"\s*\[\s*\]\s*=\s*\{", code)
    if not m:
        raise TableError("no array " + name)
    depth, i = 1, m.end()
    while depth:
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
        i += 1
    return code[m.end():i - 1]


def enum_values(code, enum_name):
    """Name -> value of the enumerators of one enum (implicit values count on)."""
    m = re.search(r"\benum\s+" + enum_name + r"\b[^{]*\{([^}]*)\}", strip_comments(code))
    if not m:
        raise TableError("no enum " + enum_name)
    values, nxt = {}, 0
    for item in split_top(m.group(1)):
        if "=" in item:
            name, value = [x.strip() for x in item.split("=", 1)]
            nxt = int(value, 0)
        else:
            name = item.strip()
        values[name] = nxt
        nxt += 1
    return values


# --- the tables of each driver ---

def rivona_errors(root):
    """Code -> [(source, text)] for the device side and the object's own codes."""
    errors = {}
    device = strip_comments(read(root, "rivona/zelvar12/Zelvar12Errors.cpp"))
    for m in re.finditer(r"case\s+(-?\d+)\s*:\s*return\s+" + STRING, device):
        errors.setdefault(int(m.group(1)), []).append(("device", c_string(m.group(2))))
    header = read(root, "rivona/RivonaObject.h")
    codes = enum_values(header, "Code")
    source = strip_comments(read(root, "rivona/RivonaObject.cpp"))
    body = re.search(r"RivonaObject::CodeText\(int code\)\s*\{(.*?)\n\}", source, flags=re.S)
    if not body:
        raise TableError("no RivonaObject::CodeText")
    found = 0
    for m in re.finditer(r"case\s+(\w+)\s*:\s*t\s*=\s*" + STRING, body.group(1)):
        if m.group(1) not in codes:
            raise TableError("RivonaObject::CodeText: unknown code " + m.group(1))
        errors.setdefault(codes[m.group(1)], []).append(("object", c_string(m.group(2))))
        found += 1
    if not found or len(errors) < 10:
        raise TableError("rivona: the error tables were not found")
    # Every named code must have reached the table through one of the two readers.
    named = dict(enum_values(read(root, "rivona/zelvar12/Zelvar12Errors.h"), "ErrorCode"))
    named.update(codes)
    for name, code in named.items():
        if code not in errors:
            raise TableError("rivona: code %s (%d) has no text in the tables that were read" % (name, code))
    return {code: rows for code, rows in sorted(errors.items())}


def dislet_errors(root):
    codes = enum_values(read(root, "dislet/protocol/DisplayErrors.h"), "DisplayError")
    body = array_body(strip_comments(read(root, "dislet/protocol/DisplayErrors.cpp")), "kErrors")
    errors = {}
    for row in split_top(body):
        m = re.match(r"\{\s*(\w+)\s*,\s*('.'|0)\s*,.*?" + STRING, row, flags=re.S)
        if not m or m.group(1) not in codes:
            raise TableError("dislet: cannot read error row " + row)
        errors[codes[m.group(1)]] = [("display", c_string(m.group(3)), m.group(2).strip("'") if m.group(2) != "0" else "")]
    for name, code in codes.items():
        if code != 0 and code not in errors:
            raise TableError("dislet: code %s (%d) has no row in kErrors" % (name, code))
    return {code: rows for code, rows in sorted(errors.items())}


def kassin_errors(root):
    """(code -> text, the text of any other code, the codes of ResultCodes.h)."""
    source = strip_comments(read(root, "kassin/commands/ErrorTexts.cpp"))
    errors = {}
    for row in split_top(array_body(source, "kErrors")):
        m = re.match(r"\{\s*(-?\d+)\s*,\s*" + STRING + r"\s*\}", row)
        if not m:
            raise TableError("kassin: cannot read error row " + row)
        errors[int(m.group(1))] = c_string(m.group(2))
    other = re.search(r"kOther\s*=\s*text::utf8ToCp1251\(" + STRING, source)
    if not other:
        raise TableError("kassin: no text for other codes")
    own = {}
    for m in re.finditer(r"inline\s+constexpr\s+int\s+(\w+)\s*=\s*(-?\d+)\s*;",
                         read(root, "kassin/commands/ResultCodes.h")):
        own[int(m.group(2))] = m.group(1)
    return errors, c_string(other.group(1)), own


def rivona_settings(root):
    code = read(root, "rivona/RivonaSettings.cpp")
    names = {m.group(1): c_string(m.group(2)) for m in re.finditer(r"const\s+char\s+(\w+)\[\]\s*=\s*" + STRING, code)}
    file_name = re.search(r"kFileName\s*=\s*" + STRING, code)
    section = re.search(r"Section\(\)\s*\{[^}]*utf8ToCp1251\(" + STRING, code, flags=re.S)
    keys = []
    for m in re.finditer(r"store_\.read(Int|String)\(Section\(\),\s*(\w+),\s*(" + STRING + r"|-?\d+)\)", code):
        default = m.group(3)
        keys.append({"key": names[m.group(2)], "format": "integer" if m.group(1) == "Int" else "text",
                     "default": c_string(default[1:-1]) if default.startswith('"') else default})
    if not file_name or not section or not keys:
        raise TableError("rivona: the settings file was not found")
    return {"file": c_string(file_name.group(1)), "section": c_string(section.group(1)), "keys": keys}


def dislet_settings(root):
    code = read(root, "dislet/DisplayObject.cpp")
    keys = [{"key": c_string(m.group(1)), "default": None}
            for m in re.finditer(r"profile\.read\(" + STRING, code)]
    if not keys:
        raise TableError("dislet: no profile keys")
    return {"keys": keys}


def kassin_settings(root):
    code = read(root, "kassin/KassinObject.cpp")
    names = {m.group(1): c_string(m.group(2)) for m in re.finditer(r"const\s+char\s+(\w+)\[\]\s*=\s*" + STRING, code)}
    table = re.search(r"kProfileSettings\[\]\s*=\s*\{(.*?)\n\};", code, flags=re.S)
    keys = [{"key": c_string(m.group(1)), "default": m.group(2)}
            for m in re.finditer(r"\{\s*" + STRING + r",\s*&ModuleSettings::\w+,\s*(-?\d+)\s*\}",
                                 table.group(1) if table else "")]
    if not keys:
        raise TableError("kassin: no profile keys")
    events = {"source": names["kEventSource"], "events": [names["kBarcodeEvent"], names["kPrintEvent"]],
              "print_text": names["kPrintRequestText"]}
    return {"keys": keys}, events


# --- descriptions ---

def read_descriptions(path):
    """Blocks "## kind Key" with "field: value" lines, then free text.
    Returns {(kind, key): {"fields": {...}, "text": str}}."""
    blocks, order, current = {}, [], None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for line in lines:
        m = re.match(r"^## (\w+) (.+?)\s*$", line)
        if m:
            current = (m.group(1), m.group(2))
            if current in blocks:
                raise TableError("%s: %s %s is described twice" % (path, current[0], current[1]))
            blocks[current] = {"fields": {}, "text": [], "in_text": False}
            order.append(current)
            continue
        if current is None:
            continue
        block = blocks[current]
        f_m = re.match(r"^([a-z]+): (.*)$", line)
        if f_m and not block["in_text"]:
            block["fields"][f_m.group(1)] = f_m.group(2).strip()
        elif line.strip() or block["text"]:
            block["in_text"] = block["in_text"] or bool(line.strip())
            block["text"].append(line)
    for block in blocks.values():
        block["text"] = "\n".join(block["text"]).strip()
        del block["in_text"]
    return blocks


# --- writing ---

KINDS = {"Integer": "целое (VT_I4)", "Real": "число (VT_R8)", "Text": "строка (VT_BSTR)"}

OUTCOMES = {
    "done": "[выполнено](outcomes.md)",
    "not-done": "[не выполнено](outcomes.md)",
    "unknown": "**[неизвестно](outcomes.md)**",
    "maybe": "[могло выполниться, повтор безвреден](outcomes.md)",
    "partly": "[не выполнено или выполнено частично](outcomes.md)",
    "depends": "[зависит от метода](outcomes.md)",
    "none": "—",
}


def cell(text):
    return text.replace("|", "\\|").replace("\r\n", " ").replace("\n", " ")


def quoted(text):
    return "«" + cell(text) + "»" if text else "(пусто)"


def need(desc, kind, key, problems, fields=()):
    block = desc.get((kind, key))
    if block is None:
        problems.append("no description for %s %s" % (kind, key))
        return {"fields": {f: "?" for f in fields}, "text": ""}
    for f in fields:
        if f not in block["fields"]:
            problems.append("%s %s: no field %r" % (kind, key, f))
    return block


class Doc:
    def __init__(self):
        self.lines = []

    def add(self, *lines):
        self.lines.extend(lines)

    def text(self):
        return "\n".join(self.lines).rstrip("\n") + "\n"


def write_intro(doc, desc, driver, problems):
    intro = need(desc, "intro", driver, problems, ("title",))
    doc.add("# " + intro["fields"].get("title", driver), "",
            "<!-- Создан tools/reference/make_reference.py из таблиц драйвера и из "
            "tools/reference/descriptions/%s.md; не правьте вручную. -->" % driver, "",
            intro["text"], "")


def write_properties(doc, desc, names, table, problems):
    if len(names) != len(table):
        problems.append("the name table has %d properties, the member table %d" % (len(names), len(table)))
    doc.add("## Свойства (Properties)", "",
            "| № | Имя | English | Тип | Доступ | По умолчанию | Значение |",
            "|---|---|---|---|---|---|---|")
    for i, ((english, russian), info) in enumerate(zip(names, table)):
        block = need(desc, "property", english, problems, ("default",))
        access = ("чтение" if info["readable"] else "") + (" и запись" if info["writable"] else "")
        access = access.strip() or "нет"
        if info["writable"] and not info["readable"]:
            access = "запись"
        doc.add("| %d | `%s` | `%s` | %s | %s | %s | %s |" % (
            i, russian, english, KINDS.get(info["kind"], info["kind"]), access,
            cell(block["fields"].get("default", "")), cell(block["text"])))
    doc.add("")


def write_methods(doc, desc, names, table, prop_names, problems, hidden=None):
    if len(names) != len(table):
        problems.append("the name table has %d methods, the member table %d" % (len(names), len(table)))
    english_props = {e for e, _ in prop_names}
    russian_of = dict(prop_names)
    doc.add("## Методы (Methods)", "")
    for i, ((english, russian), info) in enumerate(zip(names, table)):
        block = need(desc, "method", english, problems, ("sends",))
        f = block["fields"]
        kind = "функция" if info["returns"] else "процедура"
        doc.add("### %d. `%s` (`%s`)" % (i, russian, english), "")
        if english == hidden:
            doc.add("*Имени этого метода нет в ответе `GetMethodName` (хост не покажет его в списке), "
                    "но `LookupMethod` находит оба имени, и вызов работает.*", "")
        params = f.get("params", "")
        if info["parameters"] == 0:
            if params:
                problems.append("method %s: the table says no parameters, the description gives %r" % (english, params))
            doc.add("- Вызов: %s без параметров" % kind)
        else:
            described = [p.strip() for p in params.split(";") if p.strip()]
            if len(described) != info["parameters"]:
                problems.append("method %s: %d parameters in the table, %d described" %
                                (english, info["parameters"], len(described)))
            doc.add("- Вызов: %s, параметров: %d" % (kind, info["parameters"]))
            for n, p in enumerate(described, 1):
                doc.add("  %d. %s" % (n, p))
        result = f.get("result", "")
        if info["returns"]:
            if not result:
                problems.append("method %s returns a value: no field 'result'" % english)
            doc.add("- Результат: " + result)
        elif result:
            problems.append("method %s returns no value, the description gives a result" % english)
        doc.add("- Отправляет: " + f.get("sends", ""))
        for field, label in (("reads", "Читает свойства"), ("sets", "Устанавливает свойства")):
            listed = [p.strip() for p in f.get(field, "").split(",") if p.strip() and p.strip() != "—"]
            for p in listed:
                if p not in english_props:
                    problems.append("method %s: %s names %r, which is no property" % (english, field, p))
            doc.add("- %s: %s" % (label, ", ".join("`%s` (`%s`)" % (russian_of.get(p, p), p) for p in listed) or "—"))
        if block["text"]:
            doc.add("", block["text"])
        doc.add("")


def write_errors(doc, rows, desc, problems, intro_key):
    """rows: (code, text, note) in order."""
    intro = desc.get(("errors", intro_key))
    doc.add("## Коды ошибок (Error codes)", "")
    if intro:
        doc.add(intro["text"], "")
    doc.add("| Код | Текст | Исход | Что делать |", "|---|---|---|---|")
    for code, text, note in rows:
        block = need(desc, "error", str(code), problems, ("outcome",))
        outcome = block["fields"].get("outcome", "")
        if outcome not in OUTCOMES:
            problems.append("error %s: unknown outcome %r (one of %s)" % (code, outcome, ", ".join(OUTCOMES)))
        what = block["text"]
        if "text" in block["fields"]:  # what the driver answers, where it is not the table's text
            text = block["fields"]["text"]
        if note:
            what = (note + " " + what).strip()
        doc.add("| %s | %s | %s | %s |" % (code, text, OUTCOMES.get(outcome, outcome), cell(what)))
    doc.add("")


def check_extra(desc, known, problems):
    for kind, key in desc:
        if (kind, key) not in known:
            problems.append("the description of %s %s names nothing in the driver's tables" % (kind, key))


def write_block(doc, desc, kind, key, problems):
    block = need(desc, kind, key, problems)
    if block["text"]:
        doc.add(block["text"], "")


def build_rivona(root, members, desc, problems):
    props, methods, ptable, mtable, hidden = members
    errors = rivona_errors(root)
    settings = rivona_settings(root)
    doc = Doc()
    write_intro(doc, desc, "rivona", problems)
    write_properties(doc, desc, props, ptable, problems)
    write_methods(doc, desc, methods, mtable, props, problems, hidden=hidden)
    rows = []
    for code, sources in errors.items():
        texts = []
        for _, text in sources:
            if text not in texts:
                texts.append(text)
        if not any(texts):
            continue
        who = sorted({s for s, _ in sources})
        note = {"device": "", "object": "Код компоненты."}.get(who[0], "") if len(who) == 1 else ""
        rows.append((code, " / ".join(quoted(t) for t in texts), note))
    write_errors(doc, rows, desc, problems, "rivona")
    doc.add("## Настройки (Settings)", "",
            "Файл «%s» в папке Windows, раздел «%s»:" % (settings["file"], settings["section"]), "",
            "| Ключ | Формат | Если ключа нет | Значение |", "|---|---|---|---|")
    for key in settings["keys"]:
        block = need(desc, "setting", key["key"], problems)
        doc.add("| `%s` | %s | %s | %s |" % (key["key"], "целое" if key["format"] == "integer" else "строка",
                                           quoted(key["default"]) if key["format"] == "text" else key["default"],
                                           cell(block["text"])))
    doc.add("")
    write_block(doc, desc, "section", "settings", problems)
    doc.add("## События (Events)", "")
    write_block(doc, desc, "section", "events", problems)
    known = {("intro", "rivona"), ("errors", "rivona"), ("section", "settings"), ("section", "events")}
    known |= {("property", e) for e, _ in props} | {("method", e) for e, _ in methods}
    known |= {("error", str(c)) for c, _, _ in rows} | {("setting", k["key"]) for k in settings["keys"]}
    check_extra(desc, known, problems)
    return doc.text()


def build_dislet(root, members, desc, problems):
    props, methods, ptable, mtable, hidden = members
    errors = dislet_errors(root)
    settings = dislet_settings(root)
    doc = Doc()
    write_intro(doc, desc, "dislet", problems)
    write_properties(doc, desc, props, ptable, problems)
    write_methods(doc, desc, methods, mtable, props, problems, hidden=hidden)
    rows = [(0, "(пусто)", "")]
    for code, ((_, text, letter),) in errors.items():
        rows.append((code, quoted(text), "Дисплей ответил NAK на команду с буквой ответа «%s»." % letter if letter else ""))
    write_errors(doc, rows, desc, problems, "dislet")
    doc.add("## Настройки (Settings)", "", "Профиль хоста «AddInDisplay»:", "",
            "| Ключ | Значение |", "|---|---|")
    for key in settings["keys"]:
        block = need(desc, "setting", key["key"], problems)
        doc.add("| `%s` | %s |" % (key["key"], cell(block["text"])))
    doc.add("")
    write_block(doc, desc, "section", "settings", problems)
    doc.add("## События (Events)", "")
    write_block(doc, desc, "section", "events", problems)
    known = {("intro", "dislet"), ("errors", "dislet"), ("section", "settings"), ("section", "events")}
    known |= {("property", e) for e, _ in props} | {("method", e) for e, _ in methods}
    known |= {("error", str(c)) for c, _, _ in rows} | {("setting", k["key"]) for k in settings["keys"]}
    check_extra(desc, known, problems)
    return doc.text()


def build_kassin(root, members, desc, problems):
    props, methods, ptable, mtable, hidden = members
    texts, other, own = kassin_errors(root)
    settings, events = kassin_settings(root)
    doc = Doc()
    write_intro(doc, desc, "kassin", problems)
    write_properties(doc, desc, props, ptable, problems)
    write_methods(doc, desc, methods, mtable, props, problems, hidden=hidden)
    rows = []
    for code in sorted(set(texts) | set(own)):
        text = texts.get(code, other)
        if code == 0:
            note = ""
        elif code in own:
            note = "Проверка драйвера или отказ ККМ." if 1 <= code <= 37 else "Код драйвера."
        else:
            note = "Код ККМ."
        rows.append((code, quoted(text), note))
    rows.append(("другой", quoted(other), "Любой другой код."))
    write_errors(doc, rows, desc, problems, "kassin")
    doc.add("## Настройки (Settings)", "", "Профиль хоста «Sample AddIn Profile Name»:", "",
            "| Ключ | Если не читается | Значение |", "|---|---|---|")
    for key in settings["keys"]:
        block = need(desc, "setting", key["key"], problems)
        doc.add("| `%s` | %s | %s |" % (key["key"], key["default"], cell(block["text"])))
    doc.add("")
    write_block(doc, desc, "section", "settings", problems)
    doc.add("## События (Events)", "", "Источник «%s»:" % events["source"], "",
            "| Событие | Данные | Когда |", "|---|---|---|")
    for name in events["events"]:
        block = need(desc, "event", name, problems, ("data",))
        doc.add("| «%s» | %s | %s |" % (name, cell(block["fields"].get("data", "")), cell(block["text"])))
    doc.add("")
    write_block(doc, desc, "section", "events", problems)
    known = {("intro", "kassin"), ("errors", "kassin"), ("section", "settings"), ("section", "events")}
    known |= {("property", e) for e, _ in props} | {("method", e) for e, _ in methods}
    known |= {("error", str(c)) for c, _, _ in rows} | {("setting", k["key"]) for k in settings["keys"]}
    known |= {("event", e) for e in events["events"]}
    check_extra(desc, known, problems)
    return doc.text()


DRIVERS = {"rivona": build_rivona, "dislet": build_dislet, "kassin": build_kassin}


def generate(root, descriptions_dir, members_json=None):
    """{driver: (document text, [problems])}"""
    members = read_members(members_json)
    out = {}
    for driver, build in DRIVERS.items():
        problems = []
        if driver not in members:
            raise TableError("the member tables have no driver " + driver)
        path = os.path.join(descriptions_dir, driver + ".md")
        if os.path.exists(path):
            desc = read_descriptions(path)
        else:
            desc = {}
            problems.append("no description file " + path)
        out[driver] = (build(root, members[driver], desc, problems), problems)
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--root", default=DEFAULT_ROOT)
    parser.add_argument("--descriptions", default=None, help="folder of <driver>.md (default: beside this script)")
    parser.add_argument("--docs", default=None, help="folder of the documents (default: ROOT/docs)")
    parser.add_argument("--members", default=None, help="the member tables as JSON (default: run zv-member-tables)")
    args = parser.parse_args(argv)
    descriptions = args.descriptions or os.path.join(HERE, "descriptions")
    docs = args.docs or os.path.join(args.root, "docs")
    try:
        results = generate(args.root, descriptions, args.members)
    except (TableError, OSError, subprocess.CalledProcessError, ValueError, KeyError) as e:
        print("make_reference: " + str(e), file=sys.stderr)
        return 1
    failed = False
    for driver, (text, problems) in results.items():
        for p in problems:
            print("%s: %s" % (driver, p), file=sys.stderr)
            failed = True
        path = os.path.join(docs, "reference-%s.md" % driver)
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    committed = f.read()
            except OSError:
                committed = None
            if committed != text:
                failed = True
                print("%s: %s differs from what the generator writes now (run %s):" %
                      (driver, os.path.relpath(path, args.root), os.path.relpath(__file__, args.root)),
                      file=sys.stderr)
                diff = difflib.unified_diff((committed or "").splitlines(), text.splitlines(),
                                            "committed", "generated", lineterm="", n=1)
                for n, line in enumerate(diff):
                    if n >= 40:
                        print("...", file=sys.stderr)
                        break
                    print(line, file=sys.stderr)
        elif not problems:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if failed and not args.check:
        print("make_reference: nothing written for the drivers with problems", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
