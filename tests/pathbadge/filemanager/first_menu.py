#!/usr/bin/python3
"""The built module in the real file manager (Nautilus 43) on a virtual display.

A temporary home with a private session bus, the real stand-in core server started by that bus,
a repository and a tracked folder; the file manager started with only this module in its
extension folder (a private mount namespace puts the module's folder over the system's). Through
the accessibility tree, as a user sees it: the tracked files carry an emblem, and a right-click on
each of several files never selected before (scrolled into view where the window does not show
it, the pointer resting on it before the click) shows the "Chronodex" submenu with its entries in
the first menu; and a checkout of the user's own made in the tracked folder meanwhile carries no
emblem, and its menu offers no include or exclude but the history and tag commands that say why.

Usage: first_menu.py --module M --hubworks H --icon PNG [--files N] [--menus M]
Exit status 0 passed, 1 failed, 77 skipped (no file manager on this machine).
"""

import argparse
import collections
import contextlib
import json
import mmap
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
HUBWORKS = ["com.quarnel.Chronodex.Hubworks", "/com/quarnel/Chronodex/ComHubworks",
            "com.quarnel.Chronodex.IComHubworks"]
COMMANDS = ["History...", "Tag current...", "Exclude from tracking"]
LIMIT = 60.0
SCREEN = (1600, 1200)
POINTER_PATIENCE = 2.0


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
    processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "{}x{}x24".format(*SCREEN), "-nolisten", "tcp", *options],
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


class Screen:
    """The virtual display's frame buffer, read without asking the display server: a file the
    display server keeps in memory (Xvfb -fbdir), in the X window dump format."""

    def __init__(self, folder):
        path = os.path.join(folder, "Xvfb_screen0")
        wait_until("the frame buffer", lambda: os.path.exists(path) and os.path.getsize(path) > 0)
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        header = struct.unpack(">25I", self.map[:100])
        # The header's own size, the colour map's entries (12 bytes each), then one row after another.
        self.start = header[0] + header[19] * 12
        self.pixel_size = header[11] // 8
        self.row_size = header[12]

    def digest(self):
        return zlib.crc32(self.map)

    def pixel(self, x, y):
        offset = self.start + y * self.row_size + x * self.pixel_size
        return self.map[offset:offset + self.pixel_size]

    def close(self):
        self.map.close()
        self.file.close()


class Box(collections.namedtuple("Box", "x y width height")):
    def empty(self):
        return self.width <= 0 or self.height <= 0

    def inside(self, other):
        return not self.empty() and other.x <= self.x and other.y <= self.y and \
            self.x + self.width <= other.x + other.width and self.y + self.height <= other.y + other.height

    def middle_y(self):
        return self.y + self.height // 2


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

    def box(self, node):
        extents = node.get_extents(self.atspi.CoordType.SCREEN)
        return Box(extents.x, extents.y, extents.width, extents.height)

    @staticmethod
    def ancestor(node, role):
        while node is not None and node.get_role_name() != role:
            node = node.get_parent()
        return node

    def on_screen(self, cell):
        """Whether the whole cell is in the visible part of the view, in the window, on the display:
        a cell the view scrolled away keeps its place outside the view, or none (0 x 0)."""
        view = self.ancestor(cell, "table")
        window = self.ancestor(cell, "frame")
        if view is None or window is None:
            return False
        boxes = [self.box(node) for node in (cell, view, window)] + [Box(0, 0, *SCREEN)]
        return all(inner.inside(outer) for inner, outer in zip(boxes, boxes[1:]))

    def scroll_bar_of(self, view):
        """The value of the view's vertical scroll bar (its range, which the bar's dragging sets)."""
        pane = view.get_parent()
        for bar in (pane.get_child_at_index(index) for index in range(pane.get_child_count())):
            if bar is not None and bar.get_role_name() == "scroll bar" and \
                    bar.get_state_set().contains(self.atspi.StateType.VERTICAL) and bar.get_child_count() > 0:
                return bar.get_child_at_index(0)
        return None

    def scroll_towards(self, cell):
        """Scrolls the view by the distance between the cell's middle and the view's (a third of a
        view towards a cell the view has not placed, which it places once near), as dragging the scroll
        bar does: nothing gets selected or focused. Returns a cell whose place shows the scroll once
        the view is drawn again and its place before, or None when the view is at its end."""
        grid_cell = cell.get_parent()
        view = grid_cell.get_parent()
        bar = self.scroll_bar_of(view)
        if bar is None:
            raise AssertionError("the view of " + cell.get_name() + " has no vertical scroll bar")
        view_box, cell_box = self.box(view), self.box(cell)
        if not cell_box.empty():
            reference = cell
            distance = cell_box.middle_y() - view_box.middle_y()
        else:
            # A cell scrolled out of the view keeps its last place: the one nearest the middle
            # shows the scroll.
            shown = [node for node in self.children(view) if self.box(node).inside(view_box)]
            if not shown:
                raise AssertionError("the view shows no file")
            reference = min(shown, key=lambda node: abs(self.box(node).middle_y() - view_box.middle_y()))
            below = grid_cell.get_index_in_parent() > reference.get_index_in_parent()
            distance = view_box.height // 3 if below else -(view_box.height // 3)
        reference_box = self.box(reference)
        before = bar.get_current_value()
        bar.set_current_value(max(bar.get_minimum_value(), min(bar.get_maximum_value(), before + distance)))
        return (reference, reference_box) if bar.get_current_value() != before else None

    @staticmethod
    def children(node):
        return [child for child in (node.get_child_at_index(index) for index in range(node.get_child_count()))
                if child is not None]

    def icon_of(self, cell):
        return self.find_all(cell, lambda node: node.get_role_name() == "image" and node.get_name() == "GtkPicture")

    def emblems_of(self, cell):
        # The file's picture is a GtkPicture; each emblem beside it is an image of its own.
        return [node for node in self.find_all(cell, lambda node: node.get_role_name() == "image")
                if node.get_name() != "GtkPicture"]

    def open_menu_on(self, cell, screen):
        box = self.box(cell)
        x, y = box.x + box.width // 2, box.y + box.height // 3
        # As a user's: the pointer rests on the file before the button goes down. A press that
        # came with the pointer's jump onto the file was now and then lost (no menu at all). The
        # file manager draws the file under the pointer within a fraction of a second, but not
        # always after a menu closed: then the pointer rests for the patience.
        self.atspi.generate_mouse_event(x, y, "abs")
        with contextlib.suppress(AssertionError):
            wait_until("the pointer's highlight on " + cell.get_name(), lambda: self.highlighted(cell, screen),
                       limit=POINTER_PATIENCE)
        self.atspi.generate_mouse_event(x, y, "b3c")

    def highlighted(self, cell, screen):
        """Whether the file manager drew the cell as under the pointer (or selected): the cell's
        edge differs from the view's background in the gap left of the cell."""
        box, outer = self.box(cell), self.box(cell.get_parent())
        y = box.y + box.height // 2
        return screen.pixel(box.x + 1, y) != screen.pixel(outer.x - 2, y)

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


def scroll_into_view(desktop, name):
    """The file's cell, once the whole cell is on screen: a click on a cell beyond the window's
    edge lands on the view's background or outside the window."""
    deadline = time.monotonic() + LIMIT
    while True:
        cell = wait_until("the file " + name, lambda: desktop.cell_of(name))
        if desktop.on_screen(cell):
            return cell
        if time.monotonic() > deadline:
            raise AssertionError(f"{name} is not on screen: {desktop.box(cell)}")
        scrolled = desktop.scroll_towards(cell)
        if scrolled is None:
            raise AssertionError(f"the view cannot scroll to {name}: {desktop.box(cell)}")
        reference, before = scrolled
        # The view moves its cells when it is next drawn.
        wait_until("the view to scroll to " + name, lambda: desktop.box(reference) != before)


def first_menu(desktop, name, clicks=3):
    """The first menu opened on a file, as the user sees it: its items (None when no menu opened)
    and the clicks it took."""
    menu = None
    screen = Screen(os.environ["CHX_FRAME_BUFFER"])
    for click in range(1, clicks + 1):
        # A click the loaded machine's X server lost opened no menu at all: click again.
        desktop.open_menu_on(scroll_into_view(desktop, name), screen)
        with contextlib.suppress(AssertionError):
            menu = wait_until("the menu on " + name, desktop.menu, limit=15)
            break
    if menu is None:
        return {"items": None, "clicks": clicks}
    # The menu is complete once the file manager's own last item is in; it adds nothing later.
    wait_until("the items of the menu on " + name, lambda: "Properties" in desktop.items_of(menu))
    items = desktop.items_of(menu)
    desktop.close_menu()
    return {"items": items, "clicks": click}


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
    if what == "icons":
        for name, cell in zip(names, cells):
            wait_until("the icon of " + name, lambda cell=cell: desktop.icon_of(cell))
        return 0
    if what == "emblem-counts":
        counts = {}
        for name, cell in zip(names, cells):
            wait_until("the icon of " + name, lambda cell=cell: desktop.icon_of(cell))
            counts[name] = len(desktop.emblems_of(cell))
        print(json.dumps(counts))
        return 0
    print(json.dumps(first_menu(desktop, names[0], clicks=1 if what == "first-click" else 3)))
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


def open_tracked_folder(processes, root, hubworks, icon, module, names, track_files=True):
    """A temporary home whose folder "docs" holds `names` and is tracked (with the files recorded
    when `track_files`, else written after the job was made), opened in the file manager with
    `module` as its only extension (none when None). Returns the environment once the file
    manager is on the bus (its start time, `time.monotonic()`, in CHX_FILE_MANAGER_STARTED; the
    folder of the display's frame buffer in CHX_FRAME_BUFFER), and the path of its log."""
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
    env["CHX_FRAME_BUFFER"] = os.path.join(root, "framebuffer")
    os.makedirs(env["CHX_FRAME_BUFFER"])
    env["DISPLAY"] = start_display(processes, env, ("-fbdir", env["CHX_FRAME_BUFFER"]))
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


def make_user_checkout(env, root, where):
    """The user's own checkout of a repository of theirs, with a file, made with the standard
    client and moved to `where` while the file manager shows the folder that holds it. Moved in
    whole: the module keeps what the core server said of a folder, and a folder asked about
    between its making and its ".svn" would stay marked."""
    repository = os.path.join(root, "userrepo")
    made = os.path.join(root, "checkout")
    for command in (["svnadmin", "create", repository],
                    ["svn", "--non-interactive", "checkout", "-q", "file://" + repository, made]):
        subprocess.run(command, env=env, check=True, capture_output=True)
    write_files(made, ["a.txt"])
    os.rename(made, where)


def left_out_checkout_failures(env, root):
    """A checkout of the user's own made in the tracked folder is left out: its menu offers only
    what says why (no include or exclude), and it carries no emblem. What is wrong, in words."""
    make_user_checkout(env, root, os.path.join(env["HOME"], "docs", "theirs"))
    menu = json.loads(look_from_new_process(env, "menu", ["theirs"]))
    # After the menu: the file manager asked for the emblem when the folder appeared.
    emblems = json.loads(look_from_new_process(env, "emblem-counts", ["theirs"]))["theirs"]
    print(f"theirs (the user's own checkout): {menu['items']}, {emblems} emblems")
    items = menu["items"] or []
    failures = [f"no {command}" for command in ("History...", "Tag current...") if command not in items]
    failures += [f"{command} offered" for command in ("Exclude from tracking", "Include into tracking")
                 if command in items]
    if emblems:
        failures.append("the emblem shown")
    return failures


def spread(files, count):
    """`count` of `files`, evenly apart, the first and the last included: with the default 20, some
    lie beyond the window's edge, where the view must scroll to them."""
    if count >= len(files):
        return files
    if count <= 1:
        return files[-1:]
    return [files[round(index * (len(files) - 1) / (count - 1))] for index in range(count)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module")
    parser.add_argument("--hubworks")
    parser.add_argument("--icon")
    parser.add_argument("--files", type=int, default=20, help="files in the folder")
    parser.add_argument("--menus", type=int, default=5,
                        help="files whose first menu is looked at, spread over the folder (the last included)")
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
        files = [f"file{index}.txt" for index in range(arguments.files)]
        names = spread(files, arguments.menus)
        env, log_path = open_tracked_folder(processes, root, arguments.hubworks, arguments.icon, arguments.module,
                                            files)
        started = time.monotonic()
        try:
            look_from_new_process(env, "emblems", names)
            print(f"the files shown with their emblems {time.monotonic() - started:.1f} s after the file manager "
                  "started")
            menus = {name: json.loads(look_from_new_process(env, "menu", [name])) for name in names}
        except AssertionError as error:
            print(f"FAILED: {error}")
            with open(log_path) as file:
                print(file.read()[-4000:])
            return 1
        for name, menu in menus.items():
            print(f"{name}: {menu['items']} (click {menu['clicks']})")
        first_clicks = sum(1 for menu in menus.values() if menu["items"] is not None and menu["clicks"] == 1)
        print(f"the first click opened a menu on {first_clicks} of {len(names)} files")
        failed = [name for name, menu in menus.items() if menu["items"] is None or "Chronodex" not in menu["items"]
                  or not all(command in menu["items"] for command in COMMANDS)]
        print(f"the first menu carried the submenu on {len(names) - len(failed)} of {len(names)} files")
        if failed:
            print("FAILED: no Chronodex submenu in the first menu on " + ", ".join(failed))
            for log in ("CHX-ShellExt.log", "CHX-Server.log"):
                path = os.path.join(env["XDG_DATA_HOME"], "Chronodex", log)
                if os.path.exists(path):
                    with open(path, errors="replace") as file:
                        print(f"{log}:\n" + file.read()[-3000:])
            return 1
        failures = left_out_checkout_failures(env, root)
        if failures:
            print("FAILED: the user's own checkout in the tracked folder: " + ", ".join(failures))
            return 1
        return 0
    finally:
        processes.end_all()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
