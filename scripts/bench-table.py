#!/usr/bin/env python3
"""The `make bench` table: reads the rows the bench programs appended (one JSON object per line),
prints them as one table and writes them as a JSON array.

    bench-table.py ROWS.jsonl [MORE.jsonl ...] [--json OUT.json] [--strict] [--not-run PROGRAM[:GOALS] ...]

Each row: group, name, figure, unit, floor_name, floor, ratio, goal, ok, rounds, min, median, and
the machine's load average when it was written and its core count (load, cores; optional). A line that is not such a row is
an error naming the file and line. A row without a figure could not run: it says skipped and, like
each of the GOALS goals (one unless given) of a program named by --not-run, counts as a goal not
met, so a failed program does not shrink the count of goals. --strict exits 1 when a goal is not met."""

import argparse
import json
import math
import os
import sys

FIELDS = {
    "group": str, "name": str, "figure": (int, float, type(None)), "unit": str, "floor_name": str,
    "floor": (int, float, type(None)), "ratio": (int, float, type(None)), "goal": str,
    "ok": (bool, type(None)), "rounds": int, "min": (int, float, type(None)),
    "median": (int, float, type(None)),
}


def read_rows(path):
    rows = []
    try:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if not line.strip():
                    continue
                where = f"{path}:{number}"
                try:
                    row = json.loads(line)
                except json.JSONDecodeError as e:
                    raise SystemExit(f"bench-table: {where}: not JSON ({e.msg})")
                if not isinstance(row, dict):
                    raise SystemExit(f"bench-table: {where}: expected an object")
                for key, kind in FIELDS.items():
                    if key not in row:
                        raise SystemExit(f"bench-table: {where}: no \"{key}\"")
                    value = row[key]
                    # bool is an int to Python: only "ok" may be one.
                    if not isinstance(value, kind) or (key != "ok" and isinstance(value, bool)):
                        raise SystemExit(f"bench-table: {where}: \"{key}\" has the wrong type")
                rows.append(row)
    except OSError as e:
        raise SystemExit(f"bench-table: cannot read {path}: {e.strerror}")
    return rows


def number(v):
    if v is None or (isinstance(v, float) and not math.isfinite(v)):
        return "-"
    a = abs(v)
    if a >= 1000:
        return f"{v:,.0f}"
    if a >= 100:
        return f"{v:.1f}"
    if a >= 1:
        return f"{v:.2f}"
    return f"{v:.3g}"


def skipped(row):
    return row["figure"] is None


def met(row):
    """True, False, or None for a row without a goal; a row that could not run never meets one."""
    if skipped(row):
        return False
    return row["ok"]


def verdict(row):
    if skipped(row):
        return "SKIPPED (not met)" + (" " + row["goal"] if row["goal"] else "")
    if row["ok"] is None:
        return ""
    return ("ok " if row["ok"] else "MISSED ") + row["goal"]


def render(rows):
    header = ["name", "figure", "unit", "floor", "floor is", "ratio", "min", "median", "rounds", "load", "goal"]
    table = []
    groups = []
    for row in rows:
        if row["group"] not in groups:
            groups.append(row["group"])
    lines = []
    for group in groups:
        table.append(None)  # a group heading goes here
        table.append(group)
        for row in rows:
            if row["group"] != group:
                continue
            table.append([row["name"], number(row["figure"]), row["unit"], number(row["floor"]), row["floor_name"],
                          number(row["ratio"]), number(row["min"]), number(row["median"]), str(row["rounds"]),
                          number(row.get("load")), verdict(row)])
    cells = [header] + [t for t in table if isinstance(t, list)]
    widths = [max(len(c[i]) for c in cells) for i in range(len(header))]
    right = {1, 3, 5, 6, 7, 8, 9}

    def fmt(cols):
        parts = [c.rjust(widths[i]) if i in right else c.ljust(widths[i]) for i, c in enumerate(cols)]
        return "  ".join(parts).rstrip()

    lines.append(fmt(header))
    lines.append("  ".join("-" * w for w in widths))
    pending_gap = False
    for t in table:
        if t is None:
            pending_gap = True
        elif isinstance(t, str):
            if pending_gap and len(lines) > 2:
                lines.append("")
            lines.append(f"[{t}]")
            pending_gap = False
        else:
            lines.append(fmt(t))
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description="Print the bench table and write it as JSON.")
    parser.add_argument("rows", nargs="+", help="files of JSON lines appended by bench programs")
    parser.add_argument("--json", help="write the rows as one JSON array here")
    parser.add_argument("--strict", action="store_true", help="exit 1 when a goal is not met")
    parser.add_argument("--not-run", action="append", default=[], metavar="PROGRAM[:GOALS]",
                        help="a bench program that failed: GOALS (default 1) skipped rows, goals not met")
    args = parser.parse_args(argv)
    rows = []
    for path in args.rows:
        rows.extend(read_rows(path))
    for entry in args.not_run:
        program, _, count = entry.partition(":")
        goals = int(count) if count.isdigit() and int(count) > 0 else 1
        for k in range(goals):
            name = program + " (failed; its rows are missing)" + (f", goal {k + 1} of {goals}" if goals > 1 else "")
            rows.append({"group": "not run", "name": name, "figure": None, "unit": "", "floor_name": "", "floor": None,
                         "ratio": None, "goal": "", "ok": False, "rounds": 0, "min": None, "median": None,
                         "load": None})
    if not rows:
        raise SystemExit("bench-table: no rows in " + ", ".join(args.rows))
    print(render(rows))
    missed = [r for r in rows if met(r) is False]
    goals = [r for r in rows if met(r) is not None]
    loads = [r["load"] for r in rows if isinstance(r.get("load"), (int, float)) and not isinstance(r["load"], bool)]
    print(f"\n{len(rows)} rows; {len(goals) - len(missed)} of {len(goals)} goals met"
          + ("" if not missed else "; not met: " + "; ".join(
              f"{r['name']} ({'skipped' if skipped(r) else r['goal']})" for r in missed)))
    cores = sorted({r["cores"] for r in rows if isinstance(r.get("cores"), int) and not isinstance(r["cores"], bool)})
    if loads:
        print(f"machine load (1-minute average) while measured: {min(loads):.1f} to {max(loads):.1f}"
              f" on {'/'.join(map(str, cores)) if cores else os.cpu_count()} cores")
    if args.json:
        try:
            with open(args.json, "w", encoding="utf-8") as f:
                json.dump(rows, f, indent=1)
                f.write("\n")
        except OSError as e:
            raise SystemExit(f"bench-table: cannot write {args.json}: {e.strerror}")
        print(f"written to {args.json}")
    return 1 if args.strict and missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
