"""The kassin part of the demo: a sale on the simulated register ЗЕЛВАР-15
through kassin.dll and the host stand-in, a barcode scanned at the register
arriving as an external event, then the shift read back off the control tape
and summed into the cash in the drawer. tools/demo/demo.py calls demo()."""

from pathlib import Path

from hostscript import ScriptRun, addinhost

REGISTER_PORT = 2
PROFILE = "Sample AddIn Profile Name"

SCRIPT_TEMPLATE = """profile-set "{profile}" "Enabled:" 1
profile-set "{profile}" "Port:" {port}
profile-set "{profile}" "BaudRate:" 0
profile-set "{profile}" "DeviceNumber:" 0
create AddIn.kassin
init
get Включен
get ДоступностьПорта
set ПарольОператора 1
proc ВключитьРежим
get ПоследняяОшибка
set Цена 12.34
set Наименование "Хлеб ржаной"
proc УстановитьЦену
get ПоследняяОшибка
set Количество 2
proc УстановитьКоличество
get ПоследняяОшибка
set Отдел 1
proc УстановитьОтдел
get ПоследняяОшибка
set Наличные 50
proc ЗакрытьЧекСоСдачей
get ПоследняяОшибка
get ОписаниеОшибки
echo scan a barcode at the register now
pump 2000
events
proc СбросЧтенияПродаж
{read_sales}proc ПолучитьСумму
get Наличные
get ПоследняяОшибка
shutdown
release
"""
# The stand-in's scripts have no loop: ReadSale is called up to this many
# times and the transcript is shown up to the first SaleNumber 0.
MAX_READS = 6
READ_SALE = "proc ЧитатьПродажу\nget НомерПродажи\nget СтрокаДатаВремя\nget Цена\nget Количество\nget Отдел\nget Сумма\n"
SCRIPT = SCRIPT_TEMPLATE.format(profile=PROFILE, port=REGISTER_PORT, read_sales=READ_SALE * MAX_READS)


def until_the_last_sale(text: str) -> str:
    """The transcript without the reads after the first SaleNumber 0."""
    lines, kept, skipping, previous = text.splitlines(), [], False, ""
    for line in lines:
        if line == "> proc ПолучитьСумму":
            skipping = False
        if not skipping:
            kept.append(line)
        if previous == "> get НомерПродажи" and line.endswith("VT_I4 0"):
            skipping = True
        previous = line
    return "\n".join(kept)


def demo(env, section) -> None:
    section("Cash register ЗЕЛВАР-15: kassin.dll on the simulated register (COM2)")
    if env.regsvr32(Path(env.dist) / "kassin.dll") != 0:
        raise SystemExit("regsvr32 kassin.dll failed")
    sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"
    register = env.attach_device(REGISTER_PORT, [str(sim), "--quiet", "--clock", "01.07.24 10:09"])
    script = Path(env.scratch) / "kassin-demo.txt"
    script.write_text(SCRIPT, encoding="utf-8")
    host = env.wine_start([str(addinhost()), env.win_path(script)])
    if host.wait_for_output("echo: scan a barcode", timeout=120):
        register.command("barcode 460123456789")
    run = ScriptRun(host.wait(timeout=180))
    print(until_the_last_sale(run.text.rstrip()), flush=True)
    print("\nWhat the register received and carried out:")
    for line in register.output().splitlines():
        if line.startswith(("execute", "barcode")):
            print("  ", line)
    register.stop()
