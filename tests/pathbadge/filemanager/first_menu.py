#!/usr/bin/python3
"""The built module in the real file manager (Nautilus 43) on a virtual display.

A temporary home with a private session bus, the real stand-in core server started by that bus,
a repository and a tracked folder; the file manager started with only this module in its
extension folder (a private mount namespace puts the module's folder over the system's). Through
the accessibility tree, as a user sees it: the tracked files carry an emblem, and a right-click on
each of several files never selected before shows the "Chronodex" submenu with its entries in
the first menu.

Usage: first_menu.py --module M --hubworks H --icon PNG [--files N]
Exit status 0 passed, 1 failed, 77 skipped (no file manager on this machine).
"""

import argparse
import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
HUBWORKS = ["com.quarnel.Chronodex.Hubworks", "/com/quarnel/Chronodex/ComHubworks",
            "com.quarnel.Chronodex.IComHubworks"]
COMMANDS = ["History...", "Tag current...", "Exclude from tracking"]
LIMIT = 60.0


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def pump_events():
    """The accessibility library learns of new applications and windows through events that
    arrive on the main context."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(what, condition, limit=LIMIT, step=0.05):
    deadline = time.monotonic() + limit
    while True:
        pump_events()
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


class Processes:
    """Every process the test starts, ended (by its id) when the test ends."""

    def __init__(self):
        self.started = []

    def start(self, argv, env, **options):
        process = subprocess.Popen(argv, env=env, start_new_session=True, **options)
        self.started.append(process)
        return process

    def end_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    with contextlib.suppress(ProcessLookupError):
                        os.killpg(process.pid, signal.SIGKILL)
                    process.wait()


def start_display(processes, env, options=()):
    read_end, write_end = os.pipe()
    processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", *options],
                    env, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise AssertionError("Xvfb did not start")
    return ":" + number


def start_bus(processes, env, root):
    """A session bus that starts the core server (its service file goes to the data home) and the
    accessibility bus, and none of the desktop's indexers, which would only slow the start."""
    services = os.path.join(root, "services")
    os.makedirs(services)
    shutil.copy("/usr/share/dbus-1/services/org.a11y.Bus.service", services)
    config = os.path.join(root, "session.conf")
    with open(config, "w") as file:
        file.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={root}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{os.path.join(env["XDG_DATA_HOME"], "dbus-1/services")}</servicedir>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
    process = processes.start(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"], env,
                              stdout=subprocess.PIPE, text=True)
    address = process.stdout.readline().strip()
    if not address:
        raise AssertionError("the session bus did not start")
    return address


def core_server(env, method, *arguments):
    result = subprocess.run(["busctl", "--user", "--timeout=120", "call", *HUBWORKS, method, *arguments],
                            env=env, capture_output=True, text=True, timeout=180)
    if result.returncode != 0:
        raise AssertionError(f"{method}: {result.stderr.strip()}")
    return result.stdout.strip()


def set_up_tracking(env, hubworks, repository, folder):
    subprocess.run([hubworks, "-RegServer"], env=env, check=True, capture_output=True)
    subprocess.run(["busctl", "--user", "call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "ReloadConfig"], env=env, check=True, capture_output=True)
    if core_server(env, "createNewRepository", "s", repository) != "y 1":
        raise AssertionError("cannot create the repository " + repository)
    answer = core_server(env, "createTrackingJob", "s(yyyis)", folder, "0", "1", "1", "0", "")
    if not answer.endswith(" 0"):
        raise AssertionError(f"cannot track {folder}: {answer}")


def module_folder_argv(module_folder, system_folder, program):
    """The file manager with `module_folder` in place of its extension folder, in a mount
    namespace of its own (the file manager loads extensions from that one folder only)."""
    namespace = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--map-root-user", "--mount"]
    return namespace + ["sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh",
                        module_folder, system_folder] + program


class Desktop:
    """The file manager as the accessibility tree shows it."""

    def __init__(self, atspi):
        self.atspi = atspi

    def application(self):
        desktop = self.atspi.get_desktop(0)
        # Applications that registered since the last look are not in the cached list.
        desktop.clear_cache()
        for index in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(index)
            if child is not None and child.get_name() == "org.gnome.Nautilus":
                return child
        return None

    @staticmethod
    def find_all(node, wanted, found=None):
        found = [] if found is None else found
        try:
            if wanted(node):
                found.append(node)
            count = node.get_child_count()
        except Exception:  # a node that went away meanwhile
            return found
        for index in range(count):
            child = node.get_child_at_index(index)
            if child is not None:
                Desktop.find_all(child, wanted, found)
        return found

    def cell_of(self, name):
        application = self.application()
        if application is None:
            return None
        cells = self.find_all(application, lambda node: node.get_role_name() == "table cell" and node.get_name() == name)
        return cells[0] if cells else None

    def icon_of(self, cell):
        return self.find_all(cell, lambda node: node.get_role_name() == "image" and node.get_name() == "GtkPicture")

    def emblems_of(self, cell):
        # The file's picture is a GtkPicture; each emblem beside it is an image of its own.
        return [node for node in self.find_all(cell, lambda node: node.get_role_name() == "image")
                if node.get_name() != "GtkPicture"]

    def open_menu_on(self, cell):
        extents = cell.get_extents(self.atspi.CoordType.SCREEN)
        self.atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + extents.height // 3, "b3c")

    def menu(self):
        application = self.application()
        menus = self.find_all(application, lambda node: node.get_role_name() == "menu"
                              and node.get_name() == "GtkPopoverMenu" and self.showing(node))
        return menus[0] if menus else None

    def showing(self, node):
        return node.get_state_set().contains(self.atspi.StateType.VISIBLE)

    def items_of(self, menu):
        return [node.get_name() for node in self.find_all(menu, lambda node: node.get_role_name() == "menu item")]

    def close_menu(self):
        self.atspi.generate_keyboard_event(0xff1b, None, self.atspi.KeySynthType.SYM)  # Escape
        wait_until("the menu to close", lambda: self.menu() is None)


def first_menu(desktop, name):
    """The items of the first menu opened on a file, as the user sees it."""
    menu = None
    for attempt in range(3):
        # A click the loaded machine's X server lost opened no menu at all: click again.
        cell = wait_until("the file " + name, lambda: desktop.cell_of(name))
        desktop.open_menu_on(cell)
        with contextlib.suppress(AssertionError):
            menu = wait_until("the menu on " + name, desktop.menu, limit=15)
            break
    if menu is None:
        raise AssertionError("no menu opened on " + name)
    # The menu is complete once the file manager's own last item is in; it adds nothing later.
    wait_until("the items of the menu on " + name, lambda: "Properties" in desktop.items_of(menu))
    items = desktop.items_of(menu)
    desktop.close_menu()
    return items


NOT_FOUND = 3


def look(what, names):
    """What the user sees, read in a process of its own: the accessibility library of a process
    that looked before the file manager showed the folder, or before a menu opened, does not
    learn of it (NOT_FOUND, and the caller looks again from a new process)."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    desktop = Desktop(Atspi)
    patience = 0 if what.startswith("shown") else 1
    try:
        wait_until("the file manager in the accessibility tree", desktop.application, limit=15 * patience)
        cells = [wait_until("the file " + name, lambda name=name: desktop.cell_of(name), limit=10 * patience)
                 for name in names]
    except AssertionError:
        return NOT_FOUND
    if what in ("shown", "shown-with-emblem"):
        # One look, no waiting: whether the first file's icon is on screen (with its emblem).
        if desktop.icon_of(cells[0]) and (what == "shown" or desktop.emblems_of(cells[0])):
            return 0
        return NOT_FOUND
    if what == "emblems":
        for name, cell in zip(names, cells):
            wait_until("the emblem of " + name, lambda cell=cell: desktop.emblems_of(cell))
        return 0
    print(json.dumps(first_menu(desktop, names[0])))
    return 0


def look_from_new_process(env, what, names, limit=600):
    # Generous: a file manager starting on a loaded machine took minutes to show the folder.
    deadline = time.monotonic() + limit
    while True:
        result = subprocess.run([sys.executable, "-u", os.path.abspath(__file__), "--look", what, *names], env=env,
                                timeout=limit, stdout=subprocess.PIPE, text=True)
        if result.returncode != NOT_FOUND or time.monotonic() > deadline:
            break
    if result.returncode != 0:
        raise AssertionError(f"looking at the {what} of {' '.join(names)} failed")
    return result.stdout


def bus_name_owned(env, name):
    result = subprocess.run(["busctl", "--user", "call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", "s", name], env=env, capture_output=True, text=True)
    return result.stdout.strip() == "b true"


def missing_requirement():
    """Why the file manager cannot run here, or None."""
    for program in ("nautilus", "Xvfb", "dbus-daemon", "busctl", "unshare"):
        if shutil.which(program) is None:
            return f"{program} is not installed (scripts/setup installs the file manager and what this test needs)"
    try:
        import gi
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError) as error:
        return f"the accessibility binding is not installed (python3-gi, gir1.2-atspi-2.0): {error}"
    if not os.path.isdir(extension_folder()):
        return "the file manager's extension folder is not there"
    return None


def extension_folder():
    return subprocess.run(["pkg-config", "--variable=extensiondir", "libnautilus-extension-4"],
                          capture_output=True, text=True).stdout.strip()


def write_files(folder, names):
    for name in names:
        with open(os.path.join(folder, name), "w") as file:
            file.write("text\n")


def open_tracked_folder(processes, root, hubworks, icon, module, names, track_files=True, display_options=()):
    """A temporary home whose folder "docs" holds `names` and is tracked (with the files recorded
    when `track_files`, else written after the job was made), opened in the file manager with
    `module` as its only extension (none when None). Returns the environment once the file
    manager is on the bus (its start time, `time.monotonic()`, in CHX_FILE_MANAGER_STARTED), and
    the path of its log. `display_options` go to the virtual display."""
    home = os.path.join(root, "home")
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=os.path.join(root, "run"), GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="0",
               GTK_A11Y="atspi", GIO_USE_VFS="local", GIO_USE_VOLUME_MONITOR="unix", LANG="C.UTF-8",
               LC_ALL="C.UTF-8")
    for variable in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"):
        env.pop(variable, None)
    for folder in (env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"], env["XDG_CACHE_HOME"], env["XDG_RUNTIME_DIR"]):
        os.makedirs(folder, mode=0o700, exist_ok=True)
    # ERROR lines of the module and the core server go to their logs in the data folder.
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Quarnel"))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "Quarnel/Chronodex.conf"), "w") as file:
        file.write("loglevel=1\n")
    icons = os.path.join(env["XDG_DATA_HOME"], "icons/hicolor/48x48/emblems")
    os.makedirs(icons)
    shutil.copy(icon, os.path.join(icons, "emblem-chronodex.png"))
    modules = os.path.join(root, "extensions")
    os.makedirs(modules)
    if module is not None:
        shutil.copy(module, modules)

    tracked = os.path.join(home, "docs")
    os.makedirs(tracked)
    if track_files:
        write_files(tracked, names)
    env["DISPLAY"] = start_display(processes, env, display_options)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(processes, env, root)
    set_up_tracking(env, hubworks, os.path.join(env["XDG_DATA_HOME"], "Chronodex/repository"), tracked)
    if not track_files:
        write_files(tracked, names)

    log_path = os.path.join(root, "nautilus.log")
    env["CHX_FILE_MANAGER_STARTED"] = repr(time.monotonic())
    with open(log_path, "w") as log:
        processes.start(module_folder_argv(modules, extension_folder(), ["nautilus", "--new-window", tracked]), env,
                        stdout=log, stderr=subprocess.STDOUT)
    wait_until("the file manager on the bus", lambda: bus_name_owned(env, "org.gnome.Nautilus"))
    return env, log_path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module")
    parser.add_argument("--hubworks")
    parser.add_argument("--icon")
    parser.add_argument("--files", type=int, default=5)
    parser.add_argument("--look", nargs="+", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.look is not None:
        return look(arguments.look[0], arguments.look[1:])
    if not (arguments.module and arguments.hubworks and arguments.icon):
        parser.error("--module, --hubworks and --icon are needed")
    reason = missing_requirement()
    if reason:
        skip(reason)
    # Ended from outside (a time-out): the processes started here end as well.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    # A loaded machine's core server may answer later than the module's 1 s bound, which would
    # leave an item without its emblem until the file manager asks again; this test is about
    # what the user sees once the answers are in.
    os.environ["CHX_PATHBADGE_CALL_TIMEOUT_MS"] = "30000"

    processes = Processes()
    root = tempfile.mkdtemp(prefix="chx-filemanager-")
    try:
        names = [f"file{index}.txt" for index in range(arguments.files)]
        env, log_path = open_tracked_folder(processes, root, arguments.hubworks, arguments.icon, arguments.module,
                                            names)
        started = time.monotonic()
        try:
            look_from_new_process(env, "emblems", names)
            print(f"every file shown with its emblem {time.monotonic() - started:.1f} s after the file manager started")
            menus = {name: json.loads(look_from_new_process(env, "menu", [name])) for name in names}
        except AssertionError as error:
            print(f"FAILED: {error}")
            with open(log_path) as file:
                print(file.read()[-4000:])
            return 1
        failed = [name for name, items in menus.items()
                  if "Chronodex" not in items or not all(command in items for command in COMMANDS)]
        for name, items in menus.items():
            print(f"{name}: {items}")
        print(f"the first menu carried the submenu on {len(names) - len(failed)} of {len(names)} files")
        if failed:
            print("FAILED: no Chronodex submenu in the first menu on " + ", ".join(failed))
            for log in ("CHX-ShellExt.log", "CHX-Server.log"):
                path = os.path.join(env["XDG_DATA_HOME"], "Chronodex", log)
                if os.path.exists(path):
                    with open(path, errors="replace") as file:
                        print(f"{log}:\n" + file.read()[-3000:])
            return 1
        return 0
    finally:
        processes.end_all()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
