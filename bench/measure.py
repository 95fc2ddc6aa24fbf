#!/usr/bin/env python3
"""Takes bench/run's measurements and writes them to results.json for table.py.

Every figure compares programs on the same job in paired, interleaved rounds: each round runs each
program once, the order turning from round to round, so that whatever else the machine does hits
them alike; the figure is the median, over the rounds, of the ratio of their times in that round,
with a 95 % confidence interval of that median from the order statistics. A verdict against a
target is "met" only when the whole interval lies at or below it and "NOT met" only when the whole
interval lies above it; in between, more rounds are run up to a time budget, and a figure still
straddling the target is reported as too close to call, never decided by noise.

Each run goes through bench/launch.c, which takes the wall time around the child with a monotonic
clock and its CPU time (user + system) and peak resident set from the child's own resource usage.
Output files are removed (and a nodelist that INCLUDE changed is put back) before each run,
outside the timing. The runs are pinned to the CPU that was idle longest just before, chosen again
at every checkpoint: on a shared machine the CPUs differ in speed by half and more. Short start-up runs are measured by hyperfine where it is installed, in the
same interleaved rounds.

Usage: measure.py --work DIR --zelta PATH --floor PATH --launch PATH --sizes "1 10" [...]
"""

import argparse
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TARGET = 1.1              # zelta within this factor of its floor, lower-case names of upper-case
CONFIDENCE = 0.95
CROWD = 200               # other files in the directory of the names workload
SYNC_CALLS = "fsync,fdatasync,syncfs,sync,sync_file_range"
REAL_SELECTION = b"REGION,13\r\nHOST,260,\r\n"
OUTPUTS = ("NODELIST.ZLT", "NODELIST.130", "COPY.123")
LAUNCH = os.path.join(HERE, "build", "launch")


def say(text):
    print(text, file=sys.stderr, flush=True)


# --- running one program ---------------------------------------------------------------------

class Program:
    """One program of a comparison: its command, the directory it runs in, how to undo a run."""

    def __init__(self, label, argv, directory, restore=None, outputs=OUTPUTS):
        self.label = label
        self.argv = argv
        self.directory = directory
        self.restore = restore
        self.outputs = outputs
        self.walls, self.cpus, self.rss = [], [], []

    def reset(self):
        remove_outputs(self.directory, self.outputs)
        if self.restore:
            self.restore()

    def run(self, record=True):
        self.reset()
        wall, cpu, rss, status = spawn(self.argv, self.directory)
        if status != 0:
            raise SystemExit(f"{self.label} ended with status {status} in {self.directory}")
        if record:
            self.walls.append(wall)
            self.cpus.append(cpu)
            self.rss.append(rss)
        return wall


def remove_outputs(directory, outputs):
    for name in outputs:
        path = os.path.join(directory, name)
        if os.path.lexists(path):
            os.unlink(path)


def spawn(argv, directory):
    """Runs argv in directory with its output to screen.txt, through the launcher that times it;
    returns (wall s, CPU s, peak RSS KB, exit status)."""
    report = subprocess.run([LAUNCH, "screen.txt"] + argv, cwd=directory, check=True,
                            stdout=subprocess.PIPE).stdout.split()
    wall_ns, user_us, system_us, rss, status = (int(x) for x in report)
    return wall_ns / 1e9, (user_us + system_us) / 1e6, rss, status


def idle_times():
    """Idle time so far of every CPU this process may run on, from /proc/stat."""
    allowed = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else set()
    times = {}
    with open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if fields[0].startswith("cpu") and fields[0][3:].isdigit():
                cpu = int(fields[0][3:])
                if cpu in allowed:
                    times[cpu] = int(fields[4]) + int(fields[5])  # idle and waiting for I/O
    return times


def pin_to_quietest_cpu(all_cpus):
    """Runs this process, and so every program it starts, on the CPU that was idle longest in
    the last fifth of a second. On a shared machine the CPUs differ in speed by half and more,
    depending on what else runs there; two programs of a round on the same CPU meet the same."""
    if not all_cpus or not os.path.exists("/proc/stat"):
        return
    os.sched_setaffinity(0, all_cpus)
    before = idle_times()
    time.sleep(0.2)
    after = idle_times()
    quietest = max(before, key=lambda cpu: after.get(cpu, 0) - before[cpu])
    os.sched_setaffinity(0, {quietest})


ALL_CPUS = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else set()


# --- statistics ------------------------------------------------------------------------------

def median_interval(values, confidence=CONFIDENCE):
    """The median and a distribution-free confidence interval for it: the k-th smallest and the
    k-th largest value, k the largest number with P(Binomial(n, 1/2) < k) <= (1 - confidence) / 2
    (the whole range when there are too few values for that)."""
    ordered = sorted(values)
    n = len(ordered)
    tail = (1 - confidence) / 2
    k = 0
    below = 0.0  # P(Binomial(n, 1/2) <= k - 1) for the k reached so far
    while k < n // 2:
        below += math.comb(n, k) / 2 ** n
        if below > tail:
            break
        k += 1
    k = max(k, 1)
    return statistics.median(ordered), ordered[k - 1], ordered[n - k]


def verdict(low, high, target):
    if target is None:
        return "-"
    if high <= target:
        return "met"
    if low > target:
        return "NOT met"
    return "too close"


# --- comparisons -----------------------------------------------------------------------------

class Budget:
    """How many rounds a comparison runs: `least`, then more while its verdict is open (for a
    figure without a target, always), up to `most` rounds or `seconds` of running. The verdict is
    looked at only at a few checkpoints, each some 60 % further on than the one before, so that
    looking again and again cannot turn noise into a verdict."""

    def __init__(self, least, most, seconds):
        self.least, self.most, self.seconds = least, most, seconds

    def checkpoints(self):
        point = self.least
        while point < self.most:
            yield point
            point = int(point * 1.6)
        yield self.most


def compare(programs, budget, target, warmups=1):
    """Interleaved rounds of all programs; the ratio is programs[0] / programs[1] per round."""
    pin_to_quietest_cpu(ALL_CPUS)
    for program in programs:
        for _ in range(warmups):
            program.run(record=False)
    ratios, cpu_ratios = [], []
    started = time.monotonic()
    rounds = 0
    for checkpoint in budget.checkpoints():
        while rounds < checkpoint and (rounds < budget.least or
                                       time.monotonic() - started <= budget.seconds):
            # The order turns every round, so neither program always runs right after the other.
            order = programs if rounds % 2 == 0 else list(reversed(programs))
            for program in order:
                program.run()
            first, second = programs[0], programs[1]
            ratios.append(first.walls[-1] / second.walls[-1])
            if second.cpus[-1] > 0:
                cpu_ratios.append(first.cpus[-1] / second.cpus[-1])
            rounds += 1
        _, low, high = median_interval(ratios)
        if target is not None and verdict(low, high, target) != "too close":
            break
        if time.monotonic() - started > budget.seconds:
            break
        # Another program may have come to this CPU meanwhile.
        pin_to_quietest_cpu(ALL_CPUS)
    middle, low, high = median_interval(ratios)
    result = {
        "rounds": rounds,
        "ratio": middle, "ratio_low": low, "ratio_high": high,
        "cpu_ratio": statistics.median(cpu_ratios) if cpu_ratios else None,
        "target": target,
        "verdict": verdict(low, high, target),
        "programs": [summary(p) for p in programs],
    }
    difference = [a - b for a, b in zip(programs[0].walls, programs[1].walls)]
    result["difference"], result["difference_low"], result["difference_high"] = \
        median_interval(difference)
    return result


def summary(program):
    return {
        "label": program.label,
        "walls": program.walls,
        "wall": statistics.median(program.walls),
        "cpu": statistics.median(program.cpus),
        "rss": max(program.rss),
    }


# --- checks ----------------------------------------------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def same_small_list(a, b):
    """Byte for byte, the header line (date and time) aside."""
    def body(path):
        data = read(path)
        return data[data.find(b"\n") + 1:]
    return body(a) == body(b)


def same_outputs(first, second, names):
    """Compares the files a run leaves; returns 'yes' or what differs."""
    for name in names:
        a, b = os.path.join(first, name), os.path.join(second, name)
        if not (os.path.exists(a) and os.path.exists(b)):
            return f"no ({name} missing)"
        equal = same_small_list(a, b) if name.endswith(".ZLT") else read(a) == read(b)
        if not equal:
            return f"no ({name})"
    return "yes"


def count_syncs(argv, directory, outputs=OUTPUTS):
    """The sync calls a run makes, by strace, and what they synced as the floor's -S letters:
    n a new nodelist (unnamed, or under a name that is not the nodelist's), z the small list,
    i the nodelist itself (appended to), d the directory. (None, "") without strace."""
    if shutil.which("strace") is None:
        return None, ""
    log = os.path.join(directory, "syncs.txt")
    remove_outputs(directory, outputs)
    subprocess.run(["strace", "-f", "-qq", "-y", "-e", "trace=" + SYNC_CALLS, "-o", log] + argv,
                   cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    count, letters = 0, set()
    nodelist = argv[-1].upper()
    # A file synced while it has no name yet is a staged one: with APPLY DIFF the new nodelist
    # first, then the small list; without it only the small list.
    config = os.path.join(directory, "ZELTA.CFG")
    applies = os.path.exists(config) and "APPLY DIFF" in open(config, errors="replace").read()
    unnamed = list("nz" if applies else "z")
    for line in open(log):
        call = re.search(r"\b(fsync|fdatasync|syncfs|sync|sync_file_range)\((?:\d+<([^>]*)>)?",
                         line)
        if not call:
            continue
        count += 1
        path = call.group(2) or ""
        if call.group(1) in ("sync", "syncfs"):
            letters.update("nzid")
        elif os.path.realpath(path) == os.path.realpath(directory):
            letters.add("d")
        elif path.endswith("(deleted)") or "/#" in path:
            letters.add(unnamed.pop(0) if unnamed else "z")
        elif path.upper().endswith(".ZLT"):
            letters.add("z")
        elif os.path.basename(path).upper() == nodelist:
            letters.add("i")
        else:
            letters.add("n")
    return count, "".join(sorted(letters, key="nzid".index))


def floor_command(floor, letters, nodelist):
    """The floor syncing what zelta was seen to sync."""
    return [floor] + (["-S", letters] if letters else []) + [nodelist]


# --- workloads -------------------------------------------------------------------------------

def info(data, key):
    for line in open(os.path.join(data, "INFO")):
        if line.startswith(key + "="):
            return line.rstrip("\n").split("=", 1)[1]
    raise KeyError(key)


def config_for(workload, data):
    return {
        "pass": b"",
        "apply": b"APPLY DIFF\r\n",
        "mynet": b"MYNET\r\n" + info(data, "mynet").encode() + b"\r\n",
        "keephost": b"KEEPHOST\r\n",
        "include": b"INCLUDE\r\nPOINTS.LST\r\n",
        "names": b"",
    }[workload]


def crowd(directory):
    """Other files of an operator's nodelist directory: old nodediffs and packed nodelists."""
    made = 0
    for day in range(1, 366):
        if made == CROWD:
            break
        if day in (123, 130):
            continue
        name = f"NODEDIFF.{day:03d}" if made % 2 == 0 else f"NODELIST.Z{made // 2 % 100:02d}"
        with open(os.path.join(directory, name), "wb") as f:
            f.write(b";A old file\r\n")
        made += 1


def prepare(directory, data, workload, lower_case=False):
    """A run directory: the data linked in (the nodelist copied when INCLUDE changes it)."""
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for name in ("NODEDIFF.130", "POINTS.LST"):
        os.link(os.path.join(data, name), os.path.join(directory, name))
    nodelist = os.path.join(directory, "NODELIST.123")
    if workload == "include":
        shutil.copyfile(os.path.join(data, "NODELIST.123"), nodelist)
    else:
        os.link(os.path.join(data, "NODELIST.123"), nodelist)
    cfg, ctl = ("zelta.cfg", "zelta.ctl") if lower_case else ("ZELTA.CFG", "ZELTA.CTL")
    shutil.copyfile(os.path.join(data, "ZELTA.CTL"), os.path.join(directory, ctl))
    with open(os.path.join(directory, cfg), "wb") as f:
        f.write(config_for(workload, data))
    if workload == "names":
        crowd(directory)
    return directory


def restorer(directory, data):
    """Puts back the nodelist that an INCLUDE run appended to: its lines took the place of the
    final end mark, so the original is the first length - 1 bytes and that end mark."""
    original = os.path.getsize(os.path.join(data, "NODELIST.123"))
    path = os.path.join(directory, "NODELIST.123")

    def restore():
        if os.path.getsize(path) == original:
            return
        os.truncate(path, original - 1)
        with open(path, "ab") as f:
            f.write(b"\x1a")
    return restore


class Bench:
    def __init__(self, args):
        self.args = args
        self.zelta = args.zelta
        self.floor = args.floor
        self.rows = []
        self.checks = []

    def budget(self):
        return Budget(least=9, most=201, seconds=self.args.budget)

    def zelta_row(self, size, workload, data, extra_programs=()):
        """zelta against its floor on one workload; the floor syncs when zelta does."""
        run = os.path.join(self.args.work, "run")
        zdir = prepare(os.path.join(run, "zelta"), data, workload)
        fdir = prepare(os.path.join(run, "floor"), data, workload)
        restore = workload == "include"
        zelta_syncs, letters = count_syncs([self.zelta, "NODELIST.123"], zdir)
        if restore:
            restorer(zdir, data)()
        floor_argv = floor_command(self.floor, letters, "NODELIST.123")
        floor_syncs, _ = count_syncs(floor_argv, fdir)
        if restore:
            restorer(fdir, data)()
        zelta = Program("zelta", [self.zelta, "NODELIST.123"], zdir,
                        restorer(zdir, data) if restore else None)
        floor = Program(" ".join(["floor"] + floor_argv[1:-1]), floor_argv, fdir,
                        restorer(fdir, data) if restore else None)
        programs = [zelta, floor]
        for label, argv in extra_programs:
            cdir = prepare(os.path.join(run, label), data, workload)
            programs.append(Program(label, argv, cdir))
        say(f"measuring {size}x {workload}")
        row = compare(programs, self.budget(), TARGET)
        # The outputs of one more run of each, and for INCLUDE the nodelist it changed.
        zelta.run(record=False)
        floor.run(record=False)
        names = ["NODELIST.ZLT"] + (["NODELIST.130"] if workload == "apply" else []) \
            + (["NODELIST.123"] if workload == "include" else [])
        row["same"] = same_outputs(zdir, fdir, names)
        zelta.reset()
        floor.reset()
        row.update(size=size, workload=workload, syncs=[zelta_syncs, floor_syncs])
        self.rows.append(row)

    def names_row(self, size, data):
        run = os.path.join(self.args.work, "run")
        lower = prepare(os.path.join(run, "lower"), data, "names", lower_case=True)
        upper = prepare(os.path.join(run, "upper"), data, "names")
        programs = [Program("zelta, zelta.cfg/zelta.ctl", [self.zelta, "NODELIST.123"], lower),
                    Program("zelta, ZELTA.CFG/ZELTA.CTL", [self.zelta, "NODELIST.123"], upper)]
        say(f"measuring {size}x lower-case names with {CROWD} other files")
        row = compare(programs, self.budget(), TARGET)
        for program in programs:
            program.run(record=False)
        row["same"] = same_outputs(lower, upper, ["NODELIST.ZLT"])
        for program in programs:
            program.reset()
        row.update(size=size, workload="names", syncs=None)
        self.rows.append(row)

    def sync_row(self, size, workload, data):
        """What syncing costs the floor: with -s against without, on the same job."""
        run = os.path.join(self.args.work, "run")
        synced = prepare(os.path.join(run, "synced"), data, workload)
        plain = prepare(os.path.join(run, "plain"), data, workload)
        argv = [self.floor, "NODELIST.123"]
        syncs, _ = count_syncs([self.floor, "-s", "NODELIST.123"], synced)
        programs = [Program("floor -s", [self.floor, "-s", "NODELIST.123"], synced),
                    Program("floor", argv, plain)]
        say(f"measuring {size}x the syncs of {workload}")
        row = compare(programs, self.budget(), None)
        row.update(size=size, workload="sync-" + workload, syncs=[syncs, 0], same="-")
        for program in programs:
            program.reset()
        self.rows.append(row)

    def sizes(self):
        for size in self.args.sizes:
            data = os.path.join(self.args.work, f"data-{size}x")
            for workload in self.args.workloads:
                if workload == "names":
                    self.names_row(size, data)
                elif workload == "sync":
                    self.sync_row(size, "pass", data)
                    self.sync_row(size, "apply", data)
                elif workload == "pass":
                    cp = ("cp", ["/bin/cp", "NODELIST.123", "COPY.123"])
                    self.zelta_row(size, workload, data, [cp])
                else:
                    self.zelta_row(size, workload, data)

    # --- the real weekly list -------------------------------------------------------------

    def chains(self):
        """(name, old list, nodediff, real next list) for every chain under the data directory."""
        found = []
        top = os.path.join(self.args.data_dir, "chains")
        if not os.path.isdir(top):
            return found
        for chain in sorted(os.listdir(top)):
            folder = os.path.join(top, chain)
            files = sorted(os.listdir(folder))
            lists = {m.group(1): f for f in files if (m := re.search(r"\.(\d{3})$", f))
                     and not f.lower().startswith("nodediff")}
            for diff in files:
                m = re.search(r"(?:^nodediff\.(\d{3})|\.d(\d{2}))$", diff, re.IGNORECASE)
                if not m:
                    continue
                new_digits = m.group(1) or m.group(2)
                header = first_line(os.path.join(folder, diff))
                old = [f for f in lists.values() if first_line(os.path.join(folder, f)) == header]
                new = [f for day, f in lists.items() if day.endswith(new_digits)
                       and f not in old]
                if len(old) == 1 and len(new) == 1:
                    found.append((f"{chain}: {old[0]} + {diff}", os.path.join(folder, old[0]),
                                  os.path.join(folder, diff), os.path.join(folder, new[0])))
        return found

    def real_directory(self, directory, old, diff):
        """The old list as NODELIST.ddd and its nodediff under the name zelta looks for."""
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        day = int(old[-3:])
        names = (f"NODELIST.{day:03d}", f"NODEDIFF.{(day + 7) % 1000:03d}")
        shutil.copyfile(old, os.path.join(directory, names[0]))
        shutil.copyfile(diff, os.path.join(directory, names[1]))
        with open(os.path.join(directory, "ZELTA.CFG"), "wb") as f:
            f.write(b"APPLY DIFF\r\n")
        with open(os.path.join(directory, "ZELTA.CTL"), "wb") as f:
            f.write(REAL_SELECTION)
        return names[0], f"NODELIST.{(day + 7) % 1000:03d}"

    def real(self):
        chains = self.chains()
        if not chains:
            say("no real nodelist chains found; the check against the real next list is skipped")
            return
        run = os.path.join(self.args.work, "real")
        for label, old, diff, new in chains:
            directory = os.path.join(run, "check")
            name, built = self.real_directory(directory, old, diff)
            _, _, _, status = spawn([self.zelta, name], directory)
            verdict_text = compare_with_real(os.path.join(directory, built), new, status)
            self.checks.append({"chain": label, "real": os.path.basename(new),
                                "result": verdict_text})
        # The largest chain is the operator's weekly run: timed against the floor.
        label, old, diff, new = max(chains, key=lambda c: os.path.getsize(c[1]))
        zdir, fdir = os.path.join(run, "zelta"), os.path.join(run, "floor")
        name, built = self.real_directory(zdir, old, diff)
        self.real_directory(fdir, old, diff)
        outputs = ("NODELIST.ZLT", built)
        syncs, letters = count_syncs([self.zelta, name], zdir, outputs)
        floor_argv = floor_command(self.floor, letters, name)
        floor_syncs, _ = count_syncs(floor_argv, fdir, outputs)
        programs = [Program("zelta", [self.zelta, name], zdir, outputs=outputs),
                    Program(" ".join(["floor"] + floor_argv[1:-1]), floor_argv, fdir,
                            outputs=outputs)]
        say(f"measuring the real weekly run: {label}")
        row = compare(programs, self.budget(), TARGET)
        for program in programs:
            program.run(record=False)
        row["same"] = same_outputs(zdir, fdir, ["NODELIST.ZLT", built])
        if row["same"] == "yes" and not compare_with_real(os.path.join(zdir, built), new,
                                                           0).startswith("identical"):
            row["same"] = "no (next list)"
        for program in programs:
            program.reset()
        row.update(size="real", workload="real", syncs=[syncs, floor_syncs], chain=label)
        self.rows.append(row)

    # --- start-up ---------------------------------------------------------------------------

    def startup(self):
        """zelta and the floor on a tiny list: what every run pays before its first line."""
        directory = os.path.join(self.args.work, "startup")
        shutil.rmtree(directory, ignore_errors=True)
        shutil.copytree(os.path.join(ROOT, "sample"), directory)
        with open(os.path.join(directory, "ZELTA.CFG"), "wb"):
            pass
        nodelist = next(f for f in os.listdir(directory) if f.startswith("NODELIST."))
        zelta = [self.zelta, nodelist]
        # The floor syncs what zelta syncs here too: on a tiny list the syncs are much of a run.
        _, letters = count_syncs(zelta, directory)
        floor = floor_command(self.floor, letters, nodelist)
        say("measuring start-up on the sample list")
        if shutil.which("hyperfine"):
            row = self.startup_hyperfine(directory, zelta, floor)
        else:
            programs = [Program("zelta", zelta, directory), Program("floor", floor, directory)]
            row = compare(programs, Budget(101, 401, self.args.budget), TARGET, warmups=10)
            row["tool"] = "paired runs"
        row.update(size="tiny", workload="startup", syncs=None, same="-")
        self.rows.append(row)

    def startup_hyperfine(self, directory, zelta, floor, rounds=15, runs=40):
        """Rounds of hyperfine, the two commands' order turning; the ratio of their median times
        per round."""
        ratios, walls = [], {"zelta": [], "floor": []}
        commands = {"zelta": " ".join(zelta), "floor": " ".join(floor)}
        result_file = os.path.join(directory, "hyperfine.json")
        for r in range(rounds):
            pin_to_quietest_cpu(ALL_CPUS)
            order = ["zelta", "floor"] if r % 2 == 0 else ["floor", "zelta"]
            subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "5", "--runs",
                            str(runs), "--prepare", "rm -f NODELIST.ZLT", "--export-json",
                            result_file] + [commands[c] for c in order],
                           cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
            results = json.load(open(result_file))["results"]
            medians = {order[i]: results[i]["median"] for i in range(2)}
            for c in medians:
                walls[c].append(medians[c])
            ratios.append(medians["zelta"] / medians["floor"])
        middle, low, high = median_interval(ratios)
        return {
            "rounds": rounds, "tool": f"hyperfine, {rounds} rounds of {runs} runs",
            "ratio": middle, "ratio_low": low, "ratio_high": high, "cpu_ratio": None,
            "target": TARGET, "verdict": verdict(low, high, TARGET),
            "programs": [{"label": c, "wall": statistics.median(walls[c]), "cpu": None,
                          "rss": None} for c in ("zelta", "floor")],
            "difference": statistics.median(a - b for a, b in zip(walls["zelta"],
                                                                    walls["floor"])),
        }


def first_line(path):
    with open(path, "rb") as f:
        return f.readline().rstrip(b"\r\n")


def compare_with_real(built, real, status):
    """zelta's new nodelist against the real next list: CR LF restored where the uploader turned
    it into LF, the final end mark aside (a built nodelist carries none)."""
    if status != 0 or not os.path.exists(built):
        return f"NOT built (exit status {status})"
    ours, theirs = read(built), read(real)
    if b"\r" not in theirs:
        theirs = theirs.replace(b"\n", b"\r\n")
    note = "identical" if b"\r\n" in read(real) else "identical with CR LF restored"
    theirs = theirs.rstrip(b"\x1a")
    if ours == theirs:
        return note
    a, b = ours.split(b"\r\n"), theirs.split(b"\r\n")
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"DIFFERS from line {i + 1}"
    return f"DIFFERS in length ({len(a)} lines against {len(b)})"


def main():
    global LAUNCH
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--zelta", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--launch", default=LAUNCH)
    parser.add_argument("--sizes", required=True, type=lambda s: [int(x) for x in s.split()])
    parser.add_argument("--workloads", default="pass apply mynet keephost include names sync",
                        type=str.split)
    parser.add_argument("--extras", default="real startup", type=str.split)
    parser.add_argument("--data-dir", default=os.path.join(ROOT, "..", "shared", "data",
                                                           "nodelists"))
    parser.add_argument("--budget", type=float, default=10.0,
                        help="seconds a figure may take to settle its verdict")
    args = parser.parse_args()
    LAUNCH = args.launch
    bench = Bench(args)
    bench.sizes()
    if "real" in args.extras:
        bench.real()
    if "startup" in args.extras:
        bench.startup()
    with open(os.path.join(args.work, "results.json"), "w") as f:
        json.dump({"rows": bench.rows, "checks": bench.checks, "extras": args.extras}, f, indent=1)


if __name__ == "__main__":
    main()
