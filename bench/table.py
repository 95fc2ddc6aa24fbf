#!/usr/bin/env python3
"""Prints bench/run's table from its raw measurements.

Arguments: results.tsv (size, workload, program, rep, wall, user, sys, maxrss_kb),
checks.tsv (size, workload, same-output, small-list bytes), facts.txt (key=value).
"""

import math
import statistics
import sys
from collections import defaultdict

TARGET = 1.2            # zelta within this factor of the floor
RSS_SLACK_KB = 256      # peak RSS may wander this much (plus 5 %) between sizes
LINEAR = (0.9, 1.1)     # accepted exponent b in time ~ size^b

WORKLOAD_NAMES = {"pass": "pass", "apply": "APPLY DIFF + pass", "mynet": "MYNET"}


def main():
    results_path, checks_path, facts_path = sys.argv[1:4]
    runs = defaultdict(list)
    for row in open(results_path):
        size, workload, program, rep, wall, user, sys_, rss = row.rstrip("\n").split("\t")
        runs[(int(size), workload, program)].append(
            (float(wall), float(user) + float(sys_), int(rss)))
    checks = {}
    for row in open(checks_path):
        size, workload, same, zlt = row.rstrip("\n").split("\t")
        checks[(int(size), workload)] = (same, int(zlt))
    facts = dict(line.rstrip("\n").split("=", 1) for line in open(facts_path) if "=" in line)

    def median(size, workload, program):
        got = runs.get((size, workload, program))
        if not got:
            return None
        wall, cpu, rss = (statistics.median(v[i] for v in got) for i in range(3))
        walls = [v[0] for v in got]
        spread = (max(walls) - min(walls)) / wall if wall > 0 else 0.0
        return wall, cpu, int(rss), len(got), spread

    sizes = sorted({k[0] for k in runs})
    workloads = [w for w in ("pass", "apply", "mynet") if any(k[1] == w for k in runs)]

    print()
    print(f"zelta: {facts.get('zelta')}")
    print(f"base size: {facts.get('base_from')}")
    for k in sizes:
        f = lambda key: facts.get(f"{k}x.{key}", "?")
        mb = int(f("bytes")) / 1e6
        print(f"  {k:>3}x: {mb:7.1f} MB, {f('lines')} lines, {f('zones')} zones, {f('regions')} regions, "
              f"{f('nets')} nets; the selection keeps {f('nets_kept')} nets ({float(f('kept_share')) * 100:.1f} %); "
              f"nodediff D{f('diff_D_commands')}/A{f('diff_A_commands')}/C{f('diff_C_commands')} commands "
              f"(-{f('diff_D_lines')} +{f('diff_A_lines')} lines); MYNET {f('mynet')}")
    print()
    print("Median of the timed runs; wall in seconds, CPU = user+sys in seconds (0.01 s resolution), "
          "RSS = peak resident set in KB.")
    print("ratios: zelta / floor and zelta / cp, wall (CPU). 'same' = zelta's output files are "
          "byte-identical to the floor's.")
    print("spread: (slowest - fastest) / median wall time of zelta's or the floor's runs, "
          "whichever is larger; a large spread means a busy machine.")
    print()
    header = (f"{'size':>5} {'workload':<18}| {'zelta wall':>10} {'cpu':>6} {'RSS':>7} | "
              f"{'floor wall':>10} {'cpu':>6} {'RSS':>6} | {'cp wall':>8} {'cpu':>6} {'RSS':>6} | "
              f"{'zelta/floor':>15} | {'zelta/cp':>15} | same | spread")
    print(header)
    print("-" * len(header))
    verdicts = []
    for k in sizes:
        for w in workloads:
            z, fl, cp = (median(k, w, p) for p in ("zelta", "floor", "cp"))
            if not (z and fl and cp):
                continue
            same = checks.get((k, w), ("?", 0))[0]

            def ratio(a, b):
                return f"{a / b:6.2f}" if b > 0 else "     -"  # below the clock's resolution

            rf = f"{ratio(z[0], fl[0])} ({ratio(z[1], fl[1]).strip()})"
            rc = f"{ratio(z[0], cp[0])} ({ratio(z[1], cp[1]).strip()})"
            print(f"{str(k) + 'x':>5} {WORKLOAD_NAMES[w]:<18}| {z[0]:10.3f} {z[1]:6.2f} {z[2]:7d} | "
                  f"{fl[0]:10.3f} {fl[1]:6.2f} {fl[2]:6d} | {cp[0]:8.3f} {cp[1]:6.2f} {cp[2]:6d} | "
                  f"{rf:>15} | {rc:>15} | {same:<4} | {max(z[4], fl[4]) * 100:4.0f} %")
            verdicts.append((k, w, z[0] / fl[0] if fl[0] else math.inf, same))
    print()

    print("Checks")
    worst = max(verdicts, key=lambda v: v[2]) if verdicts else None
    if worst:
        over = [v for v in verdicts if v[2] > TARGET]
        if over:
            names = ", ".join(f"{k}x {WORKLOAD_NAMES[w]} {r:.3f}x" for k, w, r, _ in over)
            print(f"  within {TARGET}x of the floor (wall): NO - {names}")
        else:
            print(f"  within {TARGET}x of the floor (wall): yes (worst {worst[2]:.2f}x, "
                  f"{worst[0]}x {WORKLOAD_NAMES[worst[1]]})")
    differ = [v for v in verdicts if v[3] != "yes"]
    if differ:
        print("  same output as the floor: NO - " +
              ", ".join(f"{k}x {WORKLOAD_NAMES[w]}" for k, w, _, _ in differ) +
              " (a workload zelta does not do yet, or a difference to look into)")
    else:
        print("  same output as the floor: yes, for every workload and size")

    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        for w in workloads:
            a, b = median(small, w, "zelta"), median(large, w, "zelta")
            if not (a and b):
                continue
            flat = b[2] <= a[2] * 1.05 + RSS_SLACK_KB
            print(f"  zelta peak RSS, {WORKLOAD_NAMES[w]}: {a[2]} KB at {small}x, {b[2]} KB at {large}x "
                  f"-> {'flat' if flat else 'GROWS'}")
        for w in workloads:
            points = []
            for k in sizes:
                z = median(k, w, "zelta")
                if z:
                    points.append((int(facts.get(f"{k}x.bytes", k)), z[0], z[1]))
            if len(points) < 2:
                continue
            # The exponent between the two largest sizes; the smallest carries start-up costs.
            (s1, t1, c1), (s2, t2, c2) = points[-2], points[-1]
            b_wall = math.log(t2 / t1) / math.log(s2 / s1) if t1 > 0 and t2 > 0 else float("nan")
            b_cpu = math.log(c2 / c1) / math.log(s2 / s1) if c1 > 0 and c2 > 0 else float("nan")
            per_mb = ", ".join(f"{t / (s / 1e6) * 1000:.1f}" for s, t, _ in points)
            # Below the band the time per MB falls with size (start-up costs, a quieter machine),
            # which is no fault; above it the time grows faster than the list.
            if b_wall > LINEAR[1]:
                verdict = "WORSE than linear"
            elif b_wall < LINEAR[0]:
                verdict = "better than linear"
            else:
                verdict = "linear"
            print(f"  zelta time vs size, {WORKLOAD_NAMES[w]}: ms per MB {per_mb}; "
                  f"exponent {b_wall:.2f} wall, {b_cpu:.2f} CPU -> {verdict}")
    print()


if __name__ == "__main__":
    main()
