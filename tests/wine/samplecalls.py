"""Turns a 1С 7.7 sample module (samples/*.txt) into the calls it makes, as a
host stand-in script, so that the sample's own calls can run against the
simulators. The module's syntax cannot be checked here; this reads the
plain subset the samples keep to:

- `Перем`, procedures and functions with parameters, assignments, calls,
  `Если ... ИначеЕсли ... Иначе ... КонецЕсли`, `Возврат`;
- expressions of literals, variables, `+ - * /`, comparisons, `И ИЛИ НЕ`.

Conditions are not decided: every branch's calls are made, in the order of
the text, and `Возврат` does not end a procedure (so a check after each call
becomes a read of the error member after each call). A user procedure
called from another is walked at its call, with its parameters bound.
Component objects (`СоздатьОбъект("AddIn.X")`) turn their property reads,
writes and method calls into `get`, `set`, `func` (a call whose value is
used) and `proc` (a call as a statement) lines; the host makes the same
distinction. The host's table object (`СоздатьОбъект("XBase")`) is kept as
the tables it writes (path, fields, rows), which the caller writes as files
before the script runs. Arguments of component calls must be known values:
a literal, or a variable or parameter holding one, or a sum of them.
"""

import re
from dataclasses import dataclass, field


class TranslationError(Exception):
    pass


KEYWORDS = {"перем", "процедура", "функция", "конецпроцедуры", "конецфункции", "если", "тогда",
            "иначеесли", "иначе", "конецесли", "возврат", "и", "или", "не", "экспорт",
            "пока", "для", "цикл", "конеццикла"}

TOKEN = re.compile(r'\s+|//[^\n]*|"(?:[^"]|"")*"|\d+(?:\.\d+)?|[^\W\d]\w*|<>|<=|>=|[=<>+\-*/(),;.]')


def tokenize(text: str):
    tokens, pos, line = [], 0, 1
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise TranslationError(f"line {line}: cannot read {text[pos:pos + 20]!r}")
        t = m.group(0)
        if t.strip() and not t.startswith("//"):
            tokens.append((t, line))
        line += t.count("\n")
        pos = m.end()
    tokens.append(("", line))
    return tokens


def word(token: str) -> str:
    return token.lower()


# ---- parser -------------------------------------------------------------

class Parser:
    def __init__(self, text: str):
        self.tokens = tokenize(text)
        self.i = 0

    def peek(self, k=0):
        return self.tokens[self.i + k][0]

    def line(self):
        return self.tokens[self.i][1]

    def take(self, expected=None):
        t = self.peek()
        if expected is not None and word(t) != word(expected):
            raise TranslationError(f"line {self.line()}: {expected!r} expected, not {t!r}")
        self.i += 1
        return t

    def at(self, *words):
        return word(self.peek()) in words

    def module(self):
        procedures, main = {}, []
        while self.peek() != "":
            if self.at("процедура", "функция"):
                is_function = self.at("функция")
                self.take()
                name = self.take()
                self.take("(")
                params = []
                while self.peek() != ")":
                    params.append(self.take())
                    if self.peek() == ",":
                        self.take()
                self.take(")")
                if self.at("экспорт"):
                    self.take()
                end = "конецфункции" if is_function else "конецпроцедуры"
                body = self.block(end)
                self.take()
                procedures[name] = (params, body, is_function)
            else:
                main.extend(self.block(None, one=True))
        return procedures, main

    def block(self, *ends, one=False):
        body = []
        while not self.at(*[e for e in ends if e]) and self.peek() != "":
            body.append(self.statement())
            if one:
                break
        return body

    def statement(self):
        line = self.line()
        if self.at("перем"):
            self.take()
            names = [self.take()]
            while self.peek() == ",":
                self.take()
                names.append(self.take())
            self.take(";")
            return ("var", line, names)
        if self.at("пока", "для", "цикл"):
            raise TranslationError(f"line {line}: loops are not in the samples' subset")
        if self.at("если"):
            self.take()
            branches = []
            condition = self.expression()
            self.take("тогда")
            branches.append((condition, self.block("иначеесли", "иначе", "конецесли")))
            otherwise = []
            while self.at("иначеесли"):
                self.take()
                condition = self.expression()
                self.take("тогда")
                branches.append((condition, self.block("иначеесли", "иначе", "конецесли")))
            if self.at("иначе"):
                self.take()
                otherwise = self.block("конецесли")
            self.take("конецесли")
            self.take(";")
            return ("if", line, branches, otherwise)
        if self.at("возврат"):
            self.take()
            value = None if self.peek() == ";" else self.expression()
            self.take(";")
            return ("return", line, value)
        target = self.postfix()
        if self.peek() == "=":
            self.take()
            value = self.expression()
            self.take(";")
            if target[0] not in ("name", "member"):
                raise TranslationError(f"line {line}: cannot assign to this")
            return ("assign", line, target, value)
        self.take(";")
        if target[0] not in ("call", "method"):
            raise TranslationError(f"line {line}: a statement that is not a call")
        return ("call", line, target)

    def expression(self):
        left = self.conjunction()
        while self.at("или"):
            self.take()
            left = ("or", left, self.conjunction())
        return left

    def conjunction(self):
        left = self.negation()
        while self.at("и"):
            self.take()
            left = ("and", left, self.negation())
        return left

    def negation(self):
        if self.at("не"):
            self.take()
            return ("not", self.negation())
        return self.comparison()

    def comparison(self):
        left = self.sum()
        while self.peek() in ("=", "<>", "<", ">", "<=", ">="):
            op = self.take()
            left = ("compare", op, left, self.sum())
        return left

    def sum(self):
        left = self.product()
        while self.peek() in ("+", "-"):
            op = self.take()
            left = ("binary", op, left, self.product())
        return left

    def product(self):
        left = self.unary()
        while self.peek() in ("*", "/"):
            op = self.take()
            left = ("binary", op, left, self.unary())
        return left

    def unary(self):
        if self.peek() == "-":
            self.take()
            return ("negate", self.unary())
        return self.postfix()

    def arguments(self):
        self.take("(")
        args = []
        while self.peek() != ")":
            args.append(self.expression())
            if self.peek() == ",":
                self.take()
        self.take(")")
        return args

    def postfix(self):
        t = self.peek()
        line = self.line()
        if t.startswith('"'):
            self.take()
            node = ("literal", t[1:-1].replace('""', '"'))
        elif t[:1].isdigit():
            self.take()
            node = ("literal", float(t) if "." in t else int(t))
        elif t == "(":
            self.take()
            node = self.expression()
            self.take(")")
        elif t and (t[0].isalpha() or t[0] == "_") and word(t) not in KEYWORDS:
            self.take()
            node = ("call", line, t, self.arguments()) if self.peek() == "(" else ("name", t)
        else:
            raise TranslationError(f"line {line}: unexpected {t!r}")
        while self.peek() == ".":
            self.take()
            member = self.take()
            if self.peek() == "(":
                node = ("method", line, node, member, self.arguments())
            else:
                node = ("member", line, node, member)
        return node


# ---- values ------------------------------------------------------------

class Unknown:
    def __repr__(self):
        return "?"


UNKNOWN = Unknown()


@dataclass
class Component:
    progid: str


@dataclass
class Table:
    """What the sample writes with one XBase object."""
    fields: list = field(default_factory=list)     # (name, type, length, decimals)
    path: str | None = None
    rows: list = field(default_factory=list)       # dict field -> value
    row: dict | None = None
    closed: bool = False


@dataclass
class Call:
    """One member access of a component: kind get/set/proc/func, name, arguments."""
    progid: str
    kind: str
    name: str
    args: tuple
    line: int


@dataclass
class Translation:
    script: list = field(default_factory=list)
    calls: list = field(default_factory=list)
    tables: list = field(default_factory=list)
    loaded: list = field(default_factory=list)      # ЗагрузитьВнешнююКомпоненту paths
    messages: list = field(default_factory=list)
    handled_events: set = field(default_factory=set)


def script_value(value, line) -> str:
    if isinstance(value, bool) or value is None or value is UNKNOWN \
            or isinstance(value, (Component, Table)):
        raise TranslationError(f"line {line}: an argument that is not a known number or text: {value!r}")
    if isinstance(value, str):
        escaped = value.replace("\\", "\\\\").replace('"', '\\"')
        return f'"{escaped}"'
    if isinstance(value, float) and not value.is_integer():
        return f"r8:{value!r}"
    return str(int(value))


def text_of(value) -> str:
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


class Translator:
    HANDLER = "ОбработкаВнешнегоСобытия"

    def __init__(self, text: str, overrides=None, pause_ms: int = 0):
        self.procedures, self.main = Parser(text).module()
        self.pause_ms = pause_ms
        self.overrides = dict(overrides or {})
        self.variables = {}
        self.scopes = []
        self.out = Translation()
        self.depth = 0
        self.handler_events()

    # -- entry points --
    def run(self, entries) -> Translation:
        """Walks the module's main part, then each entry: a procedure name, a
        (name, arguments) pair, or
        ("events", MS): pump the host's messages for MS and list the events
        (the host would pass them to the event handler). With a pause, the
        script sleeps that long before each entry, as a cashier between two
        buttons (so a device's screen after each one can be seen)."""
        self.walk(self.main)
        for entry in entries:
            if self.pause_ms:
                self.out.script.append(f"sleep {self.pause_ms}")
            if isinstance(entry, tuple) and entry[0] == "events":
                self.out.script += [f"pump {entry[1]}", "events"]
                continue
            name, args = entry if isinstance(entry, tuple) else (entry, [])
            if name not in self.procedures:
                raise TranslationError(f"the module has no procedure {name}")
            self.call_user(name, list(args), 0)
        return self.out

    def handler_events(self):
        if self.HANDLER not in self.procedures:
            return
        params, body, _ = self.procedures[self.HANDLER]
        source, event = params[0], params[1]

        def literals(node, found):
            if isinstance(node, tuple):
                if node[0] == "compare" and node[1] == "=" and node[2][0] == "name" and node[3][0] == "literal":
                    found[node[2][1]] = node[3][1]
                for part in node[1:]:
                    literals(part, found)
            elif isinstance(node, list):
                for part in node:
                    literals(part, found)

        for statement in body:
            if statement[0] == "if":
                for condition, _ in statement[2]:
                    found = {}
                    literals(condition, found)
                    if source in found and event in found:
                        self.out.handled_events.add((found[source], found[event]))

    # -- statements --
    def walk(self, body):
        result = None
        for statement in body:
            kind, line = statement[0], statement[1]
            if kind == "var":
                for name in statement[2]:
                    self.variables.setdefault(name, None)
            elif kind == "assign":
                _, _, target, expression = statement
                value = self.eval(expression)
                if target[0] == "name":
                    name = target[1]
                    if name in self.overrides:
                        value = self.overrides[name]
                    self.assign(name, value)
                else:
                    self.set_member(target, value, line)
            elif kind == "call":
                self.eval(statement[2], as_statement=True)
            elif kind == "if":
                for condition, branch in statement[2]:
                    self.eval(condition)
                    value = self.walk(branch)
                    result = value if result is None else result
                value = self.walk(statement[3])
                result = value if result is None else result
            elif kind == "return":
                value = self.eval(statement[2]) if statement[2] is not None else None
                result = value if result is None else result
        return result

    def assign(self, name, value):
        for scope in reversed(self.scopes):
            if name in scope:
                scope[name] = value
                return
        self.variables[name] = value

    def lookup(self, name, line):
        for scope in reversed(self.scopes):
            if name in scope:
                return scope[name]
        if name in self.variables:
            return UNKNOWN if self.variables[name] is None else self.variables[name]
        raise TranslationError(f"line {line}: {name} has no value")

    # -- members --
    def set_member(self, target, value, line):
        _, _, obj_node, member = target
        obj = self.eval(obj_node)
        if isinstance(obj, Component):
            self.emit(obj, "set", member, (value,), line)
        elif isinstance(obj, Table):
            if obj.row is None:
                raise TranslationError(f"line {line}: a field set before Добавить()")
            if member not in [f[0] for f in obj.fields]:
                raise TranslationError(f"line {line}: the table has no field {member}")
            obj.row[member] = value
        else:
            raise TranslationError(f"line {line}: {member} set on something that is not an object")

    def emit(self, component, kind, name, args, line):
        values = " ".join(script_value(a, line) for a in args)
        self.out.script.append(f"{kind} {name} {values}".rstrip())
        self.out.calls.append(Call(component.progid, kind, name, tuple(args), line))

    def table_method(self, table, name, args, line):
        if name == "ДобавитьПоле":
            field_name, kind, length, decimals = args
            table.fields.append((field_name, kind, int(length), int(decimals)))
        elif name == "СоздатьФайл":
            table.path = args[0]
        elif name == "Добавить":
            table.row = {}
        elif name == "Записать":
            table.rows.append(table.row)
            table.row = None
        elif name == "ЗакрытьФайл":
            if table.path is None:
                raise TranslationError(f"line {line}: ЗакрытьФайл without СоздатьФайл")
            table.closed = True
            self.out.tables.append(table)
        else:
            raise TranslationError(f"line {line}: XBase.{name} is not in the samples' subset")
        return None

    # -- calls --
    def call_user(self, name, args, line):
        params, body, _ = self.procedures[name]
        if len(args) > len(params):
            raise TranslationError(f"line {line}: {name} takes {len(params)} parameters")
        self.depth += 1
        if self.depth > 20:
            raise TranslationError(f"line {line}: {name} calls itself")
        self.scopes.append(dict(zip(params, list(args) + [UNKNOWN] * (len(params) - len(args)))))
        try:
            return self.walk(body)
        finally:
            self.scopes.pop()
            self.depth -= 1

    def builtin(self, name, args, line):
        key = name.lower()
        if key == "загрузитьвнешнююкомпоненту":
            self.out.loaded.append(args[0])
            return 1
        if key == "создатьобъект":
            kind = args[0]
            if kind == "XBase":
                return Table()
            if isinstance(kind, str) and kind.startswith("AddIn."):
                self.out.script += [f"create {kind}", "init"]
                return Component(kind)
            raise TranslationError(f"line {line}: СоздатьОбъект({kind!r}) is not in the samples' subset")
        if key in ("сообщить", "предупреждение"):
            self.out.messages.append(text_of(args[0]) if args and args[0] is not UNKNOWN else "?")
            return None
        if key == "статусвозврата":
            return None
        if key == "формат":
            number, form = args
            m = re.fullmatch(r"Ч(\d+)\.(\d+)", form) if isinstance(form, str) else None
            if m is None:
                raise TranslationError(f"line {line}: Формат({form!r}) is not in the samples' subset")
            if number is UNKNOWN:
                return UNKNOWN
            return f"{float(number):{int(m.group(1))}.{int(m.group(2))}f}"
        if key == "врег":
            return args[0].upper() if isinstance(args[0], str) else UNKNOWN
        raise TranslationError(f"line {line}: unknown function {name}")

    def eval(self, node, as_statement=False):
        kind = node[0]
        if kind == "literal":
            return node[1]
        if kind == "name":
            return self.lookup(node[1], 0)
        if kind == "call":
            _, line, name, arg_nodes = node
            args = [self.eval(a) for a in arg_nodes]
            if name in self.procedures:
                return self.call_user(name, args, line)
            return self.builtin(name, args, line)
        if kind == "method":
            _, line, obj_node, name, arg_nodes = node
            obj = self.eval(obj_node)
            args = [self.eval(a) for a in arg_nodes]
            if isinstance(obj, Component):
                self.emit(obj, "proc" if as_statement else "func", name, args, line)
                return UNKNOWN
            if isinstance(obj, Table):
                return self.table_method(obj, name, args, line)
            raise TranslationError(f"line {line}: {name}() called on something that is not an object")
        if kind == "member":
            _, line, obj_node, name = node
            obj = self.eval(obj_node)
            if isinstance(obj, Component):
                self.emit(obj, "get", name, (), line)
                return UNKNOWN
            raise TranslationError(f"line {line}: .{name} read from something that is not a component")
        if kind == "binary":
            _, op, left_node, right_node = node
            left, right = self.eval(left_node), self.eval(right_node)
            if left is UNKNOWN or right is UNKNOWN:
                return UNKNOWN
            if op == "+" and isinstance(left, str):
                return left + text_of(right)
            if isinstance(left, (int, float)) and isinstance(right, (int, float)):
                return {"+": left + right, "-": left - right, "*": left * right,
                        "/": left / right if right else UNKNOWN}[op]
            return UNKNOWN
        if kind == "negate":
            value = self.eval(node[1])
            return -value if isinstance(value, (int, float)) else UNKNOWN
        if kind in ("compare", "and", "or", "not"):
            for part in node[1:]:
                if isinstance(part, tuple):
                    self.eval(part)
            return UNKNOWN
        raise TranslationError(f"cannot evaluate {kind}")


def translate(text: str, entries, overrides=None, pause_ms: int = 0) -> Translation:
    return Translator(text, overrides, pause_ms).run(entries)


def read_sample(path) -> str:
    """A shipped sample: code page 1251 with CRLF; a source one: UTF-8."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1251").replace("\r\n", "\n")


# The entries each sample's comment names for its buttons, in a working order.
ENTRIES = {
    "rivona.txt": ["ПриОткрытии", "ПечатьЧекаККМ"],
    "dislet.txt": ["ПриОткрытии", "Приветствие", ("ПоказатьИтог", [1234.5]), "Очистка", "ПриЗакрытии"],
    "kassin.txt": ["ПриОткрытии", "Продажа", ("events", 4000), "КонецСмены"],
}
