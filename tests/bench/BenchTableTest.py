#!/usr/bin/env python3
"""The bench table counts each goal honestly: a missed goal, a row that could not run and a program
that failed are all goals not met, and --strict then exits 1."""
import json
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "bench-table.py")


def row(name, figure, goal="", ok=None, load=3.5):
    return {"group": "g", "name": name, "figure": figure, "unit": "ms", "floor_name": "f", "floor": 1.0,
            "ratio": figure, "goal": goal, "ok": ok, "rounds": 1, "min": figure, "median": figure, "load": load}


# (rows, extra arguments, exit status with --strict, words the summary must hold)
CASES = [
    ([row("a", 1.0, "<= 2", True), row("b", 2.0)], [], 0, "1 of 1 goals met"),
    ([row("a", 1.0, "<= 2", True), row("c", 3.0, "<= 2", False)], [], 1, "1 of 2 goals met; not met: c (<= 2)"),
    # A row without a figure could not run: it is a goal not met, with a goal or without.
    ([row("a", 1.0, "<= 2", True), row("s", None)], [], 1, "1 of 2 goals met; not met: s (skipped)"),
    ([row("a", 1.0, "<= 2", True)], ["--not-run", "render_bench"], 1, "1 of 2 goals met; not met: render_bench"),
    # A failed program's goals all count: the total does not shrink when it fails.
    ([row("a", 1.0, "<= 2", True)], ["--not-run", "level_sim:3"], 1, "1 of 4 goals met; not met: level_sim"),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "rows.jsonl")
        for rows, extra, status, words in CASES:
            with open(path, "w", encoding="utf-8") as f:
                f.write("".join(json.dumps(r) + "\n" for r in rows))
            run = subprocess.run([sys.executable, SCRIPT, path, "--strict", *extra], capture_output=True, text=True)
            if run.returncode != status or words not in run.stdout:
                failures.append(f"{[r['name'] for r in rows]} {extra}: exit {run.returncode}, wanted {status} and "
                                f"'{words}' in:\n{run.stdout}{run.stderr}")
            elif "machine load" not in run.stdout or "SKIPPED" not in run.stdout and status and "MISSED" not in run.stdout:
                failures.append(f"{[r['name'] for r in rows]}: no load line or no verdict in:\n{run.stdout}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
