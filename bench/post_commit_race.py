#!/usr/bin/env python3
"""Removes or renames a just-recorded folder the moment its revision appears, through the real
programs (scripts/run in a fresh home on a private bus), and checks that the removal or rename and
a file written right after it are recorded within a minute.

Usage: bench/post_commit_race.py [--files N] [--runs N] [--action rm|mv] [--build DIR]
Prints one line per run and a tally; exit status 1 when a run was not recorded in time.
"""
import argparse
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def svnlook(*args):
    return subprocess.run(["svnlook", *args], capture_output=True, text=True).stdout


def youngest(repository):
    text = svnlook("youngest", str(repository)).strip()
    return int(text) if text.isdigit() else -1


def head_paths(repository, folder):
    tree = svnlook("tree", "--full-paths", str(repository), folder.as_posix().lstrip("/"))
    return {line.rstrip("/") for line in tree.splitlines()}


def wait_until(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def adds_folder(repository, revision, folder):
    wanted = folder.as_posix().lstrip("/") + "/"
    return any(line[:1] == "A" and line[4:].strip() == wanted
               for line in svnlook("changed", "-r", str(revision), str(repository)).splitlines())


def end_programs_of(home):
    """Ends what the run's bus started and a cut-short scripts/run left running: the programs
    whose HOME is the run's own."""
    wanted = f"HOME={home}".encode()
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if wanted in (entry / "environ").read_bytes().split(b"\0"):
                os.kill(int(entry.name), signal.SIGTERM)
        except (OSError, ProcessLookupError):
            pass


def one_run(build, files, action, keep_failed=False):
    succeeded = False
    home = pathlib.Path(tempfile.mkdtemp(prefix="chx-race-"))
    tracked = home / "T"
    tracked.mkdir()
    settings = home / ".config/Quarnel"
    settings.mkdir(parents=True)
    (settings / "Chronodex.conf").write_text("loglevel=2\n")
    repository = home / ".local/share/Chronodex/repository"
    env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
    env.update(HOME=str(home), CHX_BUILD_DIR=str(build))
    log = open(home / "run.log", "w")
    runner = subprocess.Popen([str(ROOT / "scripts/run"), str(tracked)], env=env, stdout=log,
                              stderr=subprocess.STDOUT, start_new_session=True)
    try:
        if not wait_until(lambda: repository.exists() and tracked.as_posix().lstrip("/")
                          in svnlook("tree", "--full-paths", str(repository)), 120):
            return "not tracked"
        time.sleep(1)
        staged = tracked / "big.tmp"
        staged.mkdir()
        for i in range(files):
            (staged / f"f{i}.txt").write_text(f"file {i}\n")
        big = tracked / "big"
        seen = youngest(repository)
        staged.rename(big)
        added_at = None
        deadline = time.monotonic() + 300
        while added_at is None and time.monotonic() < deadline:
            newest = youngest(repository)
            for revision in range(seen + 1, newest + 1):
                if adds_folder(repository, revision, big):
                    added_at = revision
                    break
            seen = max(seen, newest)
            if added_at is None:
                time.sleep(0.05)
        if added_at is None:
            return "big never recorded"
        if action == "rm":
            shutil.rmtree(big)
        else:
            big.rename(tracked / "big2")
        (tracked / "after.txt").write_text("after\n")
        started = time.monotonic()

        def recorded():
            paths = head_paths(repository, tracked)
            prefix = tracked.as_posix().lstrip("/")
            if prefix + "/after.txt" not in paths or prefix + "/big" in paths:
                return False
            if action == "mv":
                return sum(p.startswith(prefix + "/big2/") for p in paths) == files
            return True

        if not wait_until(recorded, 60):
            return "NOT RECORDED within 60 s"
        succeeded = True
        took = time.monotonic() - started
        server_log = home / ".local/share/Chronodex/CHX-Server.log"
        met = server_log.exists() and "did not take note" in server_log.read_text(errors="replace")
        return "recorded in %.1f s (%s)" % (took, "the commit's end met the change" if met else "no race met")
    finally:
        os.killpg(runner.pid, signal.SIGINT)
        try:
            runner.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(runner.pid, signal.SIGKILL)
            runner.wait()
        log.close()
        end_programs_of(home)
        errors = home / ".local/share/Chronodex/CHX-Server.log"
        if errors.exists():
            lines = [line for line in errors.read_text(errors="replace").splitlines() if " ERROR " in line]
            for line in lines[:3]:
                print("   ", line[:300])
        if keep_failed and not succeeded:
            print("    kept for a look:", home)
        else:
            shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--action", choices=("rm", "mv"), default="rm")
    parser.add_argument("--build", default=str(ROOT / "build/default"))
    parser.add_argument("--keep-failed", action="store_true", help="keep the home of a run that failed")
    arguments = parser.parse_args()
    failed = 0
    for run in range(1, arguments.runs + 1):
        outcome = one_run(pathlib.Path(arguments.build).resolve(), arguments.files, arguments.action,
                          arguments.keep_failed)
        failed += not outcome.startswith("recorded")
        print(f"run {run} ({arguments.action}, {arguments.files} files): {outcome}", flush=True)
    print(f"{arguments.runs - failed} of {arguments.runs} recorded")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
