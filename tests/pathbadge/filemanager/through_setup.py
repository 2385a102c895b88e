#!/usr/bin/python3
"""The real file manager (Nautilus 43) with the built module, left open while the user sets
Chronodex up and removes it again: `chronodex-setup install`, `uninstall --keep-data` and
`uninstall --delete-data`, run from a staged `cmake --install` of this build tree in a temporary
home with a private session bus. The
tracked folder is the installation's own ("My Tracked Folder" on the desktop), shown in the file
manager before Chronodex is set up. Through the accessibility tree, as the user sees it: after the
installation its files carry the emblem and their menu the "Chronodex" submenu, without a restart
of the file manager; after the removal both are gone, the module wrote no ERROR line and started
no server; installed again (the folder tracked already), the emblems are back; removed with its
data folder (`uninstall --delete-data`) and installed again, emblems and menu are back as well.

Usage: through_setup.py --build TREE --module M --icon PNG
Exit status 0 passed, 1 failed, 77 skipped (no file manager on this machine).
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import first_menu as fm

NAMES = ["letter.txt", "notes.txt"]
SERVERS = ["com.quarnel.Chronodex.Hubworks", "com.quarnel.Chronodex.Watchpost"]


class Home:
    """A user's home with the staged installation, the file manager open on the desktop folder."""

    def __init__(self, processes, root, build, module, icon):
        home = os.path.join(root, "home")
        self.env = env = dict(os.environ)
        # The emblem lies in the system's icon theme, as a root install puts it: the user's removal
        # leaves it, and the file manager's toolkit does not look for icons added while it runs.
        system_share = os.path.join(root, "system-share")
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=os.path.join(root, "run"), XDG_DATA_DIRS=system_share + ":/usr/local/share:/usr/share",
                   GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="0", GTK_A11Y="atspi", GIO_USE_VFS="local",
                   GIO_USE_VOLUME_MONITOR="unix", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   # Answers come in whatever time the loaded machine needs.
                   CHX_PATHBADGE_CALL_TIMEOUT_MS="30000")
        for variable in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"):
            env.pop(variable, None)
        for folder in (env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"], env["XDG_CACHE_HOME"], env["XDG_RUNTIME_DIR"]):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        emblems = os.path.join(system_share, "icons/hicolor/48x48/emblems")
        os.makedirs(emblems)
        shutil.copy(icon, os.path.join(emblems, "emblem-chronodex.png"))
        prefix = os.path.join(root, "prefix")
        for component in ("Unspecified", "desktop"):
            subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--component", component], check=True,
                           capture_output=True)
        self.setup = os.path.join(prefix, "bin/chronodex-setup")
        modules = os.path.join(root, "extensions")
        os.makedirs(modules)
        shutil.copy(module, modules)
        tracked = os.path.join(home, "Desktop/My Tracked Folder")
        os.makedirs(tracked)
        fm.write_files(tracked, NAMES)
        env["CHX_FRAME_BUFFER"] = os.path.join(root, "framebuffer")
        os.makedirs(env["CHX_FRAME_BUFFER"])
        env["DISPLAY"] = fm.start_display(processes, env, ("-fbdir", env["CHX_FRAME_BUFFER"]))
        env["DBUS_SESSION_BUS_ADDRESS"] = fm.start_bus(processes, env, root)
        self.log_path = os.path.join(root, "nautilus.log")
        with open(self.log_path, "w") as log:
            processes.start(fm.module_folder_argv(modules, fm.extension_folder(), ["nautilus", "--new-window", tracked]),
                            env, stdout=log, stderr=subprocess.STDOUT)
        fm.wait_until("the file manager on the bus", lambda: fm.bus_name_owned(env, "org.gnome.Nautilus"))
        self.shell_log = os.path.join(env["XDG_DATA_HOME"], "Chronodex/CHX-ShellExt.log")

    def run_setup(self, *arguments):
        result = subprocess.run([self.setup, *arguments], env=self.env, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            raise AssertionError(f"chronodex-setup {' '.join(arguments)} ended with {result.returncode}:\n"
                                 + result.stdout + result.stderr)

    def emblem_counts(self):
        return json.loads(fm.look_from_new_process(self.env, "emblem-counts", NAMES))

    def menu(self):
        return json.loads(fm.look_from_new_process(self.env, "menu", [NAMES[0]]))["items"] or []

    def module_errors(self):
        if not os.path.exists(self.shell_log):
            return []
        with open(self.shell_log, errors="replace") as file:
            return [line.rstrip() for line in file if " ERROR " in line]


def emblems_come(home, when):
    try:
        fm.look_from_new_process(home.env, "emblems", NAMES, limit=120)
    except AssertionError as error:
        return [f"no emblems {when}, the file manager open: {error}"]
    print(f"the emblems came {when}")
    return []


def installed_failures(home, when):
    """The emblems and the "Chronodex" submenu, once installed."""
    failures = emblems_come(home, when)
    items = home.menu()
    print(f"menu {when}: {items}")
    if "Chronodex" not in items:
        failures.append(f"no Chronodex submenu {when}")
    return failures


def removal_failures(home, errors_before):
    failures = []
    deadline = time.monotonic() + fm.LIMIT
    while any((counts := home.emblem_counts()).values()) and time.monotonic() < deadline:
        time.sleep(0.5)
    if any(counts.values()):
        failures.append(f"emblems after the removal: {counts}")
    items = home.menu()
    print(f"menu after the removal: {items}")
    if "Chronodex" in items:
        failures.append("the Chronodex submenu after the removal")
    errors = home.module_errors()[errors_before:]
    failures += [f"the module's ERROR line after the removal: {line}" for line in errors]
    failures += [f"{name} runs after the removal" for name in SERVERS if fm.bus_name_owned(home.env, name)]
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--icon", required=True)
    arguments = parser.parse_args()
    reason = fm.missing_requirement()
    if reason:
        fm.skip(reason)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    processes = fm.Processes()
    root = tempfile.mkdtemp(prefix="chx-through-setup-")
    home = None
    try:
        home = Home(processes, root, arguments.build, arguments.module, arguments.icon)
        fm.look_from_new_process(home.env, "icons", NAMES)
        failures = [f"emblems before the installation: {counts}" for counts in [home.emblem_counts()]
                    if any(counts.values())]
        home.run_setup("install")
        failures += installed_failures(home, "after the installation")
        errors_before = len(home.module_errors())
        home.run_setup("uninstall", "--keep-data")
        failures += removal_failures(home, errors_before)
        home.run_setup("install")
        failures += emblems_come(home, "after installing again, the folder tracked already")
        # The data folder goes with the history, and the next installation makes it again.
        errors_before = len(home.module_errors())
        home.run_setup("uninstall", "--delete-data")
        failures += removal_failures(home, errors_before)
        home.run_setup("install")
        failures += installed_failures(home, "after installing again, the data folder made anew")
        if failures:
            print("FAILED: " + "; ".join(failures))
            with open(home.log_path, errors="replace") as file:
                print(file.read()[-3000:])
            return 1
        return 0
    except AssertionError as error:
        print(f"FAILED: {error}")
        return 1
    finally:
        processes.end_all()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
