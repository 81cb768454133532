#!/usr/bin/python3
"""What a user waits for, measured through the real program: vesora started
under a virtual X server on a data root that bench_app makes, driven by keys
sent through the X server's test extension as a user types them, and each
step timed from the key's arrival at the server to the last repaint the
step brings (the server's damage reports on the screen, in server time, until
the screen stays still), with the processor time of the program's main thread over the step.
Beside each step, SQLite answers the same question on the same rows in the
same run (Python's sqlite3 on the SQLite files bench_app writes with the
same contacts, alarms and tasks). Medians of three, with each run's wall and
processor time beside (the first run of a step is often the one that pays
for what later runs find kept); the load average is printed before and after.

    bench/app/user_steps.py [contacts [alarms]]     (from the top of the
                            repository, after scripts/build release;
                            3000 2000 unless told: 3,000 contacts, 2,000
                            alarms and 2,000 tasks)

The steps: the contacts window opened from the menu (Fichier > Modules >
Adresses), the calendar window on Today (Fichier > Modules > Calendrier),
the locate box typed into ("d", then "dup"; the box waits 200 ms after a key
before it looks, so that delay is inside these figures), the general filter
("Sur tous les champs") with a text that matches and one that matches
nothing, and the program's peak memory at the end.

VESORA_BENCH_ROOT=<folder> keeps the generated data root between runs (one
folder per size: making 100,000 contacts takes minutes).
"""
import os
import select
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, Xatom, display
from Xlib.ext import damage, xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peak_memory import wait_for, windows  # noqa: E402
from startup import BENCH, VESORA, main_window_shown  # noqa: E402

RUNS = 3


class Screen:
    """The X server seen from outside the program: keys sent as a keyboard
    sends them, and the screen's repaints reported by the damage extension."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.display.damage_query_version()
        self.root.damage_create(damage.DamageReportRawRectangles)
        self.damage_event = self.display.extension_event.DamageNotify
        # An unmapped window of our own whose property changes give the
        # server's time.
        self.clock = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
        self.atom = self.display.intern_atom("VESORA_BENCH_CLOCK")
        self.display.sync()
        self.idle = []

    def learn_idle(self, seconds=3.0):
        """What the screen repaints while nobody touches it (the clock's
        second hand): repaints inside those rectangles are not a step's."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            select.select([self.display.fileno()], [], [], 0.05)
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type == self.damage_event:
                    area = event.area
                    if area.width < 1280 or area.height < 1024:
                        self.idle.append((area.x, area.y, area.x + area.width, area.y + area.height))

    def ignored(self, area):
        if area.width <= 12 and area.height <= 30:
            return True  # a text cursor's blink, with the margin the toolkit repaints
        return any(x0 <= area.x and y0 <= area.y and area.x + area.width <= x1 and area.y + area.height <= y1
                   for x0, y0, x1, y1 in self.idle)

    def server_time(self):
        """The server's time now (ms); repaints reported before it are dropped."""
        self.clock.change_property(self.atom, Xatom.STRING, 8, b"t")
        self.display.flush()
        while True:
            event = self.display.next_event()
            if event.type == X.PropertyNotify and event.window == self.clock:
                return event.time

    def keycode(self, name):
        return self.display.keysym_to_keycode(XK.string_to_keysym(name))

    def key(self, combination):
        """Sends one key with its modifiers ("alt+f", "Return", "d"); returns
        the server's time just before the key went down."""
        names = combination.split("+")
        modifiers = [{"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L"}[n] for n in names[:-1]]
        for name in modifiers:
            xtest.fake_input(self.display, X.KeyPress, self.keycode(name))
        self.display.sync()
        sent = self.server_time()
        code = self.keycode(names[-1])
        xtest.fake_input(self.display, X.KeyPress, code)
        xtest.fake_input(self.display, X.KeyRelease, code)
        for name in reversed(modifiers):
            xtest.fake_input(self.display, X.KeyRelease, self.keycode(name))
        self.display.flush()
        return sent

    def last_repaint(self, sent, quiet=1.5, limit=30.0):
        """Milliseconds from `sent` to the last repaint before the screen
        stayed still for `quiet` seconds, and the area repainted (pixels,
        added up). A text cursor's blink (a rectangle
        at most 12 by 30 pixels) and the clock's repaints are not the result's."""
        last = None
        painted = 0
        start = time.monotonic()
        still_since = start
        # A step slower than `quiet` before its first repaint is waited for
        # up to `limit` (a step that repaints nothing only costs that wait).
        while time.monotonic() - still_since < (quiet if last is not None else limit):
            if last is not None and time.monotonic() - start > limit:
                raise RuntimeError("the screen never stayed still")
            if not self.display.pending_events():
                select.select([self.display.fileno()], [], [], 0.05)
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type != self.damage_event or self.ignored(event.area):
                    continue
                if event.timestamp >= sent:
                    last = event.timestamp
                    painted += event.area.width * event.area.height
                    still_since = time.monotonic()
        return (None if last is None else last - sent), painted


def processor_ms(pid):
    """The processor time of the program's main thread (the one that paints)."""
    with open("/proc/%d/schedstat" % pid) as stat:
        return int(stat.read().split()[0]) / 1e6


def peak_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0


def load():
    with open("/proc/loadavg") as average:
        return " ".join(average.read().split()[:3])


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def xdotool(environment, *arguments):
    return subprocess.run(["xdotool"] + list(arguments), env=environment, capture_output=True, text=True).stdout


def focus(window, environment):
    xdotool(environment, "windowfocus", "--sync", window)
    time.sleep(0.2)


# SQLite answering each step's question on the same rows: the first screen
# (50 rows) in the window's order and the count.
def sqlite_rows(db, where, order):
    rows = db.execute("select * from BdDirecc%s order by %s" % (where, order)).fetchmany(50)
    count = db.execute("select count(*) from BdDirecc%s" % where).fetchone()[0]
    return len(rows), count


def sqlite_open_contacts(root):
    db = sqlite3.connect("file:%s/contacts.db?mode=ro" % root, uri=True)
    result = sqlite_rows(db, "", "PGRUPO, NOMBRE collate nocase")
    db.close()
    return result


def sqlite_like(root, text):
    db = sqlite3.connect("file:%s/contacts.db?mode=ro" % root, uri=True)
    result = sqlite_rows(db, " where upper(NOMBRE) like '%%%s%%'" % text.upper(), "NOMBRE collate nocase")
    db.close()
    return result


def sqlite_every_field(root, text):
    """The general filter: every text field of the rows (name and town; the
    others are empty in both)."""
    db = sqlite3.connect("file:%s/contacts.db?mode=ro" % root, uri=True)
    t = text.upper()
    result = sqlite_rows(db, " where upper(NOMBRE) like '%%%s%%' or upper(POBLACION) like '%%%s%%'" % (t, t),
                         "PGRUPO, NOMBRE collate nocase")
    db.close()
    return result


def sqlite_today(root):
    """The calendar on Today: the Today rows (four weeks) and the alarms and
    tasks of the span the marks read, read to the end."""
    db = sqlite3.connect("file:%s/calendar.db?mode=ro" % root, uri=True)
    today = time.strftime("%Y-%m-%d")
    last = time.strftime("%Y-%m-%d", time.localtime(time.time() + 27 * 86400))
    year = time.localtime().tm_year
    span = "'%d-12-01' and '%d-01-31'" % (year - 1, year + 1)
    rows = 0
    for sql in (
        "select IdRegistro, 1, Tipo, Estado, PorcHecho, Prioridad, FechaClave, Descripcion from BdTareas "
        "where Estado in (0, 1) and ((FechaClave >= '%s' and FechaClave <= '%s') or "
        "(FechaClave < '%s' and FechaEspFin >= '%s')) union all select -IdRegistro, 0, Tipo, Accion, null, "
        "Prioridad, Fecha, Descripcion from BdAvisos where fActivo and Fecha >= '%s' and Fecha <= '%s' "
        "order by 7, 8" % (today, last, today, today, today, last),
        "select Fecha, Hora, Descripcion, fActivo from BdAvisos where Fecha between " + span,
        "select FechaClave, Estado, PorcHecho, Descripcion from BdTareas where FechaClave between " + span,
    ):
        rows += len(db.execute(sql).fetchall())
    db.close()
    return rows


def sqlite_ms(question, *arguments):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        question(*arguments)
        times.append((time.perf_counter() - start) * 1000)
    return median(times)


class Program:
    def __init__(self, environment):
        self.environment = environment
        self.process = subprocess.Popen([VESORA], env=environment, stderr=subprocess.DEVNULL)
        while not main_window_shown(self.process, "^Vesora$", environment):
            if self.process.poll() is not None:
                raise RuntimeError("the program ended before it mapped its window")
            time.sleep(0.05)
        time.sleep(4)  # the splash goes and the start-up finishes
        for guide in windows("^Aide de Vesora$", environment):
            xdotool(environment, "windowclose", guide)
        time.sleep(0.5)
        self.main = windows("^Vesora$", environment)[0]
        self.screen = Screen()
        self.screen.learn_idle()

    def keys(self, *combinations, pause=0.3):
        for combination in combinations:
            self.screen.key(combination)
            time.sleep(pause)

    def timed(self, combination, quiet=1.5, least_area=0):
        """Milliseconds from the key to the last repaint, and the program's
        processor time over the step. A step whose repaints cover less than
        least_area pixels did not happen (a key that reached a menu
        not yet shown on a loaded machine): None."""
        before = processor_ms(self.process.pid)
        sent = self.screen.key(combination)
        elapsed, painted = self.screen.last_repaint(sent, quiet)
        used = processor_ms(self.process.pid) - before
        return None if painted < least_area else (elapsed, used)

    def type_timed(self, text):
        """Types text; the last letter is timed."""
        for letter in text[:-1]:
            self.screen.key(letter)
            time.sleep(0.25)
        return self.timed(text[-1])

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()


def steps(program, root, alarms):
    """Each step RUNS times; rows of (step, wall ms, processor ms, SQLite ms)."""
    results = []
    env = program.environment

    def record(step, samples, lite):
        walls = [w for w, _ in samples if w is not None]
        results.append((step, median(walls) if walls else None, median([c for _, c in samples]), lite,
                        " ".join("%s/%.0f" % ("-" if w is None else "%.0f" % w, c) for w, c in samples)))

    def open_module(down):
        # Fichier > Modules, then the module's line; tried again while the
        # window did not show.
        for _ in range(5):
            focus(program.main, env)
            program.keys("alt+f", "m", pause=1)
            for _ in range(down):
                program.keys("Down")
            opened = program.timed("Return", least_area=600 * 400)
            if opened is not None:
                return opened
            program.keys("Escape", "Escape")
        raise RuntimeError("the module window never opened")

    def close_module():
        focus(program.main, env)
        program.keys("ctrl+F4", pause=1.5)

    # The calendar and the contacts window in turn, each opened three times,
    # the first opening of each apart (a window opened again finds what the
    # first kept).
    # The program opens the calendar at start unless told otherwise: closed first.
    for _ in range(3):
        close_module()
    openings = {1: [], 2: []}
    modules = [1, 2]
    for run in range(RUNS):
        for module in modules:
            openings[module].append(open_module(module - 1))
            if run < RUNS - 1 or module != 2:
                close_module()
    def calendar_lite():
        return sqlite_ms(sqlite_today, root) if os.path.exists(root + "/calendar.db") else None

    for module, step, lite in ((1, "calendar window opened on Today", calendar_lite),
                               (2, "contacts window opened", lambda: sqlite_ms(sqlite_open_contacts, root))):
        if openings[module]:
            record(step + ", first", openings[module][:1], lite())
            record(step + ", again", openings[module][1:], lite())

    def open_dialog(key, title):
        focus(program.main, env)
        program.keys(key)
        wait_for(title, env)
        focus(windows(title, env)[0], env)

    for text in ("d", "dup"):
        samples = []
        for _ in range(RUNS):
            open_dialog("ctrl+l", "^Localiser un enregistrement")
            time.sleep(1)
            samples.append(program.type_timed(text))
            program.keys("Escape", pause=1)
            wait_for("^Localiser un enregistrement", env, present=False)
        record('locate "%s" (200 ms delay inside)' % text, samples, sqlite_ms(sqlite_like, root, text))

    for text, step in (("mar", 'general filter "mar"'), ("zzqx", "general filter, no match")):
        samples = []
        for _ in range(RUNS):
            open_dialog("ctrl+t", "^Filtrer adresses$")
            program.keys("ctrl+a")
            for letter in text:
                program.keys(letter, pause=0.1)
            time.sleep(0.5)
            samples.append(program.timed("Return", quiet=6))
            wait_for("^Filtrer adresses$", env, present=False)
        record(step, samples, sqlite_ms(sqlite_every_field, root, text))
    return results


def same_start(root):
    """Each run starts from the options the data root was made with: the
    program stores at exit, among others, the windows open then and opens
    them again at the next start."""
    folder = root + "/data/Ulx/VesoraFra"
    pristine = root + "/options-as-made"
    options = [n for n in os.listdir(folder) if n.endswith((".opc", ".ini"))]
    if not os.path.isdir(pristine):
        os.makedirs(pristine)
        for name in options:
            shutil.copy2(os.path.join(folder, name), pristine)
        return
    for name in options:
        os.remove(os.path.join(folder, name))
    for name in os.listdir(pristine):
        shutil.copy2(os.path.join(pristine, name), folder)


def main():
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    contacts = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    alarms = int(sys.argv[2]) if len(sys.argv) > 2 else (2000 if contacts <= 3000 else 0)
    kept = os.environ.get("VESORA_BENCH_ROOT", "")
    root = kept or tempfile.mkdtemp(prefix="vesora_steps_")
    try:
        environment = dict(os.environ, VESORA_BENCH_ROOT=root, VESORA_BENCH_CONTACTS=str(contacts),
                           VESORA_BENCH_ALARMS=str(alarms))
        subprocess.run([BENCH, "--benchmark_filter=LoadOptions"], env=dict(environment, QT_QPA_PLATFORM="offscreen"),
                       check=True, capture_output=True)
        environment.update(XDG_DATA_HOME=root + "/data", XDG_CONFIG_HOME=root + "/config",
                           XDG_RUNTIME_DIR=root + "/run", HOME=root + "/home")
        same_start(root)
        before = load()
        program = Program(environment)
        try:
            results = steps(program, root, alarms)
            peak = peak_mb(program.process.pid)
        finally:
            program.stop()
        title = "%d contacts, %d alarms and %d tasks; medians of %d" % (contacts, alarms, alarms, RUNS)
        print("%-44s %10s %10s %10s  %s" % (title, "wall ms", "CPU ms", "SQLite ms", "runs (wall / CPU ms)"))
        for step, wall, used, lite, runs in results:
            print("%-44s %10s %10.0f %10s  %s" % (step, "-" if wall is None else "%.0f" % wall, used,
                                                 "-" if lite is None else "%.2f" % lite, runs))
        print("%-44s %10.0f MB" % ("program's peak memory", peak))
        print("load average: before %s, after %s" % (before, load()))
    finally:
        if not kept:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
