#!/usr/bin/python3
"""First display of a tracked folder in the real file manager (Nautilus 43), with and without
the module: the time from the file manager's start until its window shows the folder as it stays
(the icons, and with the module their emblems), and the longest main-loop wait meanwhile.

Nothing is asked of the file manager while it is measured but the probe: the screen is read from
the virtual display's frame buffer, a file the display server keeps in memory (Xvfb -fbdir), every
25 ms; the display is complete at the last change before the screen stays the same for 5 s, which
one look through the accessibility tree then confirms (the first file shown, with its emblem when
the module is loaded; else the screen is watched further). The probe calls the file manager's own
bus method (org.gtk.Actions.List) every 50 ms; its longest answer, less the call's own cost of a
few milliseconds, is the longest time the main loop did not turn: from the file manager's start
(its own start-up included, in both cases), and from the first drawing of its window (the folder
being loaded and shown).

Each run is a fresh temporary home, virtual display, private bus and real core server (see
tests/pathbadge/filemanager/first_menu.py, whose set-up it shares). The folder is tracked before
its files are written: the emblem's question does not depend on what the repository holds.

Usage: bench/filemanager_bench.py --module M --hubworks H --icon PNG [--files 2000 10000] [--runs 3]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

# The shared set-up is imported from the source tree, which stays as checked out.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/pathbadge/filemanager"))
import first_menu  # noqa: E402

PROBE_PERIOD = 0.05
SCREEN_PERIOD = 0.025
QUIET = 5.0
LIMIT = 900.0


class MainLoopProbe(threading.Thread):
    """Calls the file manager's bus method every 50 ms and keeps when each call started and how
    long it took."""

    def __init__(self, address):
        super().__init__(daemon=True)
        from gi.repository import Gio
        self.gio = Gio
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.calls = []
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            started = time.monotonic()
            try:
                self.connection.call_sync("org.gnome.Nautilus", "/org/gnome/Nautilus", "org.gtk.Actions", "List",
                                          None, None, self.gio.DBusCallFlags.NONE, 600000, None)
                self.calls.append((started, time.monotonic() - started))
            except Exception:  # not on the bus yet
                pass
            self.stopping.wait(max(0.0, PROBE_PERIOD - (time.monotonic() - started)))

    def stop(self):
        self.stopping.set()
        self.join()

    def longest_before(self, moment):
        return self.longest_between(0.0, moment)

    def longest_between(self, begin, end):
        """The longest call that was waiting at some time from `begin` and started before `end`."""
        return max((duration for started, duration in self.calls if started + duration > begin and started < end),
                   default=0.0)


def seconds_until_complete(env, started, screen, what, name):
    """Seconds from the file manager's start until the last change of the screen before it stays
    the same for QUIET seconds, with `what` of the file seen then; when the screen first changed
    (the window drawn) and when the first look began."""
    last_digest = screen.digest()
    last_change = time.monotonic()
    # Watched from when the file manager is on the bus: a window drawn before counts from then.
    first_change = None
    first_look = None
    while time.monotonic() - started < LIMIT:
        time.sleep(SCREEN_PERIOD)
        digest = screen.digest()
        now = time.monotonic()
        if digest != last_digest:
            last_digest, last_change = digest, now
            first_change = first_change or now
            continue
        if now - last_change < QUIET:
            continue
        first_look = first_look or now
        look = subprocess.run([sys.executable, first_menu.__file__, "--look", what, name], env=env, timeout=600)
        if look.returncode == 0:
            return last_change - started, first_change or last_change, first_look
        # Not shown yet: the quiet was the file manager's start-up; watch on.
        last_digest, last_change = screen.digest(), time.monotonic()
    raise AssertionError(f"the display not complete within {LIMIT:.0f} s")


def one_run(arguments, files, module):
    processes = first_menu.Processes()
    root = tempfile.mkdtemp(prefix="chx-filemanager-bench-")
    screen = None
    try:
        names = [f"file{index:05d}.txt" for index in range(files)]
        env, _ = first_menu.open_tracked_folder(processes, root, arguments.hubworks, arguments.icon,
                                                arguments.module if module else None, names, track_files=False)
        started = float(env["CHX_FILE_MANAGER_STARTED"])
        probe = MainLoopProbe(env["DBUS_SESSION_BUS_ADDRESS"])
        probe.start()
        screen = first_menu.Screen(env["CHX_FRAME_BUFFER"])
        complete, first_change, first_look = seconds_until_complete(
            env, started, screen, "shown-with-emblem" if module else "shown", names[0])
        probe.stop()
        # The looks through the accessibility tree hold the main loop themselves: left out.
        return complete, probe.longest_before(first_look), probe.longest_between(first_change, first_look)
    finally:
        if screen is not None:
            screen.close()
        processes.end_all()
        shutil.rmtree(root, ignore_errors=True)


def load_average():
    with open("/proc/loadavg") as file:
        return file.read().split()[0]


def bench_arguments(**files):
    """The arguments of the file-manager benches (`files`: how --files is read), or None, said why,
    where the file manager cannot run."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--hubworks", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--files", type=int, **files)
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    reason = first_menu.missing_requirement()
    if reason:
        print("cannot measure: " + reason)
        return None
    return arguments


def main():
    arguments = bench_arguments(nargs="+", default=[2000, 10000])
    if arguments is None:
        return 1
    print("files  module   display complete (s)  longest main-loop wait (ms): from start / from window"
          "   (medians; each run: s/ms/ms/load)")
    for files in arguments.files:
        # Runs with and without the module alternate, so that a change of the machine's load
        # falls on both alike.
        results = {False: [], True: []}
        for _ in range(arguments.runs):
            for module in (False, True):
                load = load_average()
                results[module].append((*one_run(arguments, files, module), load))
        for module in (False, True):
            runs = results[module]
            complete = statistics.median(run[0] for run in runs)
            longest = statistics.median(run[1] for run in runs) * 1000
            longest_shown = statistics.median(run[2] for run in runs) * 1000
            each = ", ".join(f"{run[0]:.2f}/{run[1] * 1000:.0f}/{run[2] * 1000:.0f}/{run[3]}" for run in runs)
            print(f"{files:5d}  {'with' if module else 'without':7s}  {complete:20.2f}  {longest:17.0f} / {longest_shown:11.0f}"
                  f"   ({each})", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
