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
    "weekly": "weekly job",
    "names": "lower-case names",
    "sync-pass": "syncs, pass",
    "sync-apply": "syncs, APPLY DIFF",
    "real": "APPLY DIFF + pass",
    "real-weekly": "weekly job",
    "step": "nodediff step",
    "startup": "start-up",
    "startup-replace": "start-up, replacing",
    "noop-lower": "no-op, lower-case crowd",
    "noop-upper": "no-op, upper-case crowd",
}
SYSCALLS_SHOWN = ("openat", "read", "pread64", "write", "pwrite64", "fsync", "getdents64",
                  "newfstatat", "close")
ZELTA_ROWS = ("pass", "apply", "mynet", "keephost", "include", "weekly", "real", "real-weekly",
              "startup", "startup-replace")
CALLS_LABEL = "128-byte calls"
WEEKLY = ("weekly", "real-weekly")


def ms(seconds):
    return "-" if seconds is None else f"{seconds * 1000:.1f}"


def ms2(seconds):
    """Milliseconds to the hundredth, for runs of a millisecond or two."""
    return "-" if seconds is None else f"{seconds * 1000:.2f}"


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
    print_targets(rows, sizes, results.get("noop"))
    if rows:
        print_rows(rows)
    print_checks(rows, checks, results, facts, sizes)
    print_terminal(terminal_path)


def interval(r):
    return f"{r['ratio']:.3f} [{r['ratio_low']:.2f}-{r['ratio_high']:.2f}]"


def print_targets(rows, sizes, noop=None):
    """The figures the work is judged by, first: the weekly job against the physical floor, the
    nodediff step against its true floor, the daily no-op of an update, and zelta's peak memory as the
    list grows."""
    print("Targets")
    if noop:
        print_noop(noop)
    weekly = [r for r in rows if r["workload"] in WEEKLY]
    for r in weekly:
        contract = r["others"][0] if r["others"] else None
        print(f"  {label(r):<32} zelta / true floor     {interval(r):>19} -> {r['verdict']} "
              f"(<= {r['target']}); zelta {ms(r['programs'][0]['wall'])} ms, floor "
              f"{ms(r['programs'][1]['wall'])} ms"
              + (f"; against the contract's floor {contract['ratio']:.3f}" if contract else ""))
    if not weekly:
        print("  weekly job: not measured (WORKLOADS without weekly, EXTRAS without real)")
    steps = [r for r in rows if r["workload"] == "step"]
    for r in steps:
        print(f"  {label(r):<32} zelta / true floor     {interval(r):>19} -> {r['verdict']} "
              f"(<= {r['target']}, both with zelta's {r['syncs'][0]} syncs); zelta "
              f"{ms(r['programs'][0]['wall'])} ms, floor {ms(r['programs'][1]['wall'])} ms")
    if not steps:
        print("  nodediff step: not measured")
    for r in rows:
        if r["workload"].startswith("noop-"):
            a, b = r["programs"][0], r["programs"][1]
            print(f"  {label(r):<32} {a['label']} / {b['label']} {interval(r):>19} -> "
                  f"{r['verdict']} (<= {r['target']}); {ms2(a['wall'])} ms against "
                  f"{ms2(b['wall'])} ms")
    memory = {}
    for r in rows:
        if isinstance(r["size"], int) and r["workload"] in ZELTA_ROWS + ("step",):
            memory[r["size"]] = max(memory.get(r["size"], 0), r["programs"][0]["rss"] or 0)
    if len(memory) >= 2:
        small, large = min(memory), max(memory)
        flat = memory[large] <= memory[small] * 1.05 + RSS_SLACK_KB
        print("  zelta's peak memory (largest over its rows): " + ", ".join(
            f"{memory[k]} KB at {k}x" for k in sorted(memory))
            + f" -> {'flat' if flat else 'GROWS'}")
    elif memory:
        print("  zelta's peak memory: " + ", ".join(f"{v} KB at {k}x" for k, v in memory.items())
              + " (one size: flatness not judged)")
    print()


def print_noop(n):
    """The daily --update with nothing to do: a time of its own against 2 ms, no ratio."""
    print(f"  {'daily no-op of --update':<32} zelta {ms2(n['wall'])} ms "
          f"[{ms2(n['wall_low'])}-{ms2(n['wall_high'])}] -> {n['verdict']} "
          f"(<= {ms2(n['target'])} ms); real list {n['list']}, {n['bytes']} bytes, on "
          f"{n['directory_fs']}")
    print(f"  {'':<32} {n['runs']} runs: min {ms2(n['min'])}, 10 % {ms2(n['p10'])}, 90 % "
          f"{ms2(n['p90'])}, max {ms2(n['max'])} ms; cpu {ms2(n['cpu'])} ms; peak RSS "
          f"{n['rss']} KB")
    quiet = "every run printed nothing and ended with 0" if n["printed"] == 0 else \
        f"{n['printed']} runs PRINTED something"
    kept = "small list and record untouched" if n["untouched"] else \
        "small list or record CHANGED"
    print(f"  {'':<32} {quiet}; {kept}")
    r = n.get("reads")
    if r:
        print(f"  {'':<32} one run (strace): {r['opens']} opens of {r['files']} files, "
              f"{r['read_calls']} reads of {r['read_bytes']} bytes, {r['getdents']} "
              f"directory reads")
        if "list_bytes" in r:
            print(f"  {'':<32} of them the list: {r['list_opens']} opens, {r['list_bytes']} bytes "
                  f"({r['list_bytes'] / n['bytes']:.2f} times its size)")


def print_rows(rows):
    print("Each row: zelta and what it is compared with, in paired, interleaved rounds (the order")
    print("turning each round): the true floor (the least work with zelta's syncs: each settings")
    print("file read once, nothing read back, the CRC over blocks, 64 KB reads, buffered writes),")
    print("below it the contract's floor (the same, the settings read afresh at every look-up and")
    print("the include reading the list back) and the floor of 128-byte reads and a write per text")
    print("and line end, the calls zelta made before its channels collected them; for the nodediff")
    print("step its true floor; for the no-op rows, zelta among 10,000 other files against zelta")
    print("among 10. Under a row, the system calls of one run of each (strace -c). Times are")
    print("medians in ms; ratio = median over the rounds of zelta's wall time / the other's, with")
    print("its 95 % confidence interval. A verdict is met only when the whole interval is at or")
    print("below the target, NOT met only when it is all above; 'too close' means the rounds the")
    print("budget allowed could not tell; '-' is a figure without a target. syncs = sync calls of")
    print("a run of each (strace), in the order of the programs.")
    print()
    header = (f"{'size':>5} {'workload':<23}| {'first':<17} {'ms':>8} {'cpu':>8} {'RSS KB':>7} | "
              f"{'second':<19} {'ms':>8} {'cpu':>8} | {'ratio [95 %]':>19} {'cpu':>5} | "
              f"{'rounds':>6} | {'syncs':>8} | {'same':<4} | verdict")
    print(header)
    print("-" * len(header))
    for r in rows:
        a, b = r["programs"][0], r["programs"][1]
        syncs = "-" if not r.get("syncs") else "/".join("?" if s is None else str(s)
                                                       for s in r["syncs"])
        size = f"{r['size']}x" if isinstance(r["size"], int) else r["size"]
        rss = a["rss"] if a.get("rss") else "-"
        print(f"{size:>5} {NAMES[r['workload']]:<23}| {a['label'][:17]:<17} {ms(a['wall']):>8} "
              f"{ms(a['cpu']):>8} {rss:>7} | {b['label'][:19]:<19} {ms(b['wall']):>8} "
              f"{ms(b['cpu']):>8} | {interval(r):>19} {cpu(r):>5} | {r['rounds']:>6} | "
              f"{syncs:>8} | {r['same'][:4]:<4} | {verdict_text(r)}")
        summaries = {p["label"]: p for p in r["programs"]}
        for other in r.get("others", []):
            o = summaries.get(other["label"], {"wall": None, "cpu": None})
            print(f"{'':>5} {'':<23}| {'':<17} {'':>8} {'':>8} {'':>7} | "
                  f"{other['label'][:19]:<19} {ms(o['wall']):>8} {ms(o['cpu']):>8} | "
                  f"{interval(other):>19} {cpu(other):>5} | {'':>6} | {'':>8} | "
                  f"{other.get('same', '-')[:4]:<4} | {verdict_text(other)}")
        print_calls(r.get("calls"))
        shown = {b["label"]} | {o["label"] for o in r.get("others", [])}
        for extra in r["programs"][2:]:
            if extra["label"] in shown:
                continue
            print(f"{'':>5} {'  (for scale)':<23}| {'':<17} {'':>8} {'':>8} {'':>7} | "
                  f"{extra['label'][:19]:<19} {ms(extra['wall']):>8} {ms(extra['cpu']):>8} |")
    print()


def print_calls(calls):
    """One run's system calls of each program, side by side."""
    if not calls:
        return
    for who, counts in calls.items():
        if not counts:
            continue
        shown = ", ".join(f"{name} {counts[name]}" for name in SYSCALLS_SHOWN if name in counts)
        print(f"{'':>5} {'':<23}|   syscalls, {who[:16]}: {shown}; total {counts.get('total', '?')}")


def cpu(r):
    return f"{r['cpu_ratio']:.2f}" if r.get("cpu_ratio") else "-"


def verdict_text(r):
    return r["verdict"] + (f" (<= {r['target']})" if r.get("target") else "")


def print_checks(rows, checks, results, facts, sizes):
    print("Checks")
    calls = [(r, o) for r in rows if r["workload"] in ZELTA_ROWS for o in r.get("others", [])
             if o["label"] == CALLS_LABEL]
    failing = [(r, o) for r, o in calls if o["verdict"] != "met"]
    if calls:
        if failing:
            print("  zelta within 1.1x of the floor of 128-byte calls: NO - " + ", ".join(
                f"{label(r)} {o['ratio']:.2f} ({o['verdict']})" for r, o in failing))
        else:
            print("  zelta within 1.1x of the floor of 128-byte calls: yes, every workload")
    for r in rows:
        if r["workload"] == "names":
            print(f"  lower-case settings names, 200 other files, {r['size']}x: "
                  f"{r['ratio']:.2f}x the upper-case run [{r['ratio_low']:.2f}-"
                  f"{r['ratio_high']:.2f}] -> {r['verdict']} (<= 1.1)")
    differ = [(r, o) for r in rows for o in [r] + r.get("others", [])
              if o.get("same", "-") not in ("yes", "-")]
    if not rows:
        pass
    elif differ:
        print("  same output as the program compared: NO - " + ", ".join(
            f"{label(r)} against {r['programs'][1]['label'] if o is r else o['label']}: "
            f"{o['same']}" for r, o in differ))
    else:
        print("  same output as the programs compared: yes, for every workload and size")
    for c in checks:
        print(f"  APPLY DIFF against the real next list, {c['chain']} -> {c['real']}: "
              f"{c['result']}")
    if not checks and "real" in results.get("extras", []):
        print("  APPLY DIFF against the real next list: no real chain found")

    sync_rows = [r for r in rows if r["workload"].startswith("sync-")]
    for r in sync_rows:
        print(f"  sync cost, {label(r)}: floor -s {ms(r['programs'][0]['wall'])} ms against "
              f"{ms(r['programs'][1]['wall'])} ms: +{ms(r['difference'])} ms "
              f"[{ms(r['difference_low'])}-{ms(r['difference_high'])}], {r['ratio']:.2f}x, "
              f"{r['syncs'][0]} sync calls")
    synced = [r for r in rows if r["workload"] in ZELTA_ROWS + ("step",) and r.get("syncs")]
    if synced:
        print("  zelta's sync calls per run: " + ", ".join(
            f"{label(r)} {r['syncs'][0]}" for r in synced))

    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        for w in ZELTA_ROWS + ("step",):
            a, b = find(rows, small, w), find(rows, large, w)
            if not (a and b):
                continue
            ra, rb = a["programs"][0]["rss"], b["programs"][0]["rss"]
            flat = rb <= ra * 1.05 + RSS_SLACK_KB
            print(f"  zelta peak RSS, {NAMES[w]}: {ra} KB at {small}x, {rb} KB at {large}x "
                  f"-> {'flat' if flat else 'GROWS'}")
        for w in ZELTA_ROWS + ("step",):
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
    if isinstance(r["size"], int):
        return f"{r['size']}x {NAMES[r['workload']]}"
    if r["size"] == "real":
        return "real " + NAMES[r["workload"]]
    return NAMES[r["workload"]]


def find(rows, size, workload):
    return next((r for r in rows if r["size"] == size and r["workload"] == workload), None)


if __name__ == "__main__":
    main()
