#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws bench_find's find times against the number of rows, beside SQLite's.

    bench/plot_find.py FIND.json [OUT.png]

FIND.json is the output of
    bench_find --benchmark_out=FIND.json --benchmark_out_format=json
and OUT.png defaults to bench/find_scaling.png beside this script.
"""

import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

PANELS = [
    ("Text search: only the last row matches", [
        ("BM_FindNextLike", "Recordset findNext, body LIKE '*zephyrquill*'", "C0", "-o"),
        ("BM_FindNextLikeFirstTime", "the same, first find on a new recordset", "C0", ":^"),
        ("BM_FindPreviousLike", "Recordset findPrevious over the whole table", "C4", "--v"),
        ("BM_SqliteLike", "SQLite, body LIKE '%zephyrquill%'", "C1", "-s"),
    ]),
    ("Counter jump to the last row", [
        ("BM_CounterJump", "Recordset findFirst, mycounter = n", "C2", "-o"),
        ("BM_SqliteCounter", "SQLite, mycounter = n (no index)", "C3", "-s"),
    ]),
]
TO_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def read_series(path):
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    series = {}
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration" or "/" not in b["name"]:
            continue
        name, rows = b["name"].split("/", 1)
        seconds = b["real_time"] * TO_SECONDS[b.get("time_unit", "ns")]
        series.setdefault(name, []).append((int(rows), seconds))
    return series


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[2] if len(sys.argv) == 3 else os.path.join(here, "find_scaling.png")
    series = read_series(sys.argv[1])

    fig, axes = plt.subplots(1, 2, figsize=(12, 5), sharex=True)
    for ax, (title, lines) in zip(axes, PANELS):
        for name, label, colour, style in lines:
            points = sorted(series.get(name, []))
            if points:
                ax.plot([p[0] for p in points], [p[1] for p in points], style,
                        color=colour, label=label)
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("rows in tblMain")
        ax.set_ylabel("time of one find (s)")
        ax.set_title(title)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8)
    fig.suptitle("Find time against table size (log scales: slope 1 is linear)")
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    print(out)


if __name__ == "__main__":
    main()
