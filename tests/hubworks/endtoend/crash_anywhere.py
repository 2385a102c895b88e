#!/usr/bin/env python3
"""The real core server killed at each point of a commit, then the user's next step, through the
README's main command (scripts/run in a home of its own, on a private bus): every row must end
with the newest revision holding what the folder holds, no item left out, and no ERROR line that
comes back.

Kill points, found by inotify on the repository and the working copy (never by sleeping):
  before   the commit's transaction is made, before its revision
  after    the revision is made (db/current replaced), before the working copy takes note of it
  wcend    the working copy's first write after the revision (its end of the commit)
  rebuild  as "after", and the next start killed again while it rebuilds the working copy

Usage: crash_anywhere.py --source DIR --build DIR [--points ...] [--steps ...]
Exit status 1 when a row does not converge.
"""
import argparse
import ctypes
import os
import pathlib
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

IN_MODIFY, IN_MOVED_TO, IN_CREATE = 0x2, 0x80, 0x100
LIMIT = 120
libc = ctypes.CDLL("libc.so.6", use_errno=True)


def wait_until(condition, limit, step=0.05):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return False


def programs_of(home, name=None):
    wanted = f"HOME={home}".encode()
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if wanted in (entry / "environ").read_bytes().split(b"\0") and (
                    name is None or os.readlink(entry / "exe").endswith("/" + name)):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def core_server(home):
    found = programs_of(home, "hubworks")
    return found[0] if found else None


class KillAfter(threading.Thread):
    """Kills the core server of `home` once the inotify events of `stages` were seen in order:
    each stage is (folder, mask, name pattern)."""

    def __init__(self, home, stages, then=None):
        super().__init__(daemon=True)
        self.home, self.then, self.killed, self.fd = home, then, threading.Event(), libc.inotify_init1(0)
        # Known before the kill point where the server runs already: found then, it comes late.
        self.pid = core_server(home)
        self.stages = []
        for folder, mask, pattern in stages:
            descriptor = libc.inotify_add_watch(self.fd, str(folder).encode(), mask)
            if descriptor < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch", str(folder))
            self.stages.append((descriptor, re.compile(pattern)))
        self.start()

    def run(self):
        stage = 0
        while stage < len(self.stages):
            data = os.read(self.fd, 65536)
            at = 0
            while at < len(data) and stage < len(self.stages):
                descriptor, _, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16: at + 16 + length].rstrip(b"\0").decode(errors="replace")
                at += 16 + length
                if descriptor == self.stages[stage][0] and self.stages[stage][1].fullmatch(name):
                    stage += 1
        if self.then:
            wait_until(self.then, 10, 0.001)
        pid = self.pid or core_server(self.home)
        if pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.killed.set()
        os.close(self.fd)


def differences(repository, folder, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    exported = subprocess.run(["svn", "export", "-q", "--force", "file://" + str(repository) + str(folder), str(scratch)],
                              capture_output=True, text=True)
    if exported.returncode != 0:
        return "no export: " + exported.stderr.strip()
    return subprocess.run(["diff", "-r", "-x", ".svn", str(folder), str(scratch)], capture_output=True, text=True).stdout


def take_step(step, tracked):
    if step == "modify":
        with open(tracked / "kf/one.txt", "a") as file:
            file.write("three\n")
    elif step == "delete":
        (tracked / "kf/one.txt").unlink()
    elif step == "rename":
        (tracked / "kf/one.txt").rename(tracked / "kf/two.txt")
    else:
        shutil.rmtree(tracked / "kf")


def one_row(source, build, point, step):
    """Returns (converged, what happened)."""
    home = pathlib.Path(tempfile.mkdtemp(prefix="chx-crash-"))
    tracked = home / "T"
    (tracked / "kf").mkdir(parents=True)
    (tracked / "kf/one.txt").write_text("one\n")
    for i in range(50):
        (tracked / "kf" / f"f{i}.txt").write_text(f"{i}\n")
    (home / ".config/Quarnel").mkdir(parents=True)
    (home / ".config/Quarnel/Chronodex.conf").write_text("loglevel=1\n")
    repository = home / ".local/share/Chronodex/repository"
    server_log = home / ".local/share/Chronodex/CHX-Server.log"
    environment = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
    environment.update(HOME=str(home), CHX_BUILD_DIR=str(build))
    output = open(home / "run.log", "w")
    runner = subprocess.Popen([str(source / "scripts/run"), str(tracked)], env=environment, stdout=output,
                              stderr=subprocess.STDOUT, start_new_session=True)
    converged, notes = False, []
    try:
        if not wait_until(lambda: (tracked / ".svn").is_dir() and "kf/f49.txt" in subprocess.run(
                ["svnlook", "tree", "--full-paths", str(repository)], capture_output=True, text=True).stdout, LIMIT):
            return False, "never tracked"
        if not wait_until(lambda: "press Ctrl+C" in (home / "run.log").read_text(errors="replace"), LIMIT, 0.2):
            return False, "the system never started"
        if not wait_until(lambda: differences(repository, tracked, home / "export") == "", LIMIT, 0.5):
            return False, "never recorded at first"
        stages = {"before": [(repository / "db/transactions", IN_CREATE, r".*\.txn")],
                  "after": [(repository / "db", IN_MOVED_TO, "current")],
                  "rebuild": [(repository / "db", IN_MOVED_TO, "current")],
                  "wcend": [(repository / "db", IN_MOVED_TO, "current"),
                            (tracked / ".svn", IN_MODIFY, r"wc\.db(-journal)?")]}[point]
        killer = KillAfter(home, stages)
        with open(tracked / "kf/one.txt", "a") as file:
            file.write("two\n")
        if not killer.killed.wait(LIMIT):
            return False, "the kill point was never met"
        wait_until(lambda: core_server(home) is None, 10)
        take_step(step, tracked)
        if point == "rebuild":
            # Once the staging folder is listed for removal and the new working copy is being
            # checked out into it.
            rebuild_killer = KillAfter(home, [(tracked, IN_CREATE, r"\.chronodex-.*")], lambda: any(
                (staging / "working-copy").exists() for staging in tracked.glob(".chronodex-*")))
            # The step's event starts the core server again, which rebuilds first.
            if rebuild_killer.killed.wait(LIMIT):
                notes.append("killed during the rebuild")
                wait_until(lambda: core_server(home) is None, 10)
            else:
                notes.append("no rebuild met")
        (tracked / "later.txt").write_text("later\n")
        started = time.monotonic()
        if not wait_until(lambda: differences(repository, tracked, home / "export") == "", LIMIT, 0.5):
            return False, "not equal: " + differences(repository, tracked, home / "export")[:400]
        notes.append("equal %.1f s after the step" % (time.monotonic() - started))

        def errors():
            lines = server_log.read_text(errors="replace").splitlines() if server_log.exists() else []
            return [re.sub(r"^\S+ \S+ ", "", line) for line in lines if " ERROR " in line]

        # Once equal, nothing more is said: a file made now is recorded without an ERROR line.
        said = errors()
        (tracked / "last.txt").write_text("last\n")
        if not wait_until(lambda: differences(repository, tracked, home / "export") == "", LIMIT, 0.5):
            return False, "a later file not recorded"
        said_again = errors()[len(said):]
        # A rebuild killed half way is begun again, and says so again, once.
        allowed = 2 if point == "rebuild" else 1
        repeated = sorted({line for line in said if said.count(line) > allowed})
        left_out = [line for line in said if "left out" in line]
        notes.append("%d ERROR line(s)" % len(said))
        if repeated or left_out or said_again:
            return False, "; ".join(notes) + "; repeated: %s; left out: %s; said again: %s" % (
                repeated[:2], left_out[:2], said_again[:2])
        converged = True
        return True, "; ".join(notes)
    finally:
        os.killpg(runner.pid, signal.SIGINT)
        try:
            runner.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(runner.pid, signal.SIGKILL)
            runner.wait()
        output.close()
        for pid in programs_of(home):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if converged:
            shutil.rmtree(home, ignore_errors=True)
        else:
            print("    kept for a look:", home, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--points", default="before,after,wcend,rebuild")
    parser.add_argument("--steps", default="modify,delete,rename,rmfolder")
    arguments = parser.parse_args()
    source, build = pathlib.Path(arguments.source).resolve(), pathlib.Path(arguments.build).resolve()
    failed = 0
    for point in arguments.points.split(","):
        for step in arguments.steps.split(","):
            started = time.monotonic()
            converged, what = one_row(source, build, point, step)
            failed += not converged
            print(f"{point:8} {step:9} {'ok ' if converged else 'BAD'} {what} ({time.monotonic() - started:.0f} s)",
                  flush=True)
    print("every row converged" if not failed else f"{failed} row(s) did not converge")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
