#!/usr/bin/env python3
"""Prints bench/run's table from its measurements.

Arguments: results.json (written by measure.py), facts.txt (key=value), and the output of
bench/terminal.py (a file that may be missing when the terminal view was not measured).
"""

import json
import math
import os
import sys

RSS_SLACK_KB = 256      # peak RSS may wander this much (plus 5 %) between sizes
LINEAR = (0.9, 1.1)     # accepted exponent b in time ~ size^b

NAMES = {
    "pass": "pass",
    "apply": "APPLY DIFF + pass",
    "mynet": "MYNET",
    "keephost": "KEEPHOST",
    "include": "INCLUDE + pass",
    "names": "lower-case names",
    "sync-pass": "syncs, pass",
    "sync-apply": "syncs, APPLY DIFF",
    "real": "real weekly APPLY DIFF",
    "startup": "start-up",
}
ZELTA_ROWS = ("pass", "apply", "mynet", "keephost", "include", "real", "startup")


def ms(seconds):
    return "-" if seconds is None else f"{seconds * 1000:.1f}"


def main():
    results_path, facts_path, terminal_path = sys.argv[1:4]
    results = json.load(open(results_path))
    rows, checks = results["rows"], results["checks"]
    facts = dict(line.rstrip("\n").split("=", 1) for line in open(facts_path) if "=" in line)
    sizes = sorted({r["size"] for r in rows if isinstance(r["size"], int)})

    print()
    print(f"zelta: {facts.get('zelta')}")
    print(f"base size: {facts.get('base_from')}; work directory on {facts.get('work_fs')}")
    for k in sizes:
        f = lambda key: facts.get(f"{k}x.{key}", "?")
        mb = int(f("bytes")) / 1e6
        print(f"  {k:>3}x: {mb:7.1f} MB, {f('lines')} lines, {f('zones')} zones, {f('regions')} "
              f"regions, {f('nets')} nets; the selection keeps {f('nets_kept')} nets "
              f"({float(f('kept_share')) * 100:.1f} %); nodediff -{f('diff_D_lines')} "
              f"+{f('diff_A_lines')} lines; MYNET {f('mynet')}")
    for r in rows:
        if r["workload"] == "real":
            print(f"  real: {r['chain']}")
    print()
    if rows:
        print_rows(rows)
    print_checks(rows, checks, results, facts, sizes)
    print_terminal(terminal_path)


def print_rows(rows):
    print("Each row: the two programs in paired, interleaved rounds (the order turning each round);")
    print("times are medians in ms; ratio = median over the rounds of first/second wall time, with")
    print("its 95 % confidence interval. A verdict is met only when the whole interval is at or")
    print("below the target, NOT met only when it is all above; 'too close' means the rounds the")
    print("budget allowed could not tell. syncs = sync calls of a run of each (strace).")
    print()
    header = (f"{'size':>5} {'workload':<23}| {'first':<17} {'ms':>8} {'cpu':>8} {'RSS KB':>7} | "
              f"{'second':<17} {'ms':>8} {'cpu':>8} | {'ratio [95 %]':>19} {'cpu':>5} | "
              f"{'rounds':>6} | {'syncs':>5} | {'same':<4} | verdict")
    print(header)
    print("-" * len(header))
    for r in rows:
        a, b = r["programs"][0], r["programs"][1]
        interval = f"{r['ratio']:.3f} [{r['ratio_low']:.2f}-{r['ratio_high']:.2f}]"
        cpu = f"{r['cpu_ratio']:.2f}" if r.get("cpu_ratio") else "-"
        syncs = "-" if not r.get("syncs") else "/".join("?" if s is None else str(s)
                                                       for s in r["syncs"])
        size = f"{r['size']}x" if isinstance(r["size"], int) else r["size"]
        target = f" (<= {r['target']})" if r.get("target") else ""
        rss = a["rss"] if a.get("rss") else "-"
        print(f"{size:>5} {NAMES[r['workload']]:<23}| {a['label'][:17]:<17} {ms(a['wall']):>8} "
              f"{ms(a['cpu']):>8} {rss:>7} | {b['label'][:17]:<17} {ms(b['wall']):>8} "
              f"{ms(b['cpu']):>8} | {interval:>19} {cpu:>5} | {r['rounds']:>6} | {syncs:>5} | "
              f"{r['same'][:4]:<4} | {r['verdict']}{target}")
        for extra in r["programs"][2:]:
            print(f"{'':>5} {'  (for scale)':<23}| {extra['label'][:17]:<17} "
                  f"{ms(extra['wall']):>8} {ms(extra['cpu']):>8} {extra['rss']:>7} |")
    print()


def print_checks(rows, checks, results, facts, sizes):
    print("Checks")
    zelta_rows = [r for r in rows if r["workload"] in ZELTA_ROWS]
    failing = [r for r in zelta_rows if r["verdict"] != "met"]
    if zelta_rows:
        if failing:
            print("  zelta within 1.1x of its floor: NO - " + ", ".join(
                f"{label(r)} {r['ratio']:.2f} ({r['verdict']})" for r in failing))
        else:
            print("  zelta within 1.1x of its floor: yes, every workload")
    for r in rows:
        if r["workload"] == "names":
            print(f"  lower-case settings names, 200 other files, {r['size']}x: "
                  f"{r['ratio']:.2f}x the upper-case run [{r['ratio_low']:.2f}-"
                  f"{r['ratio_high']:.2f}] -> {r['verdict']} (<= 1.1)")
    differ = [r for r in rows if r["same"] not in ("yes", "-")]
    if not rows:
        pass
    elif differ:
        print("  same output as the floor: NO - " + ", ".join(
            f"{label(r)} {r['same']}" for r in differ))
    else:
        print("  same output as the floor: yes, for every workload and size")
    for c in checks:
        print(f"  APPLY DIFF against the real next list, {c['chain']} -> {c['real']}: {c['result']}")
    if not checks and "real" in results.get("extras", []):
        print("  APPLY DIFF against the real next list: no real chain found")

    sync_rows = [r for r in rows if r["workload"].startswith("sync-")]
    for r in sync_rows:
        print(f"  sync cost, {label(r)}: floor -s {ms(r['programs'][0]['wall'])} ms against "
              f"{ms(r['programs'][1]['wall'])} ms: +{ms(r['difference'])} ms "
              f"[{ms(r['difference_low'])}-{ms(r['difference_high'])}], {r['ratio']:.2f}x, "
              f"{r['syncs'][0]} sync calls")
    synced = [r for r in rows if r["workload"] in ZELTA_ROWS and r.get("syncs")]
    if synced:
        print("  zelta's sync calls per run: " + ", ".join(
            f"{label(r)} {r['syncs'][0]}" for r in synced))

    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        for w in ZELTA_ROWS:
            a, b = find(rows, small, w), find(rows, large, w)
            if not (a and b):
                continue
            ra, rb = a["programs"][0]["rss"], b["programs"][0]["rss"]
            flat = rb <= ra * 1.05 + RSS_SLACK_KB
            print(f"  zelta peak RSS, {NAMES[w]}: {ra} KB at {small}x, {rb} KB at {large}x "
                  f"-> {'flat' if flat else 'GROWS'}")
        for w in ZELTA_ROWS:
            points = [(int(facts.get(f"{k}x.bytes", k)), find(rows, k, w)) for k in sizes]
            points = [(s, r["programs"][0]["wall"]) for s, r in points if r]
            if len(points) < 2:
                continue
            # The exponent between the two largest sizes; the smallest carries start-up costs.
            (s1, t1), (s2, t2) = points[-2], points[-1]
            b_wall = math.log(t2 / t1) / math.log(s2 / s1)
            per_mb = ", ".join(f"{t / (s / 1e6) * 1000:.1f}" for s, t in points)
            if b_wall > LINEAR[1]:
                shape = "WORSE than linear"
            elif b_wall < LINEAR[0]:
                shape = "better than linear"
            else:
                shape = "linear"
            print(f"  zelta time vs size, {NAMES[w]}: ms per MB {per_mb}; exponent {b_wall:.2f} "
                  f"-> {shape}")
    print()


def print_terminal(terminal_path):
    print("Terminal view")
    if os.path.exists(terminal_path):
        for line in open(terminal_path):
            print("  " + line.rstrip("\n"))
    else:
        print("  not measured: no bench/terminal.py in this tree (or EXTRAS left it out)")
    print()


def label(r):
    size = f"{r['size']}x " if isinstance(r["size"], int) else ""
    return size + NAMES[r["workload"]]


def find(rows, size, workload):
    return next((r for r in rows if r["size"] == size and r["workload"] == workload), None)


if __name__ == "__main__":
    main()
