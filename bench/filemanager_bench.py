#!/usr/bin/python3
"""First display of a tracked folder in the real file manager (Nautilus 43), with and without
the module: the time from the file manager's start until the folder's first file shows its icon,
and (with the module) its emblem, and the longest main-loop wait meanwhile, which a probe
measures by calling the file manager's own bus method (org.gtk.Actions.List) every 50 ms.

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


class MainLoopProbe(threading.Thread):
    """Calls the file manager's bus method every 50 ms; the longest answer is the longest time
    its main loop did not turn (less the call's own cost, a few milliseconds)."""

    def __init__(self, address):
        super().__init__(daemon=True)
        from gi.repository import Gio
        self.gio = Gio
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.longest = 0.0
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            started = time.monotonic()
            try:
                self.connection.call_sync("org.gnome.Nautilus", "/org/gnome/Nautilus", "org.gtk.Actions", "List",
                                          None, None, self.gio.DBusCallFlags.NONE, 60000, None)
                self.longest = max(self.longest, time.monotonic() - started)
            except Exception:  # not on the bus yet
                pass
            self.stopping.wait(max(0.0, PROBE_PERIOD - (time.monotonic() - started)))

    def stop(self):
        self.stopping.set()
        self.join()


def seconds_until(env, started, what, name):
    """Seconds from the file manager's start until a look (a process of its own, which takes
    0.2-1 s on a loaded machine: the resolution) finds `what` of the file."""
    while True:
        look_started = time.monotonic()
        status = subprocess.run([sys.executable, first_menu.__file__, "--look", what, name], env=env,
                                timeout=600).returncode
        if status == 0:
            return look_started - started
        if time.monotonic() - started > 600:
            raise AssertionError(f"{what} not seen within 10 minutes")


def one_run(arguments, files, module):
    processes = first_menu.Processes()
    root = tempfile.mkdtemp(prefix="chx-filemanager-bench-")
    try:
        names = [f"file{index:05d}.txt" for index in range(files)]
        env, _ = first_menu.open_tracked_folder(processes, root, arguments.hubworks, arguments.icon,
                                                arguments.module if module else None, names, track_files=False)
        started = float(env["CHX_FILE_MANAGER_STARTED"])
        probe = MainLoopProbe(env["DBUS_SESSION_BUS_ADDRESS"])
        probe.start()
        shown = seconds_until(env, started, "shown", names[0])
        emblem = seconds_until(env, started, "shown-with-emblem", names[0]) if module else None
        # The probe goes on while the file manager settles (the rest of the folder's files).
        time.sleep(2)
        probe.stop()
        return shown, emblem, probe.longest
    finally:
        processes.end_all()
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--hubworks", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--files", type=int, nargs="+", default=[2000, 10000])
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    reason = first_menu.missing_requirement()
    if reason:
        print("cannot measure: " + reason)
        return 1
    with open("/proc/loadavg") as file:
        print("load average at the start: " + " ".join(file.read().split()[:3]))
    print("files  module   icons shown (s)  emblem shown (s)  longest main-loop wait (ms)   (medians; runs)")
    for files in arguments.files:
        for module in (False, True):
            results = [one_run(arguments, files, module) for _ in range(arguments.runs)]
            shown = statistics.median(result[0] for result in results)
            emblem = statistics.median(result[1] for result in results) if module else None
            longest = statistics.median(result[2] for result in results) * 1000
            runs = ", ".join(f"{r[0]:.2f}/{'-' if r[1] is None else f'{r[1]:.2f}'} s/{r[2] * 1000:.0f} ms" for r in results)
            emblem_text = "-" if emblem is None else f"{emblem:.2f}"
            print(f"{files:5d}  {'with' if module else 'without':7s}  {shown:15.2f}  {emblem_text:>16s}  {longest:27.0f}"
                  f"   ({runs})", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
