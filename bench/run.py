#!/usr/bin/env python3
"""Measures Chronodex's watching next to reference watchers and prints one table.

Set-up: time until a tree of F folders is watched, and memory per watched folder.
Steady state: CPU time while nothing changes.
Burst: N creations, then N modifications, N renames and N deletions in a Subversion working
copy; events seen against operations made, CPU time per operation, peak memory, and the time
from the last operation to the last report.
History: the whole road, with the real core server: hubworks and watchpost on a private bus, a
tracked folder, N creations (in a new folder), N changes, N renames and N deletions; per phase
the time from the last operation until the repository holds the folder's state, the revisions
made and the CPU of both programs. Beside it, on copies of the same files: one svn commit and one
git commit of each phase, and the library floor of one revision per change (chx_commit_floor) in a
working copy laid out as the core server lays out a tracked folder. --baseline-build-dir runs
another build's core server and Watchpost through the same phases ("chronodex before"); each
phase runs through the floor and every build before the next phase begins.
Folder removal: with the real core server, a folder of N files in 100 subfolders made in the
tracked folder in one go, then removed with all it holds (rm -rf); then made again and rebuilt
as a build wipes its output (rm -rf, mkdir, a few new files); for the addition, the removal and
the rebuild the time until the repository holds the folder's state and the revisions made.
Micro: the Google Benchmark suite (chx_micro_bench).

Chronodex is measured twice. "chronodex" is chx_watch_probe: the real directory change watcher
and its inotify back end, counting what reaches the handler. "watchpost" is the real watchpost
program on a private D-Bus daemon started here, tracking the folder through a zb.xml and
reporting to chx_counting_core, a core server stand-in that counts the notifications. The
references (inotifywait -m -r and, when installed, watchman) watch the same trees in the same
run. Ratios are our figure divided by the reference's.

Usage: bench/run.py [--quick] [--build-dir DIR] [--sizes N,...] [--folders F,...] [--history-sizes N,...]
                    [--removal-sizes N,...] [--baseline-build-dir DIR]
"""

import argparse
import json
import os
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from html import escape

CLOCK_TICK = os.sysconf("SC_CLK_TCK")
EXPECTED_KINDS = ("added", "modified", "renamed", "removed")
WATCHPOST_NAME = "com.quarnel.Chronodex.Watchpost"
# Watchpost holds deletions for 500 ms of quiet (to pair them with a creation elsewhere, a move),
# then every job reports in chunks after 750 ms of quiet; creations, changes and renames pass
# the first window at once.
OUR_WATCHERS = ("chronodex", "watchpost")
WINDOWS_MS = {"added": 750, "modified": 750, "renamed": 750, "removed": 500 + 750}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICK  # utime + stime, all threads


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Watcher:
    """One watching process; subclasses start it and count what it saw."""

    name = "?"

    def __init__(self, root, work):
        self.root = root
        self.work = work
        self.process = None
        self.setup_seconds = None

    @property
    def pid(self):
        return self.process.pid

    def cpu(self):
        return cpu_seconds(self.pid)

    def peak_kib(self):
        return status_kib(self.pid, "VmHWM")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class ChronodexWatcher(Watcher):
    name = "chronodex"

    def __init__(self, root, work, probe):
        super().__init__(root, work)
        self.probe = probe

    def start(self):
        began = time.monotonic()
        self.process = subprocess.Popen([self.probe, self.root], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        line = self.process.stdout.readline()
        if not line.startswith("ready"):
            raise RuntimeError(f"chx_watch_probe did not start: {line!r}")
        self.setup_seconds = time.monotonic() - began

    def counts(self):
        self.process.stdin.write("count\n")
        self.process.stdin.flush()
        values = [int(v) for v in self.process.stdout.readline().split()]
        return dict(zip(EXPECTED_KINDS, values[:4])), values[4] / 1e9

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                super().stop()


class InotifywaitWatcher(Watcher):
    name = "inotifywait"
    EVENTS = {"CREATE": "added", "MODIFY": "modified", "MOVED_TO": "renamed", "DELETE": "removed"}

    def start(self):
        self.log = os.path.join(self.work, f"inotifywait-{os.getpid()}-{time.monotonic_ns()}.log")
        began = time.monotonic()
        self.process = subprocess.Popen(
            ["inotifywait", "-m", "-r", "-e", "create,modify,move,delete", "--format", "%e %w%f",
             "-o", self.log, self.root], stderr=subprocess.PIPE, text=True)
        for line in self.process.stderr:
            if "Watches established" in line:
                break
            if "Failed" in line or "Couldn't" in line:
                raise RuntimeError("inotifywait: " + line.strip())
        else:
            raise RuntimeError("inotifywait ended before watching")
        self.setup_seconds = time.monotonic() - began

    def counts(self):
        seen = dict.fromkeys(EXPECTED_KINDS, 0)
        last = 0.0
        if os.path.exists(self.log):
            with open(self.log) as log:
                for line in log:
                    kind = self.EVENTS.get(line.split(" ", 1)[0].split(",")[0])
                    if kind:
                        seen[kind] += 1
            last = os.stat(self.log).st_mtime_ns / 1e9 - time.time() + time.monotonic()
        return seen, last


class WatchmanWatcher(Watcher):
    """watchman with its own state folder, asked for everything changed since the start."""

    name = "watchman"

    def command(self, *args, stdin=None):
        result = subprocess.run(["watchman", "--no-spawn", "--sockname", self.socket, *args],
                                input=stdin, capture_output=True, text=True, timeout=600)
        answer = json.loads(result.stdout or "{}")
        if result.returncode != 0 or "error" in answer:
            raise RuntimeError(f"watchman {' '.join(args)}: {answer.get('error', result.stderr)}")
        return answer

    def start(self):
        state = tempfile.mkdtemp(prefix="watchman-", dir=self.work)
        self.socket = os.path.join(state, "sock")
        began = time.monotonic()
        self.process = subprocess.Popen(
            ["watchman", "--foreground", "--no-save-state", "--sockname", self.socket,
             "--logfile", os.path.join(state, "log"), "--statefile", os.path.join(state, "state"),
             "--pidfile", os.path.join(state, "pid")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not os.path.exists(self.socket):
            if self.process.poll() is not None or time.monotonic() - began > 60:
                raise RuntimeError("watchman did not start")
            time.sleep(0.01)
        self.command("watch", self.root)
        self.clock = self.command("-j", stdin=json.dumps(["clock", self.root, {"sync_timeout": 600000}]))["clock"]
        self.setup_seconds = time.monotonic() - began

    def counts(self):
        query = json.dumps(["query", self.root, {"since": self.clock, "fields": ["name", "exists", "new"],
                                                  "sync_timeout": 60000}])
        answer = self.command("-j", stdin=query)
        # watchman reports each changed path once with its final state, not every operation.
        seen = dict.fromkeys(EXPECTED_KINDS, 0)
        for item in answer.get("files", []):
            seen["removed" if not item["exists"] else "added"] += 1
        return seen, None


class PrivateBus:
    """A dbus-daemon of this run's own, so that nothing reaches or comes from the user's bus."""

    CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">134217728</limit>
  <limit name="max_outgoing_bytes">134217728</limit>
  <limit name="max_replies_per_connection">65536</limit>
</busconfig>
"""

    def __init__(self, work, environment=None, services=None):
        """`services`: bus name -> command line of a program the bus starts when the name is
        asked for; it runs with `environment` (the bus's own)."""
        folder = tempfile.mkdtemp(prefix="bus-", dir=work)
        service_folder = os.path.join(folder, "services")
        os.makedirs(service_folder)
        for name, command in (services or {}).items():
            with open(os.path.join(service_folder, name + ".service"), "w") as out:
                out.write(f"[D-BUS Service]\nName={name}\nExec={' '.join(shlex.quote(c) for c in command)}\n")
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as out:
            out.write(self.CONFIG.format(folder=folder, services=service_folder))
        # The address comes through a pipe of its own: the programs the bus starts inherit its
        # standard output (the core server prints each revision there), which nobody reads.
        # Its stderr only says that it may not raise its descriptor limit when not root.
        reader, writer = os.pipe()
        self.process = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork",
                                         f"--print-address={writer}"], pass_fds=(writer,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        os.close(writer)
        with os.fdopen(reader) as address:
            self.address = address.readline().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon did not start")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()

    def owner_pid(self, name):
        """The process that owns `name` on this bus, or None; asking starts nothing."""
        result = subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply=literal",
                                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{name}"],
                                capture_output=True, text=True)
        if result.returncode != 0:
            return None
        return int(result.stdout.split()[-1])


def tracking_configuration(repository, folder):
    """The zb.xml that tracks `folder` (recursive, every file) with `repository` as the repository."""
    options = ('<tracking-options recursive="1" hidden-files="0" fallback-action="include" track-type="AUTO">'
               '<filter-criterias /></tracking-options>')
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>\n'
            f'<zb config-version="3"><general><repository path="{escape(repository, quote=True)}" />'
            f'<default>{options}</default></general>'
            f'<jobs lastid="1"><job id="1" path="{escape(folder, quote=True)}" state="ACTIVE">{options}</job></jobs>'
            f'</zb>\n')


class WatchpostWatcher(Watcher):
    """The watchpost program tracking the tree, reporting to the counting core server."""

    name = "watchpost"

    def __init__(self, root, work, build_dir, bus, repository, prefix=()):
        super().__init__(root, work)
        self.program = os.path.join(build_dir, "watchpost", "watchpost")
        self.prefix = list(prefix)
        self.program_pid = None
        self.counting_core = os.path.join(build_dir, "bench", "chx_counting_core")
        self.bus = bus
        self.repository = repository
        self.core = None

    def environment(self):
        home = tempfile.mkdtemp(prefix="watchpost-home-", dir=self.work)
        environment = dict(os.environ, HOME=home, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        for variable, folder in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                                 ("XDG_RUNTIME_DIR", "runtime")):
            environment[variable] = os.path.join(home, folder)
            os.makedirs(environment[variable], mode=0o700)
        return environment

    def ask_core(self, request):
        self.core.stdin.write(request + "\n")
        self.core.stdin.flush()
        answer = self.core.stdout.readline()
        if not answer:
            raise RuntimeError("chx_counting_core ended")
        return answer.split()

    def start(self):
        environment = self.environment()
        self.core = subprocess.Popen([self.counting_core], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1, env=environment)
        if not self.core.stdout.readline().startswith("ready"):
            raise RuntimeError("chx_counting_core did not start")
        configuration = os.path.join(environment["XDG_DATA_HOME"], "Chronodex", "zb.xml")
        os.makedirs(os.path.dirname(configuration))
        with open(configuration, "w") as out:
            out.write(tracking_configuration(self.repository, self.root))
        began = time.monotonic()
        self.process = subprocess.Popen([*self.prefix, self.program, "-configfile", configuration], env=environment,
                                        stdout=subprocess.DEVNULL)
        # Watchpost watches every job before it takes its name on the bus.
        while self.ask_core("owner " + WATCHPOST_NAME) != ["1"]:
            if self.process.poll() is not None or time.monotonic() - began > 120:
                raise RuntimeError("watchpost did not start")
            time.sleep(0.01)
        self.setup_seconds = time.monotonic() - began
        self.program_pid = self.find_program(self.process.pid) if self.prefix else self.process.pid

    def find_program(self, ancestor):
        """The watchpost process below a profiling wrapper, whose CPU and memory are measured."""
        children = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            if parent == ancestor:
                children.append(int(entry))
        for child in children:
            try:
                if os.path.samefile(f"/proc/{child}/exe", self.program):
                    return child
            except OSError:
                continue
        for child in children:
            found = self.find_program(child)
            if found:
                return found
        return None

    @property
    def pid(self):
        return self.program_pid or self.process.pid

    def counts(self):
        values = [int(v) for v in self.ask_core("count")]
        return dict(zip(EXPECTED_KINDS, values[:4])), values[4] / 1e9

    def stop(self):
        if self.prefix and self.program_pid and self.process.poll() is None:
            # The wrapper waits for watchpost and then writes its profile.
            os.kill(self.program_pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=600)
            except subprocess.TimeoutExpired:
                pass
        super().stop()
        if self.core and self.core.poll() is None:
            self.core.stdin.close()
            try:
                self.core.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.core.kill()
                self.core.wait()


def start_or_skip(watcher):
    """Starts the watcher; a reference watcher that cannot start is left out, not fatal."""
    try:
        watcher.start()
        return True
    except (RuntimeError, OSError, ValueError, subprocess.SubprocessError) as error:
        if watcher.name in OUR_WATCHERS:
            raise
        print(f"{watcher.name} left out: {error}", file=sys.stderr)
        watcher.stop()
        return False


def make_tree(root, folders):
    """`folders` folders, at most 100 per folder, three levels deep."""
    os.makedirs(root, exist_ok=True)
    made = 0
    for a in range(100):
        for b in range(100):
            for c in range(100):
                if made >= folders:
                    return
                path = os.path.join(root, f"a{a}", f"b{b}", f"c{c}")
                os.makedirs(path, exist_ok=True)
                made += 1


def make_working_copy(work, n):
    """A working copy whose folders burst/d0..d99 hold 2N committed files: N to modify and then
    rename (m<i>.txt), N to delete (k<i>.txt). Returns the repository and the working copy."""
    os.makedirs(work, exist_ok=True)
    repository = os.path.join(work, "repository")
    copy = os.path.join(work, "copy")
    source = os.path.join(work, "import")
    for i in range(100):
        os.makedirs(os.path.join(source, "burst", f"d{i}"))
    for i in range(n):
        for prefix in "mk":
            with open(os.path.join(source, "burst", f"d{i % 100}", f"{prefix}{i}.txt"), "w") as out:
                out.write("committed\n")
    subprocess.run(["svnadmin", "create", repository], check=True)
    subprocess.run(["svn", "import", "-q", "-m", "files of the burst", source, "file://" + repository], check=True)
    shutil.rmtree(source)
    subprocess.run(["svn", "checkout", "-q", "file://" + repository, copy], check=True)
    return repository, copy


def create(path):
    os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))


def append(path):
    descriptor = os.open(path, os.O_WRONLY | os.O_APPEND)
    os.write(descriptor, b"x")
    os.close(descriptor)


def burst_phases(folder, n):
    """The four phases of the burst, each N operations of one kind, spread over the 100 folders.

    What Watchpost has to report is exact: N creations of new (unversioned) files are N
    notifyCreated; N appends to committed files are N notifyChanged; N renames of those
    (versioned) files within their folder are N notifyRenamed; N deletions of other committed
    files are N notifyDeleted. Each phase is one chunk of its own (the phases are further apart
    than the windows), so the chunk filter merges nothing across phases, and nothing within one:
    each phase touches each path once. (A deletion or rename of an unversioned file would be
    dropped by design, and a creation and deletion in one chunk merged; the burst has neither.)
    """
    def paths(prefix):
        return [os.path.join(folder, f"d{i % 100}", f"{prefix}{i}.txt") for i in range(n)]
    created, modified, renamed, deleted = paths("c"), paths("m"), paths("r"), paths("k")
    return [("added", lambda: [create(path) for path in created]),
            ("modified", lambda: [append(path) for path in modified]),
            ("renamed", lambda: [os.rename(old, new) for old, new in zip(modified, renamed)]),
            ("removed", lambda: [os.unlink(path) for path in deleted])]


PHASE_GAP = 2.0  # seconds between the last operation of a phase and the next phase: > 500 + 750 ms


def wait_for_phase(watchpost, kind, expected, last_operation, stall_limit=30.0):
    """Waits until Watchpost has reported `expected` of `kind` (or stops working on it: neither
    its reports nor its CPU time move for `stall_limit` seconds). Returns the counts and the time
    of the last report then."""
    progress_mark = None
    progressed = time.monotonic()
    while True:
        seen, last_report = watchpost.counts()
        if seen[kind] >= expected:
            break
        mark = (tuple(seen.values()), watchpost.cpu())
        if mark != progress_mark:
            progress_mark, progressed = mark, time.monotonic()
        elif time.monotonic() - progressed > stall_limit:
            break
        time.sleep(0.05)
    remaining = PHASE_GAP - (time.monotonic() - last_operation)
    if remaining > 0:
        time.sleep(remaining)
    return seen, last_report


def wait_until_quiet(watcher, settle=2.0, limit=300.0):
    began = time.monotonic()
    previous = None
    quiet_since = time.monotonic()
    while time.monotonic() - began < limit:
        current = watcher.counts()[0]
        if current != previous:
            previous = current
            quiet_since = time.monotonic()
        elif time.monotonic() - quiet_since >= settle:
            break
        time.sleep(0.2)
    return watcher.counts()


def watcher_kinds(args, repository=None):
    repository = repository or os.path.join(args.work, "no-repository")
    kinds = [lambda root, work: ChronodexWatcher(root, work, args.probe),
             lambda root, work: WatchpostWatcher(root, work, args.build_dir, args.bus, repository,
                                                 shlex.split(args.watchpost_prefix or "")),
             InotifywaitWatcher]
    if shutil.which("watchman") and not args.no_watchman:
        kinds.append(WatchmanWatcher)
    return kinds


def measure_setup(args, work, folders, steady_seconds):
    rows = []
    root = os.path.join(work, f"tree{folders}")
    make_tree(root, folders)
    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    for kind in watcher_kinds(args):
        base = kind(empty, work)
        if not start_or_skip(base):
            continue
        base_kib = base.peak_kib()
        base.stop()
        watcher = kind(root, work)
        try:
            if not start_or_skip(watcher):
                continue
            peak = watcher.peak_kib()
            before = watcher.cpu()
            time.sleep(steady_seconds)
            idle = watcher.cpu() - before
            rows.append({"watcher": watcher.name, "folders": folders, "setup_s": watcher.setup_seconds,
                         "bytes_per_folder": max(0, peak - base_kib) * 1024 / folders,
                         "idle_cpu_s": idle, "steady_s": steady_seconds})
        finally:
            watcher.stop()
    shutil.rmtree(root)
    return rows


def measure_burst(args, work, n):
    repository, copy = make_working_copy(os.path.join(work, f"burst{n}"), n)
    folder = os.path.join(copy, "burst")
    watchers = [kind(copy, work) for kind in watcher_kinds(args, repository)]
    rows = []
    try:
        watchers = [watcher for watcher in watchers if start_or_skip(watcher)]
        watchpost = next(w for w in watchers if w.name == "watchpost")
        cpu_before = {w.name: w.cpu() for w in watchers}
        phases = []
        for kind, operations in burst_phases(folder, n):
            cpu = watchpost.cpu()
            operations()
            last_operation = time.monotonic()
            seen, last_report = wait_for_phase(watchpost, kind, n, last_operation)
            lag = (last_report - last_operation) * 1000 if seen[kind] >= n else None
            phases.append({"watcher": "watchpost", "n": n, "phase": kind, "reported": seen[kind],
                           "cpu_us_per_op": (watchpost.cpu() - cpu) * 1e6 / n, "lag_ms": lag,
                           "beyond_windows_ms": None if lag is None else lag - WINDOWS_MS[kind]})
        for watcher in watchers:
            seen, last_report = wait_until_quiet(watcher)
            row = {"watcher": watcher.name, "n": n,
                   "cpu_us_per_op": (watcher.cpu() - cpu_before[watcher.name]) * 1e6 / (4 * n),
                   "peak_mib": watcher.peak_kib() / 1024,
                   "settled_mib": status_kib(watcher.pid, "VmRSS") / 1024}
            # The reference's log file time is coarse (a clock tick): never below zero.
            row["lag_ms"] = max(0.0, (last_report - last_operation) * 1000) if last_report else None
            if watcher.name == "watchman":
                row["seen"] = f"{seen['added'] + seen['removed']} paths"
                row["complete"] = None  # reports final states, not operations
            elif watcher.name == "watchpost":
                row["seen"] = "/".join(str(seen[k]) for k in EXPECTED_KINDS)
                # Exactly what the burst asks of it: one report per operation, no more.
                row["complete"] = all(seen[k] == n for k in EXPECTED_KINDS)
                row["beyond_windows_ms"] = phases[-1]["beyond_windows_ms"]
                row["phases"] = phases
            else:
                row["seen"] = "/".join(str(seen[k]) for k in EXPECTED_KINDS)
                row["complete"] = all(seen[k] >= n for k in EXPECTED_KINDS)
            rows.append(row)
    finally:
        for watcher in watchers:
            watcher.stop()
    shutil.rmtree(os.path.dirname(copy))
    return rows



HUBWORKS_NAME = "com.quarnel.Chronodex.Hubworks"


def private_home(work, prefix):
    home = tempfile.mkdtemp(prefix=prefix, dir=work)
    environment = dict(os.environ, HOME=home)
    environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
    for variable, folder in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                             ("XDG_RUNTIME_DIR", "runtime")):
        environment[variable] = os.path.join(home, folder)
        os.makedirs(environment[variable], mode=0o700)
    return home, environment


def make_burst_files(folder, n):
    """burst/d0..d99 holding N files m<i>.txt (to modify, then rename) and N files k<i>.txt (to delete)."""
    for i in range(100):
        os.makedirs(os.path.join(folder, "burst", f"d{i}"), exist_ok=True)
    for i in range(n):
        for prefix in "mk":
            with open(os.path.join(folder, "burst", f"d{i % 100}", f"{prefix}{i}.txt"), "w") as out:
                out.write("committed\n")


def history_phases(folder, n):
    """The history burst: N new files in a new folder, N appends, N renames, N deletions."""
    def paths(prefix):
        return [os.path.join(folder, "burst", f"d{i % 100}", f"{prefix}{i}.txt") for i in range(n)]
    modified, renamed, deleted = paths("m"), paths("r"), paths("k")
    new_folder = os.path.join(folder, "burst", "new")

    def add():
        os.makedirs(new_folder)
        for i in range(n):
            with open(os.path.join(new_folder, f"c{i}.txt"), "w") as out:
                out.write("new\n")
    return [("added", add),
            ("modified", lambda: [append(path) for path in modified]),
            ("renamed", lambda: [os.rename(old, new) for old, new in zip(modified, renamed)]),
            ("removed", lambda: [os.unlink(path) for path in deleted])]


def tree_state(folder):
    """Relative path -> file content (None for a folder), without Subversion's own folders."""
    state = {}
    for directory, folders, files in os.walk(folder):
        folders[:] = [f for f in folders if f != ".svn"]
        relative = os.path.relpath(directory, folder)
        if relative != ".":
            state[relative] = None
        for name in files:
            with open(os.path.join(directory, name), "rb") as data:
                state[os.path.normpath(os.path.join(relative, name))] = data.read()
    return state


def repository_holds(repository, folder, scratch):
    """Whether the newest revision of the repository's copy of `folder` holds what the folder holds."""
    exported = os.path.join(scratch, "exported")
    shutil.rmtree(exported, ignore_errors=True)
    result = subprocess.run(["svn", "export", "-q", "--force", "file://" + repository + folder, exported],
                            capture_output=True)
    if result.returncode != 0:
        return False
    return tree_state(exported) == tree_state(folder)


def youngest(repository):
    return int(subprocess.run(["svnlook", "youngest", repository], check=True, capture_output=True,
                              text=True).stdout)


def revision_time(repository, revision):
    """The revision's commit time, in seconds since the epoch."""
    text = subprocess.run(["svnlook", "propget", "--revprop", "-r", str(revision), repository, "svn:date"],
                          check=True, capture_output=True, text=True).stdout.strip()
    stamp, fraction = text.rstrip("Z").split(".")
    return time.mktime(time.strptime(stamp, "%Y-%m-%dT%H:%M:%S")) - time.timezone + float("0." + fraction)


def wait_for_history(repository, folder, scratch, pids, limit=1800.0, quiet=3.0):
    """Waits until the core server has recorded the folder's state: the newest revision stays
    the same and neither program uses CPU for `quiet` seconds, and the repository then holds
    what the folder holds. Returns whether it does."""
    began = time.monotonic()
    mark, quiet_since = None, time.monotonic()
    while time.monotonic() - began < limit:
        current = (youngest(repository), tuple(cpu_seconds(pid) for pid in pids))
        if current != mark:
            mark, quiet_since = current, time.monotonic()
        elif time.monotonic() - quiet_since >= quiet:
            if repository_holds(repository, folder, scratch):
                return True
            quiet_since = time.monotonic()  # not there yet: a window is still open
        time.sleep(0.25)
    return False


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def scripted_commits(work, n, tool):
    """What a user could script instead: after each phase one `svn add` + `svn commit` (deletions
    through `svn rm`), or one `git add -A` + `git commit`. Returns a row per phase."""
    root = os.path.join(work, f"{tool}{n}")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    if tool == "svn":
        repository = os.path.join(root, "repository")
        source = os.path.join(root, "import")
        make_burst_files(source, n)
        subprocess.run(["svnadmin", "create", repository], check=True)
        subprocess.run(["svn", "import", "-q", "-m", "files", source, "file://" + repository], check=True)
        shutil.rmtree(source)
        copy = os.path.join(root, "copy")
        subprocess.run(["svn", "checkout", "-q", "file://" + repository, copy], check=True)
    else:
        copy = os.path.join(root, "copy")
        make_burst_files(copy, n)
        for command in (["git", "init", "-q"], ["git", "add", "-A"],
                        ["git", "-c", "user.name=bench", "-c", "user.email=bench@localhost", "commit", "-q", "-m",
                         "files"]):
            subprocess.run(command, cwd=copy, check=True, **quiet)
    rows = []
    for kind, operations in history_phases(copy, n):
        operations()
        cpu, began = children_cpu(), time.monotonic()
        if tool == "svn":
            subprocess.run(["svn", "add", "-q", "--force", "."], cwd=copy, check=True)
            missing = [line[8:] for line in subprocess.run(["svn", "status"], cwd=copy, check=True, capture_output=True,
                                                           text=True).stdout.splitlines() if line.startswith("!")]
            if missing:
                targets = os.path.join(root, "missing")
                with open(targets, "w") as out:
                    out.write("\n".join(missing) + "\n")
                subprocess.run(["svn", "rm", "-q", "--targets", targets], cwd=copy, check=True)
            subprocess.run(["svn", "commit", "-q", "-m", kind], cwd=copy, check=True)
        else:
            subprocess.run(["git", "add", "-A"], cwd=copy, check=True)
            subprocess.run(["git", "-c", "user.name=bench", "-c", "user.email=bench@localhost", "commit", "-q", "-m",
                            kind], cwd=copy, check=True, **quiet)
        rows.append({"way": f"{tool} commit", "n": n, "phase": kind, "to_history_s": time.monotonic() - began,
                     "revisions": 1, "cpu_s": children_cpu() - cpu})
    shutil.rmtree(root)
    return rows


class CommitFloor:
    """One revision per change through the Subversion library in one process (chx_commit_floor).
    The working copy is laid out as the core server lays out a tracked folder, a checkout of the
    folder's own local path in the repository, in a folder named as a road's: each revision then
    rewrites as many folders of the repository as the core server's do."""

    def __init__(self, args, work, n):
        self.args, self.n = args, n
        self.root = os.path.join(work, f"floor{n}")
        repository = os.path.join(self.root, "repository")
        source = os.path.join(self.root, "import")
        make_burst_files(source, n)
        self.copy = os.path.join(tempfile.mkdtemp(prefix="history-home-", dir=work), "docs")
        subprocess.run(["svnadmin", "create", repository], check=True)
        subprocess.run(["svn", "import", "-q", "-m", "files", source, "file://" + repository + self.copy], check=True)
        shutil.rmtree(source)
        subprocess.run(["svn", "checkout", "-q", "file://" + repository + self.copy, self.copy], check=True)

    def measure(self, kind):
        answer = subprocess.run([self.args.commit_floor, self.copy, kind, str(self.n)], check=True,
                                capture_output=True, text=True)
        wall, cpu, revisions = answer.stdout.split()
        return {"way": "library floor", "n": self.n, "phase": kind, "to_history_s": float(wall),
                "revisions": int(revisions), "cpu_s": float(cpu)}

    def remove(self):
        shutil.rmtree(self.root)
        shutil.rmtree(os.path.dirname(self.copy))


class HistoryRoad:
    """hubworks and watchpost on a private bus of their own, in a home of their own, recording a
    tracked folder ("docs", made by `fill` before tracking starts)."""

    def __init__(self, args, work, fill, build_dir=None):
        self.args = args
        build_dir = build_dir or args.build_dir
        self.home, self.environment = private_home(work, "history-home-")
        # The programs write their logs in the home; only errors, so that logging costs nothing.
        os.makedirs(os.path.join(self.environment["XDG_CONFIG_HOME"], "Quarnel"))
        with open(os.path.join(self.environment["XDG_CONFIG_HOME"], "Quarnel", "Chronodex.conf"), "w") as out:
            out.write("loglevel=1\n")
        programs = {HUBWORKS_NAME: [os.path.join(build_dir, "hubworks", "hubworks"), "-Embedding"],
                    WATCHPOST_NAME: [os.path.join(build_dir, "watchpost", "watchpost"), "-Embedding"]}
        self.bus = PrivateBus(work, self.environment, programs)
        self.environment["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.repository = os.path.join(self.environment["XDG_DATA_HOME"], "Chronodex", "repository")
        self.folder = os.path.join(self.home, "docs")
        self.work = work
        os.makedirs(self.folder, exist_ok=True)
        fill(self.folder)
        self.pids = {}

    def start(self):
        subprocess.run([self.args.history_driver, "track", self.repository, self.folder], env=self.environment,
                       check=True)
        began = time.monotonic()
        while self.bus.owner_pid(WATCHPOST_NAME) is None:
            if time.monotonic() - began > 300:
                raise RuntimeError("the core server did not start watchpost")
            time.sleep(0.1)
        self.pids = {"hubworks": self.bus.owner_pid(HUBWORKS_NAME), "watchpost": self.bus.owner_pid(WATCHPOST_NAME)}
        if not wait_for_history(self.repository, self.folder, self.work, self.pids.values()):
            raise RuntimeError("the tracked folder did not reach the repository")

    def measure(self, way, n, kind, operations):
        """Runs the operations and answers the row of the phase: from the last operation until
        the repository holds the folder's state."""
        cpu = {name: cpu_seconds(pid) for name, pid in self.pids.items()}
        first_revision = youngest(self.repository)
        operations()
        last_operation = time.time()
        recorded = wait_for_history(self.repository, self.folder, self.work, self.pids.values())
        last_revision = youngest(self.repository)
        to_history = revision_time(self.repository, last_revision) - last_operation if recorded else None
        return {"way": way, "n": n, "phase": kind, "to_history_s": to_history,
                "revisions": last_revision - first_revision, "complete": recorded,
                "cpu_s": sum(cpu_seconds(pid) - cpu[name] for name, pid in self.pids.items()),
                "cpu_hubworks_s": cpu_seconds(self.pids["hubworks"]) - cpu["hubworks"],
                "cpu_watchpost_s": cpu_seconds(self.pids["watchpost"]) - cpu["watchpost"],
                "peak_watchpost_mib": status_kib(self.pids["watchpost"], "VmHWM") / 1024}

    def stop(self):
        subprocess.run([self.args.history_driver, "quit"], env=self.environment, capture_output=True)
        self.bus.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def ratio_to_floor(row, floor_row):
    if not floor_row["to_history_s"] or row["to_history_s"] is None:
        return None
    return round(row["to_history_s"] / floor_row["to_history_s"], 3)


def measure_history(args, work, n):
    """The whole road: hubworks and watchpost on a private bus, a tracked folder, and for each
    phase the time from its last operation until the repository holds the folder's state.
    Each phase runs through the floor and then each build before the next phase begins, so
    that a change of the machine's load during the run weighs on all of them alike; each row
    is shown as soon as its phase ends (at 10,000 a run takes the better part of an hour)."""
    builds = [("chronodex", args.build_dir)] + ([("chronodex before", args.baseline_build_dir)]
                                                if args.baseline_build_dir else [])
    rows, floor, roads = [], None, []
    try:
        floor = CommitFloor(args, work, n)
        for way, build_dir in builds:
            roads.append((way, HistoryRoad(args, work, lambda folder: make_burst_files(folder, n), build_dir)))
            roads[-1][1].start()
        for kind, _ in history_phases(floor.copy, n):
            floor_row = progress([floor.measure(kind)])[0]
            rows.append(floor_row)
            for way, road in roads:
                row = road.measure(way, n, kind, dict(history_phases(road.folder, n))[kind])
                row["vs_floor"] = ratio_to_floor(row, floor_row)
                rows += progress([row])
    finally:
        for _, road in roads:
            road.stop()
        if floor:
            floor.remove()
    rows += progress(scripted_commits(work, n, "svn"))
    if shutil.which("git"):
        rows += progress(scripted_commits(work, n, "git"))
    return rows


def make_folder_of(folder, n):
    """N files in 100 subfolders of `folder`, made in one go."""
    for i in range(n):
        subfolder = os.path.join(folder, f"d{i % 100:02}")
        os.makedirs(subfolder, exist_ok=True)
        with open(os.path.join(subfolder, f"f{i:05}.txt"), "w") as out:
            out.write("x\n")


def rebuild_folder(folder, new_files=10):
    """`rm -rf folder; mkdir folder` and a few new files in it, as a build wiping its output does."""
    shutil.rmtree(folder)
    os.makedirs(folder)
    for i in range(new_files):
        with open(os.path.join(folder, f"new{i:02}.txt"), "w") as out:
            out.write("new\n")


def measure_folder_removal(args, work, n):
    """A folder of N files in 100 subfolders made in a tracked folder in one go, then removed
    with all it holds (rm -rf); then made again and rebuilt (rm -rf, mkdir, 10 new files): the
    time until the repository holds the folder's state after the addition, the removal and the
    rebuild, and the revisions each made."""
    road = HistoryRoad(args, work, lambda folder: None)
    tree = os.path.join(road.folder, "tree")
    rows = []
    try:
        road.start()
        rows.append(road.measure("chronodex", n, "folder added", lambda: make_folder_of(tree, n)))
        rows.append(road.measure("chronodex", n, "folder removed", lambda: shutil.rmtree(tree)))
        road.measure("chronodex", n, "folder added", lambda: make_folder_of(tree, n))
        rows.append(road.measure("chronodex", n, "folder rebuilt", lambda: rebuild_folder(tree)))
    finally:
        road.stop()
    return rows


def progress(rows):
    for row in rows:
        print(json.dumps(row), file=sys.stderr, flush=True)
    return rows


def ratio(rows, key, watcher, reference, **match):
    def pick(name):
        for row in rows:
            if row["watcher"] == name and all(row[k] == v for k, v in match.items()):
                return row[key]
        return None
    ours, theirs = pick(watcher), pick(reference)
    if ours is None or theirs is None or theirs <= 0:
        return "-"
    return f"{ours / theirs:.2f}x"


def print_table(title, headers, lines):
    if not lines:
        return
    widths = [max(len(str(h)), *(len(str(line[i])) for line in lines)) for i, h in enumerate(headers)]
    print(f"\n{title}")
    print("| " + " | ".join(str(h).ljust(w) for h, w in zip(headers, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for line in lines:
        print("| " + " | ".join(str(v).ljust(w) for v, w in zip(line, widths)) + " |")


def fmt(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quick", action="store_true", help="small sizes, for CI")
    parser.add_argument("--build-dir", default=os.path.join(os.path.dirname(__file__), "..", "build", "default"))
    parser.add_argument("--sizes", help="burst sizes, comma separated; 0 for none")
    parser.add_argument("--folders", help="set-up tree sizes, comma separated; 0 for none")
    parser.add_argument("--steady", type=float, help="seconds of the steady-state measure")
    parser.add_argument("--work-dir", help="where the trees are made (default: /dev/shm when there is one)")
    parser.add_argument("--no-watchman", action="store_true")
    parser.add_argument("--no-micro", action="store_true")
    parser.add_argument("--history-sizes", help="sizes of the history burst through the real core server, comma "
                        "separated (default 1000,10000; none with --quick); 0 for none")
    parser.add_argument("--removal-sizes", help="files of the folder added, removed with all it holds, made again and "
                        "rebuilt with 10 new files through the real core server, comma separated (default 10000; none "
                        "with --quick); 0 for none")
    parser.add_argument("--baseline-build-dir", help="a build of another commit whose core server and Watchpost run "
                        "the history phases too, in the same run (way \"chronodex before\")")
    parser.add_argument("--watchpost-prefix", help='command that runs watchpost, for profiling (e.g. "heaptrack -o '
                        '/tmp/wp"); CPU and memory are read from the watchpost process under it')
    args = parser.parse_args()
    # Ended from outside (a CTest time-out): unwind, so that the watchers started are stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    sizes = [int(s) for s in (args.sizes or ("200" if args.quick else "1000,10000,100000")).split(",") if int(s) > 0]
    folders = [int(s) for s in (args.folders or ("200" if args.quick else "10000,100000")).split(",") if int(s) > 0]
    steady = args.steady or (1.0 if args.quick else 10.0)
    history_sizes = [int(s) for s in (args.history_sizes or ("0" if args.quick else "1000,10000")).split(",")
                     if int(s) > 0]
    removal_sizes = [int(s) for s in (args.removal_sizes or ("0" if args.quick else "10000")).split(",")
                     if int(s) > 0]
    args.probe = os.path.join(args.build_dir, "bench", "chx_watch_probe")
    args.history_driver = os.path.join(args.build_dir, "bench", "chx_history_driver")
    args.commit_floor = os.path.join(args.build_dir, "bench", "chx_commit_floor")
    micro = os.path.join(args.build_dir, "bench", "chx_micro_bench")

    failures = []
    # Memory-backed by default: making and removing 100,000 folders on a disk that discards
    # freed blocks takes longer than the measurement itself.
    base = args.work_dir or ("/dev/shm" if os.access("/dev/shm", os.W_OK) else None)
    with tempfile.TemporaryDirectory(prefix="chx-bench-", dir=base) as work:
        args.work = work
        args.bus = PrivateBus(work)
        try:
            setup_rows, burst_rows, history_rows = [], [], []
            for f in folders:
                setup_rows += progress(measure_setup(args, work, f, steady))
            for n in sizes:
                burst_rows += progress(measure_burst(args, work, n))
        finally:
            args.bus.stop()
        for n in history_sizes:
            history_rows += measure_history(args, work, n)
        for n in removal_sizes:
            history_rows += progress(measure_folder_removal(args, work, n))

    print(f"# Chronodex watch benchmarks ({'quick' if args.quick else 'full'}); "
          f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")
    print_table("Set-up and steady state",
                ["watcher", "folders", "set-up s", "vs inotifywait", "bytes/folder", "vs inotifywait",
                 f"idle CPU s in {steady:g} s"],
                [[r["watcher"], r["folders"], fmt(r["setup_s"]),
                  ratio(setup_rows, "setup_s", r["watcher"], "inotifywait", folders=r["folders"]),
                  fmt(r["bytes_per_folder"], 0),
                  ratio(setup_rows, "bytes_per_folder", r["watcher"], "inotifywait", folders=r["folders"]),
                  fmt(r["idle_cpu_s"])] for r in setup_rows])
    print_table("Burst (creations, modifications, renames, deletions; N each)",
                ["watcher", "N", "seen add/mod/ren/del", "complete", "CPU us/op", "vs inotifywait",
                 "peak MiB", "settled MiB", "last report ms", "beyond windows ms"],
                [[r["watcher"], r["n"], r["seen"], {True: "yes", False: "NO", None: "-"}[r["complete"]],
                  fmt(r["cpu_us_per_op"]), ratio(burst_rows, "cpu_us_per_op", r["watcher"], "inotifywait", n=r["n"]),
                  fmt(r["peak_mib"], 1), fmt(r["settled_mib"], 1), fmt(r["lag_ms"], 0), fmt(r.get("beyond_windows_ms"), 0)]
                 for r in burst_rows])
    phase_rows = [p for r in burst_rows for p in r.get("phases", [])]
    print_table("Watchpost by phase (each phase N operations of one kind; windows: 750 ms, deletions 500 + 750 ms)",
                ["N", "phase", "reported", "CPU us/op", "last report ms", "beyond windows ms"],
                [[p["n"], p["phase"], p["reported"], fmt(p["cpu_us_per_op"]), fmt(p["lag_ms"], 0),
                  fmt(p["beyond_windows_ms"], 0)] for p in phase_rows])
    if history_rows:
        def floor_of(row):
            for other in history_rows:
                if other["way"] == "library floor" and other["n"] == row["n"] and other["phase"] == row["phase"]:
                    return other["to_history_s"]
            return None

        def per_change_ms(row):
            return None if row["to_history_s"] is None else row["to_history_s"] * 1000 / row["n"]
        print_table("History: from the last operation of a phase until the repository holds the folder's state "
                    "(N operations of one kind per phase)",
                    ["way", "N", "phase", "revisions", "to history s", "ms per change", "vs floor", "CPU s",
                     "CPU hubworks / watchpost s", "watchpost peak MiB"],
                    [[r["way"], r["n"], r["phase"], r["revisions"], fmt(r["to_history_s"]), fmt(per_change_ms(r)),
                      "-" if r["to_history_s"] is None or not floor_of(r) else f"{r['to_history_s'] / floor_of(r):.2f}x",
                      fmt(r["cpu_s"]),
                      f"{r['cpu_hubworks_s']:.2f} / {r['cpu_watchpost_s']:.2f}" if "cpu_hubworks_s" in r else "-",
                      fmt(r.get("peak_watchpost_mib"), 1)] for r in history_rows])
    for row in history_rows:
        if row["way"].startswith("chronodex") and not row["complete"]:
            failures.append(f"the history of the burst of {row['n']} ({row['phase']}) never matched the folder")
    for row in burst_rows:
        if row["watcher"] == "chronodex" and not row["complete"]:
            failures.append(f"chronodex lost events in the burst of {row['n']}: {row['seen']}")
        if row["watcher"] == "watchpost" and not row["complete"]:
            failures.append(f"watchpost reported {row['seen']} for the burst of {row['n']} of each kind")
    for row in setup_rows:
        if row["watcher"] in OUR_WATCHERS and row["idle_cpu_s"] > 0.05 * row["steady_s"]:
            failures.append(f"{row['watcher']} used {row['idle_cpu_s']} s CPU while nothing changed")

    if not args.no_micro:
        print("\nMicro benchmarks (chx_micro_bench)", flush=True)
        micro_args = [micro, "--benchmark_counters_tabular=true"]
        if args.quick:
            micro_args.append("--benchmark_min_time=0.01")
        result = subprocess.run(micro_args, stderr=subprocess.DEVNULL)
        if result.returncode != 0:
            failures.append(f"chx_micro_bench failed with {result.returncode}")

    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
