#!/usr/bin/python3
"""How often the first right-click on a file opens a menu in the real file manager (Nautilus 43),
with and without the module.

Each run is a fresh temporary home, virtual display, private bus and real core server with a
tracked folder of N files, and the file manager with only the module in its extension folder, or
with none (the set-up of tests/pathbadge/filemanager/first_menu.py). Once every file is shown
(with its emblem when the module is loaded), each file in turn, never selected before, is
scrolled into view through the accessibility tree and right-clicked once, as the test does; the
click counts as the file's menu, the folder's menu (the click did not land on the file) or no
menu within 15 s. Runs with and without the module alternate, so that a change of the machine's
load falls on both alike.

Usage: bench/filemanager_first_click.py --module M --hubworks H --icon PNG [--files 20] [--runs 3]
"""

import collections
import json
import os
import shutil
import sys
import tempfile

# The shared set-up is imported from the source tree, which stays as checked out.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/pathbadge/filemanager"))
import first_menu  # noqa: E402
from filemanager_bench import bench_arguments, load_average  # noqa: E402


FILE_MENU, FOLDER_MENU, NO_MENU = "file", "folder", "none"


def kind_of(items):
    if items is None:
        return NO_MENU
    # Only a file's own menu offers to rename it.
    return FILE_MENU if "Rename\u2026" in items else FOLDER_MENU


def counted(counts, total):
    return (f"the file's menu on {counts[FILE_MENU]}, the folder's on {counts[FOLDER_MENU]}, none on "
            f"{counts[NO_MENU]} of {total}")


def one_run(arguments, module):
    """What the first click on each file opened: {name: kind}."""
    processes = first_menu.Processes()
    root = tempfile.mkdtemp(prefix="chx-filemanager-click-")
    try:
        names = [f"file{index}.txt" for index in range(arguments.files)]
        env, _ = first_menu.open_tracked_folder(processes, root, arguments.hubworks, arguments.icon,
                                                arguments.module if module else None, names)
        first_menu.look_from_new_process(env, "emblems" if module else "icons", names)
        return {name: kind_of(json.loads(first_menu.look_from_new_process(env, "first-click", [name]))["items"])
                for name in names}
    finally:
        processes.end_all()
        shutil.rmtree(root, ignore_errors=True)


def main():
    arguments = bench_arguments(default=20)
    if arguments is None:
        return 1
    # As in the test: the emblems wait for a loaded machine's core server.
    os.environ["CHX_PATHBADGE_CALL_TIMEOUT_MS"] = "30000"
    totals = {False: collections.Counter(), True: collections.Counter()}
    for run in range(1, arguments.runs + 1):
        for module in (False, True):
            load = load_average()
            kinds = one_run(arguments, module)
            counts = collections.Counter(kinds.values())
            totals[module].update(counts)
            missed = ", ".join(f"{name}: {kind}" for name, kind in kinds.items() if kind != FILE_MENU)
            print(f"run {run} {'with' if module else 'without'} the module (load {load}): "
                  f"{counted(counts, arguments.files)}" + (f" ({missed})" if missed else ""), flush=True)
    for module in (False, True):
        print(f"{'with' if module else 'without'} the module, {arguments.runs} runs: the first click opened "
              f"{counted(totals[module], arguments.runs * arguments.files)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
