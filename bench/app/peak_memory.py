#!/usr/bin/env python3
"""The program's memory as a user drives it over 100,000 enciphered
contacts, under a virtual X server: the real program started on the data
root that bench_app makes, then the contacts window opened from the menu,
the locate box typed into, two general filters (a text that matches and one
that matches nothing), another order and the window closed, each step by the
keyboard as a user would. After each step it prints the process's resident
memory and its peak so far (VmRSS, VmHWM).

    bench/app/peak_memory.py             (from the top of the repository,
                                          after scripts/build release)

VESORA_BENCH_ROOT=<folder> keeps the generated data root between runs.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from startup import BENCH, VESORA, main_window_shown


def memory(pid):
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


def windows(title, environment):
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--name", title], capture_output=True,
                           text=True, env=environment)
    return found.stdout.split()


def wait_for(title, environment, present=True, limit=120):
    start = time.monotonic()
    while bool(windows(title, environment)) != present:
        if time.monotonic() - start > limit:
            raise RuntimeError("%s never %s" % (title, "showed" if present else "went"))
        time.sleep(0.05)
    return time.monotonic() - start


def keys(window, environment, *typed, text=None):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=environment, check=True)
    if text is not None:
        subprocess.run(["xdotool", "type", "--delay", "250", text], env=environment, check=True)
    if typed:
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(typed), env=environment, check=True)


def settle(seconds=2.0):
    time.sleep(seconds)


def main():
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    kept = os.environ.get("VESORA_BENCH_ROOT", "")
    root = kept or tempfile.mkdtemp(prefix="vesora_memory_")
    try:
        environment = dict(os.environ, VESORA_BENCH_ROOT=root)
        subprocess.run([BENCH, "--benchmark_filter=LoadOptions"], env=dict(environment, QT_QPA_PLATFORM="offscreen"),
                       check=True, capture_output=True)
        environment.update(XDG_DATA_HOME=root + "/data", XDG_CONFIG_HOME=root + "/config",
                           XDG_RUNTIME_DIR=root + "/run", HOME=root + "/home")
        process = subprocess.Popen([VESORA], env=environment, stderr=subprocess.DEVNULL)
        rows = []

        def note(step):
            rows.append((step,) + memory(process.pid))

        try:
            while not main_window_shown(process, "^Vesora$", environment):
                if process.poll() is not None:
                    raise RuntimeError("the program ended before it mapped its window")
                time.sleep(0.05)
            settle(4)  # the splash goes and the start-up finishes
            for guide in windows("^Aide de Vesora$", environment):
                subprocess.run(["xdotool", "windowclose", guide], env=environment)
            main = [w for w in windows("^Vesora$", environment)][0]
            note("started, main window shown")
            # Fichier > Modules > Adresses.
            keys(main, environment, "alt+f")
            settle(0.5)
            keys(main, environment, "m")
            settle(0.5)
            keys(main, environment, "Down", "Return")
            settle(5)  # an inner window: no X window to wait for
            note("contacts window open")
            keys(main, environment, "ctrl+l")
            wait_for("^Localiser un enregistrement", environment)
            locate = windows("^Localiser un enregistrement", environment)[0]
            keys(locate, environment, text="d")
            settle()
            keys(locate, environment, text="up")
            settle()
            note('locate box: "d", then "dup"')
            keys(locate, environment, "Escape")
            wait_for("^Localiser un enregistrement", environment, present=False)
            for text, step in (("mar", 'general filter "mar"'), ("zzqx", "general filter, no match")):
                keys(main, environment, "ctrl+t")
                wait_for("^Filtrer adresses$", environment)
                dialog = windows("^Filtrer adresses$", environment)[0]
                keys(dialog, environment, "ctrl+a", text=text)
                keys(dialog, environment, "Return")
                wait_for("^Filtrer adresses$", environment, present=False)
                settle(3)
                note(step)
            # Adresses > Ordre, the next order: the contacts menu shares its
            # letter with Affichage, so the second Alt+A reaches it.
            keys(main, environment, "alt+a")
            settle(0.5)
            keys(main, environment, "alt+a")
            settle(0.5)
            keys(main, environment, "Right", "Down", "Return")
            settle(3)
            note("another order")
            keys(main, environment, "ctrl+F4")
            settle(2)
            note("contacts window closed")
        finally:
            process.terminate()
            try:
                process.wait(60)
            except subprocess.TimeoutExpired:
                process.kill()
        print("%-40s %14s %14s" % ("step, 100,000 enciphered contacts", "resident (MB)", "peak (MB)"))
        for step, resident, peak in rows:
            print("%-40s %14.0f %14.0f" % (step, resident, peak))
    finally:
        if not kept:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
