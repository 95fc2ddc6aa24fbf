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

Every zelta row is measured against the true floor (bench/floor.c -T: the least work the job
allows with zelta's syncs: each settings file read once, nothing read back that the run wrote,
the CRC over blocks, large reads and buffered writes) and, in the same rounds, against the
contract's floor (bench/floor.c -P: the same with the settings read afresh at every look-up and
the include reading the list back) and the floor of the calls zelta's channel rules made before
they collected what they read and write: 128-byte reads, a write for every text and every line end
(bench/floor.c without either). The system calls of one run of zelta and of each floor are counted
by strace -c. The nodediff step is measured against its true floor.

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
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TARGET = 1.1              # zelta within this factor of the 128-byte calls' floor, lower-case
                          # names of upper-case
PHYSICAL_TARGET = 1.25    # the weekly job within this factor of the true floor
STEP_TARGET = 1.15        # the nodediff step within this factor of its true floor
CROWD_TARGET = 3.0        # the daily no-op among 10,000 other files against the one among 10
CROWD_SIZES = (10, 10000)
NOOP_TARGET = 0.002       # seconds: the daily --update with nothing to do, on the real list
CONFIDENCE = 0.95
CROWD = 200               # other files in the directory of the names workload
SYNC_CALLS = "fsync,fdatasync,syncfs,sync,sync_file_range"
REAL_SELECTION = b"REGION,13\r\nHOST,260,\r\n"
OUTPUTS = ("NODELIST.ZLT", "NODELIST.130", "COPY.123")
WEEKLY_CONFIG = b"APPLY DIFF\r\nINCLUDE\r\nPOINTS.LST\r\nKEEPHOST\r\n"
LAUNCH = os.path.join(HERE, "build", "launch")


def say(text):
    print(text, file=sys.stderr, flush=True)


# --- running one program ---------------------------------------------------------------------

class Program:
    """One program of a comparison: its command, the directory it runs in, how to undo a run."""

    def __init__(self, label, argv, directory, restore=None, outputs=OUTPUTS, target=None,
                 compared=True):
        self.label = label
        self.target = target      # the ratio of the first program to this one must not exceed it
        self.compared = compared  # False: shown for scale only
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


def spawn(argv, directory, screen="screen.txt"):
    """Runs argv in directory with its output to screen (screen.txt there unless given), through
    the launcher that times it; returns (wall s, CPU s, peak RSS KB, exit status)."""
    report = subprocess.run([LAUNCH, screen] + argv, cwd=directory, check=True,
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


def ratio_figures(first, other, target):
    """The ratio first / other per round, its median and interval, and the verdict."""
    ratios = [a / b for a, b in zip(first.walls, other.walls)]
    cpu_ratios = [a / b for a, b in zip(first.cpus, other.cpus) if b > 0]
    middle, low, high = median_interval(ratios)
    return {"ratio": middle, "ratio_low": low, "ratio_high": high,
            "cpu_ratio": statistics.median(cpu_ratios) if cpu_ratios else None,
            "target": target, "verdict": verdict(low, high, target)}


def compare(programs, budget, warmups=1):
    """Interleaved rounds of all programs. The row's ratio is programs[0] / programs[1] per round;
    every further program with compared=True gets a ratio of its own against programs[0]. The
    rounds go on while any ratio with a target is too close to call (without any target, for the
    whole budget)."""
    pin_to_quietest_cpu(ALL_CPUS)
    for program in programs:
        for _ in range(warmups):
            program.run(record=False)
    first, compared = programs[0], [p for p in programs[1:] if p.compared]
    targeted = [p for p in compared if p.target is not None]
    started = time.monotonic()
    rounds = 0
    for checkpoint in budget.checkpoints():
        while rounds < checkpoint and (rounds < budget.least or
                                       time.monotonic() - started <= budget.seconds):
            # The order turns every round, so neither program always runs right after the other.
            order = programs if rounds % 2 == 0 else list(reversed(programs))
            for program in order:
                program.run()
            rounds += 1
        open_verdicts = [p for p in targeted
                         if ratio_figures(first, p, p.target)["verdict"] == "too close"]
        if targeted and not open_verdicts:
            break
        if time.monotonic() - started > budget.seconds:
            break
        # Another program may have come to this CPU meanwhile.
        pin_to_quietest_cpu(ALL_CPUS)
    result = {"rounds": rounds, "programs": [summary(p) for p in programs]}
    result.update(ratio_figures(first, compared[0], compared[0].target))
    result["others"] = []
    for other in compared[1:]:
        figures = ratio_figures(first, other, other.target)
        figures["label"] = other.label
        result["others"].append(figures)
    difference = [a - b for a, b in zip(first.walls, compared[0].walls)]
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
    i the nodelist itself (appended to; ii when it was synced twice, behind the end mark and after
    the include's first byte), d the directory. (None, "") without strace."""
    if shutil.which("strace") is None:
        return None, ""
    log = os.path.join(directory, "syncs.txt")
    remove_outputs(directory, outputs)
    subprocess.run(["strace", "-f", "-qq", "-y", "-e", "trace=" + SYNC_CALLS, "-o", log] + argv,
                   cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    count, letters, include_syncs = 0, set(), 0
    nodelist = argv[-1].upper()
    # A file synced while it has no name yet is a staged one: with APPLY DIFF the new nodelist
    # first, then the small list; without it only the small list.
    config = os.path.join(directory, "ZELTA.CFG")
    settings = open(config, errors="replace").read().upper() if os.path.exists(config) else ""
    applies, includes = "APPLY DIFF" in settings, "INCLUDE" in settings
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
        elif os.path.basename(path).upper() == nodelist or (applies and includes):
            # A named nodelist that is synced is the one an include appends to: the new one
            # when a nodediff was applied.
            letters.add("i")
            include_syncs += 1
        else:
            letters.add("n")
    kinds = "".join(sorted(letters, key="nzid".index))
    return count, kinds.replace("i", "ii") if include_syncs > 1 else kinds


def floor_command(floor, letters, nodelist, kind=""):
    """The floor syncing what zelta was seen to sync; kind "-T" (true), "-P" (contract's) or ""
    (128-byte calls)."""
    return [floor] + ([kind] if kind else []) + (["-S", letters] if letters else []) + [nodelist]


TRUE_LABEL = "true floor"
PHYSICAL_LABEL = "contract's floor"
CALLS_LABEL = "128-byte calls"
FLOOR_KINDS = ((TRUE_LABEL, "-T", "true"), (PHYSICAL_LABEL, "-P", "contract"),
               (CALLS_LABEL, "", "calls"))


def floors(floor, letters, nodelist, directories, restores=(None, None, None), outputs=OUTPUTS):
    """The true floor, the contract's floor and the floor of 128-byte calls, all syncing what
    zelta syncs; the true one is the row's comparison, the contract's is shown beside it, and the
    last keeps its target of earlier figures."""
    return [Program(label, floor_command(floor, letters, nodelist, kind), directory, restore,
                    outputs=outputs, target=TARGET if kind == "" else None)
            for (label, kind, _), directory, restore in zip(FLOOR_KINDS, directories, restores)]


SYSCALLS_SHOWN = ("openat", "read", "pread64", "write", "pwrite64", "fsync", "getdents64",
                  "newfstatat", "close")


def syscall_counts(argv, directory, outputs=OUTPUTS, restore=None):
    """The system calls of one run, by strace -c: {call: count} with the total under "total";
    None without strace."""
    if shutil.which("strace") is None:
        return None
    log = os.path.join(directory, "syscalls.txt")
    remove_outputs(directory, outputs)
    if restore:
        restore()
    subprocess.run(["strace", "-f", "-qq", "-c", "-o", log] + argv, cwd=directory,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    counts = {}
    for line in open(log):
        fields = line.split()
        # "% time seconds usecs/call calls [errors] syscall"; the total line ends in "total".
        if len(fields) >= 5 and fields[-1].replace("_", "").isalnum() and fields[3].isdigit():
            counts[fields[-1]] = int(fields[3])
    if restore:
        restore()
    remove_outputs(directory, outputs)
    return counts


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
        "weekly": WEEKLY_CONFIG,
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
        self.noop_result = None

    def budget(self):
        return Budget(least=9, most=201, seconds=self.args.budget)

    def zelta_row(self, size, workload, data, extra_programs=()):
        """zelta against the physical floor and the floor of 128-byte calls on one workload; the
        floors sync what zelta syncs."""
        run = os.path.join(self.args.work, "run")
        zdir = prepare(os.path.join(run, "zelta"), data, workload)
        fdirs = [prepare(os.path.join(run, name), data, workload) for _, _, name in FLOOR_KINDS]
        restore = workload == "include"
        zelta_syncs, letters = count_syncs([self.zelta, "NODELIST.123"], zdir)
        if restore:
            restorer(zdir, data)()
        floor_programs = floors(self.floor, letters, "NODELIST.123", fdirs,
                                [restorer(d, data) if restore else None for d in fdirs])
        floor_syncs = []
        for program in floor_programs:
            floor_syncs.append(count_syncs(program.argv, program.directory)[0])
            if restore:
                program.restore()
        zelta = Program("zelta", [self.zelta, "NODELIST.123"], zdir,
                        restorer(zdir, data) if restore else None)
        floor_programs[0].target = PHYSICAL_TARGET if workload == "weekly" else None
        programs = [zelta] + floor_programs
        calls = {p.label: syscall_counts(p.argv, p.directory, restore=p.restore)
                 for p in programs}
        for label, argv in extra_programs:
            cdir = prepare(os.path.join(run, label), data, workload)
            programs.append(Program(label, argv, cdir, compared=False))
        say(f"measuring {size}x {workload}")
        row = compare(programs, self.budget())
        # The outputs of one more run of each, and for INCLUDE the nodelist it changed.
        names = ["NODELIST.ZLT"] + (["NODELIST.130"] if workload in ("apply", "weekly") else []) \
            + (["NODELIST.123"] if workload == "include" else [])
        zelta.run(record=False)
        for program, other in zip(floor_programs, [row] + row["others"]):
            program.run(record=False)
            other["same"] = same_outputs(zdir, program.directory, names)
            program.reset()
        zelta.reset()
        row.update(size=size, workload=workload, syncs=[zelta_syncs] + floor_syncs, calls=calls)
        self.rows.append(row)

    def names_row(self, size, data):
        run = os.path.join(self.args.work, "run")
        lower = prepare(os.path.join(run, "lower"), data, "names", lower_case=True)
        upper = prepare(os.path.join(run, "upper"), data, "names")
        programs = [Program("zelta, zelta.cfg/zelta.ctl", [self.zelta, "NODELIST.123"], lower),
                    Program("zelta, ZELTA.CFG/ZELTA.CTL", [self.zelta, "NODELIST.123"], upper)]
        programs[1].target = TARGET
        say(f"measuring {size}x lower-case names with {CROWD} other files")
        row = compare(programs, self.budget())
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
        row = compare(programs, self.budget())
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

    def real_directory(self, directory, old, diff, config=b"APPLY DIFF\r\n", real_names=False):
        """The old list as NODELIST.ddd and its nodediff under the name zelta looks for, or with
        real_names under their own names (upper-cased), as an operator has them; returns the
        nodelist's name and the name of the list the nodediff makes."""
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        day = int(old[-3:])
        if real_names:
            names = (os.path.basename(old).upper(), os.path.basename(diff).upper())
            built = names[0][:-3] + names[1][-3:]
        else:
            names = (f"NODELIST.{day:03d}", f"NODEDIFF.{(day + 7) % 1000:03d}")
            built = f"NODELIST.{(day + 7) % 1000:03d}"
        shutil.copyfile(old, os.path.join(directory, names[0]))
        shutil.copyfile(diff, os.path.join(directory, names[1]))
        with open(os.path.join(directory, "ZELTA.CFG"), "wb") as f:
            f.write(config)
        with open(os.path.join(directory, "ZELTA.CTL"), "wb") as f:
            f.write(REAL_SELECTION)
        if b"INCLUDE" in config:
            shutil.copyfile(self.include_file(), os.path.join(directory, "POINTS.LST"))
        return names[0], built

    def include_file(self):
        """An operator's include file: the one generated with the data, or a fresh one."""
        for size in self.args.sizes:
            path = os.path.join(self.args.work, f"data-{size}x", "POINTS.LST")
            if os.path.exists(path):
                return path
        data = os.path.join(self.args.work, "points")
        if not os.path.exists(os.path.join(data, "POINTS.LST")):
            subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), "--bytes", "200000",
                            "--out", data, "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
        return os.path.join(data, "POINTS.LST")

    def largest_chain(self):
        chains = self.chains()
        return max(chains, key=lambda c: os.path.getsize(c[1])) if chains else None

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
        # The largest chain is the operator's weekly run: its nodediff step and pass, then the
        # whole weekly job under the files' own names (the year's end included).
        label, old, diff, new = self.largest_chain()
        self.real_row("real", label, old, diff, new, b"APPLY DIFF\r\n", False, None)
        self.real_row("real-weekly", label, old, diff, new, WEEKLY_CONFIG, True, PHYSICAL_TARGET)

    def real_row(self, workload, label, old, diff, new, config, real_names, target):
        run = os.path.join(self.args.work, "real")
        zdir = os.path.join(run, "zelta")
        name, built = self.real_directory(zdir, old, diff, config, real_names)
        fdirs = [os.path.join(run, name) for _, _, name in FLOOR_KINDS]
        for directory in fdirs:
            self.real_directory(directory, old, diff, config, real_names)
        outputs = ("NODELIST.ZLT", built)
        syncs, letters = count_syncs([self.zelta, name], zdir, outputs)
        floor_programs = floors(self.floor, letters, name, fdirs, outputs=outputs)
        floor_programs[0].target = target
        floor_syncs = [count_syncs(p.argv, p.directory, outputs)[0] for p in floor_programs]
        programs = [Program("zelta", [self.zelta, name], zdir, outputs=outputs)] + floor_programs
        calls = {p.label: syscall_counts(p.argv, p.directory, outputs) for p in programs}
        say(f"measuring the real weekly list ({workload}): {label}")
        row = compare(programs, self.budget())
        programs[0].run(record=False)
        for program, other in zip(floor_programs, [row] + row["others"]):
            program.run(record=False)
            other["same"] = same_outputs(zdir, program.directory, ["NODELIST.ZLT", built])
        # Without an include the new list must be the real next list.
        if b"INCLUDE" not in config and row["same"] == "yes" and not compare_with_real(
                os.path.join(zdir, built), new, 0).startswith("identical"):
            row["same"] = "no (next list)"
        for program in programs:
            program.reset()
        row.update(size="real", workload=workload, syncs=[syncs] + floor_syncs, chain=label,
                   calls=calls)
        self.rows.append(row)

    # --- the nodediff step against its floor ------------------------------------------------

    def step(self):
        """zelta's nodediff step against its true floor on the real chain and every generated
        size."""
        chain = self.largest_chain()
        if chain:
            label, old, diff, new = chain
            self.step_row("real", old, diff, real_names=True, chain=label)
        for size in self.args.sizes:
            data = os.path.join(self.args.work, f"data-{size}x")
            self.step_row(size, os.path.join(data, "NODELIST.123"),
                          os.path.join(data, "NODEDIFF.130"))

    def step_directory(self, directory, old, diff, real_names):
        """The old list and its nodediff under the names zelta looks for."""
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        if real_names:
            names = (os.path.basename(old).upper(), os.path.basename(diff).upper())
        else:
            names = (os.path.basename(old), os.path.basename(diff))
        for source, name in zip((old, diff), names):
            target = os.path.join(directory, name)
            try:
                os.link(source, target)
            except OSError:
                shutil.copyfile(source, target)
        return names[0], names[1], names[0][:-3] + names[1][-3:]

    def step_row(self, size, old, diff, real_names=False, chain=None):
        run = os.path.join(self.args.work, "step")
        zdir = os.path.join(run, "zelta")
        name, _, built = self.step_directory(zdir, old, diff, real_names)
        with open(os.path.join(zdir, "ZELTA.CTL"), "wb") as f:
            f.write(REAL_SELECTION)
        # zelta's nodediff step, then a small list of the new list's first net only: the step
        # and hardly more (the small list's few lines and its syncs).
        with open(os.path.join(zdir, "ZELTA.CFG"), "wb") as f:
            f.write(b"APPLY DIFF\r\n")
        _, _, _, status = spawn([self.zelta, name], zdir)
        if status != 0:
            raise SystemExit(f"zelta ended with status {status} in {zdir}")
        net = first_net(os.path.join(zdir, built))
        with open(os.path.join(zdir, "ZELTA.CFG"), "wb") as f:
            f.write(b"APPLY DIFF\r\nMYNET\r\n" + net + b"\r\n")
        outputs = ("NODELIST.ZLT", built)
        zelta_syncs, letters = count_syncs([self.zelta, name], zdir, outputs)
        programs = [Program("zelta, step", [self.zelta, name], zdir, outputs=outputs)]
        # The step's true floor: the same job, the same settings, zelta's syncs.
        fdir = os.path.join(run, "floor")
        self.step_directory(fdir, old, diff, real_names)
        for settings in ("ZELTA.CFG", "ZELTA.CTL"):
            shutil.copyfile(os.path.join(zdir, settings), os.path.join(fdir, settings))
        programs.append(Program(TRUE_LABEL, floor_command(self.floor, letters, name, "-T"), fdir,
                                outputs=outputs, target=STEP_TARGET))
        floor_syncs = [count_syncs(p.argv, p.directory, p.outputs)[0] for p in programs[1:]]
        calls = {p.label: syscall_counts(p.argv, p.directory, p.outputs) for p in programs[:2]}
        say(f"measuring the nodediff step against its floor, {size}"
            + ("x" if isinstance(size, int) else ""))
        row = compare(programs, self.budget())
        for program in programs:
            program.run(record=False)
        for program, other in zip(programs[1:], [row] + row["others"]):
            other["same"] = "yes" if same_list(os.path.join(zdir, built), os.path.join(
                program.directory, built)) else f"no ({built})"
        for program in programs:
            program.reset()
        row.update(size=size, workload="step", syncs=[zelta_syncs] + floor_syncs, chain=chain,
                   calls=calls)
        self.rows.append(row)

    # --- start-up ---------------------------------------------------------------------------

    def startup(self):
        """zelta and the floors on a tiny list: what every run pays before its first line; once
        with no small list there, once replacing last week's."""
        directory = os.path.join(self.args.work, "startup")
        shutil.rmtree(directory, ignore_errors=True)
        shutil.copytree(os.path.join(ROOT, "sample"), directory)
        with open(os.path.join(directory, "ZELTA.CFG"), "wb"):
            pass
        nodelist = next(f for f in os.listdir(directory) if f.startswith("NODELIST."))
        zelta = [self.zelta, nodelist]
        # The floors sync what zelta syncs here too: on a tiny list the syncs are much of a run.
        _, letters = count_syncs(zelta, directory)
        commands = [zelta] + [floor_command(self.floor, letters, nodelist, kind)
                              for _, kind, _ in FLOOR_KINDS]
        for workload, replacing in (("startup", False), ("startup-replace", True)):
            say("measuring start-up on the sample list"
                + (", replacing last week's small list" if replacing else ""))
            if shutil.which("hyperfine"):
                row = self.startup_hyperfine(directory, commands, replacing)
            else:
                keep = () if replacing else ("NODELIST.ZLT",)
                programs = [Program("zelta", commands[0], directory, outputs=keep)] + floors(
                    self.floor, letters, nodelist, [directory] * 3, outputs=keep)
                row = compare(programs, Budget(101, 401, self.args.budget), warmups=10)
                row["tool"] = "paired runs"
            row.update(size="tiny", workload=workload, syncs=None, same="-")
            for other in row["others"]:
                other["same"] = "-"
            self.rows.append(row)

    def startup_hyperfine(self, directory, commands, replacing, rounds=15, runs=40):
        """Rounds of hyperfine, the commands' order turning; the ratios of zelta's median time
        per round to each floor's. Replacing, the small list of the run before stays for the
        next (the first run makes it); otherwise it is removed before each run."""
        labels = ["zelta"] + [label for label, _, _ in FLOOR_KINDS]
        lines = dict(zip(labels, (" ".join(c) for c in commands)))
        walls = {label: [] for label in labels}
        prepare_step = [] if replacing else ["--prepare", "rm -f NODELIST.ZLT"]
        result_file = os.path.join(directory, "hyperfine.json")
        for r in range(rounds):
            pin_to_quietest_cpu(ALL_CPUS)
            order = labels if r % 2 == 0 else list(reversed(labels))
            subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "5", "--runs",
                            str(runs)] + prepare_step + ["--export-json", result_file]
                           + [lines[label] for label in order],
                           cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
            results = json.load(open(result_file))["results"]
            for i, label in enumerate(order):
                walls[label].append(results[i]["median"])

        def figures(label, target):
            ratios = [a / b for a, b in zip(walls["zelta"], walls[label])]
            middle, low, high = median_interval(ratios)
            return {"ratio": middle, "ratio_low": low, "ratio_high": high, "cpu_ratio": None,
                    "target": target, "verdict": verdict(low, high, target), "label": label}
        row = {
            "rounds": rounds, "tool": f"hyperfine, {rounds} rounds of {runs} runs",
            "programs": [{"label": label, "wall": statistics.median(walls[label]), "cpu": None,
                          "rss": None} for label in labels],
            "difference": statistics.median(a - b for a, b in zip(walls["zelta"],
                                                                    walls[TRUE_LABEL])),
        }
        row.update(figures(TRUE_LABEL, None))
        row["others"] = [figures(PHYSICAL_LABEL, None), figures(CALLS_LABEL, TARGET)]
        return row


    # --- the daily no-op of an update ----------------------------------------------------------

    def noop(self):
        """zelta --update run again on the real weekly list with nothing changed: every run must
        print nothing, end with 0 and leave the small list and its record as they were. It reads
        the list's whole bytes for their digest and the first 4 KB of every file it looks at; the
        figure is the median wall time of single runs against the 2 ms an operator's daily run
        may take. In memory (/dev/shm), so that no disk stands between the runs and that target."""
        chain = self.largest_chain()
        if not chain:
            say("no real nodelist chains found; the daily no-op of --update is not measured")
            return
        _, old, _, _ = chain
        scratch = "/dev/shm" if os.access("/dev/shm", os.W_OK) else self.args.work
        # The list's directory holds the operator's files only: zelta looks into every file there.
        top = tempfile.mkdtemp(prefix="zelta-noop.", dir=scratch)
        directory = os.path.join(top, "list")
        os.makedirs(directory)
        try:
            self.noop_row(old, directory, os.path.join(top, "screen.txt"))
        finally:
            if os.environ.get("KEEP") != "1":
                shutil.rmtree(top, ignore_errors=True)

    def noop_crowd(self):
        """The daily no-op among many other files, as a file-echo inbound has them: among 10,000
        files named in lower case, and among 10,000 in upper case, against the same among 10, in
        paired, interleaved runs; the target is at most 3x."""
        chain = self.largest_chain()
        if not chain:
            say("no real nodelist chains found; the daily no-op among other files is not measured")
            return
        _, old, _, _ = chain
        scratch = "/dev/shm" if os.access("/dev/shm", os.W_OK) else self.args.work
        top = tempfile.mkdtemp(prefix="zelta-crowd.", dir=scratch)
        try:
            for case in ("lower", "upper"):
                programs = []
                for count in reversed(CROWD_SIZES):
                    directory = os.path.join(top, f"{case}-{count}")
                    self.noop_directory(old, directory)
                    for i in range(count):
                        name = f"file{i}.tic" if case == "lower" else f"FILE{i}.TIC"
                        with open(os.path.join(directory, name), "wb") as f:
                            f.write(b"x\r\n")
                    argv = [self.zelta, "--quiet", "--update", "NODELIST", "--max-age", "100000"]
                    _, _, _, status = spawn(argv, directory, os.path.join(top, "screen.txt"))
                    if status != 0:
                        raise SystemExit(f"the first --update run in {directory} ended with "
                                         f"{status}")
                    programs.append(Program(f"among {count} files", argv, directory, outputs=()))
                programs[1].target = CROWD_TARGET
                say(f"measuring the daily no-op among {CROWD_SIZES[1]} files in {case} case "
                    f"against {CROWD_SIZES[0]}")
                row = compare(programs, Budget(least=21, most=201, seconds=self.args.budget))
                calls = {p.label: syscall_counts(p.argv, p.directory, ()) for p in programs}
                row.update(size="real", workload="noop-" + case, syncs=None, same="-",
                           calls=calls)
                self.rows.append(row)
        finally:
            if os.environ.get("KEEP") != "1":
                shutil.rmtree(top, ignore_errors=True)

    def noop_directory(self, old, directory):
        """The real list as NODELIST.362 with an include file and the real rows' settings."""
        os.makedirs(directory)
        shutil.copyfile(old, os.path.join(directory, os.path.basename(old).upper()))
        shutil.copyfile(self.include_file(), os.path.join(directory, "POINTS.LST"))
        with open(os.path.join(directory, "ZELTA.CFG"), "wb") as f:
            f.write(b"INCLUDE\r\nPOINTS.LST\r\n")
        with open(os.path.join(directory, "ZELTA.CTL"), "wb") as f:
            f.write(REAL_SELECTION)

    def noop_row(self, old, directory, screen):
        name = os.path.basename(old).upper()
        os.rmdir(directory)
        self.noop_directory(old, directory)
        argv = [self.zelta, "--quiet", "--update", "NODELIST", "--max-age", "100000"]
        # The first run makes the small list and its record; every later one has nothing to do.
        _, _, _, status = spawn(argv, directory, screen)
        small = os.path.join(directory, "NODELIST.ZLT")
        record = os.path.join(directory, ".NODELIST.RECORD")
        if status != 0 or not os.path.exists(small) or not os.path.exists(record):
            raise SystemExit(f"the first --update run in {directory} ended with {status} "
                             "without a small list and its record")

        def state():
            return {path: (read(path), os.stat(path).st_mtime_ns) for path in (small, record)}
        before = state()
        walls, cpus, rss, spoke = [], [], [], 0

        def once(record_it=True):
            nonlocal spoke
            wall, cpu_time, peak, status = spawn(argv, directory, screen)
            if status != 0:
                raise SystemExit(f"a no-op --update run ended with {status} in {directory}")
            if os.path.getsize(screen):
                spoke += 1
            if record_it:
                walls.append(wall)
                cpus.append(cpu_time)
                rss.append(peak)

        say(f"measuring the daily no-op of --update on the real weekly list ({name}) in "
            f"{directory}")
        pin_to_quietest_cpu(ALL_CPUS)
        for _ in range(5):
            once(record_it=False)
        started = time.monotonic()
        budget = Budget(least=51, most=401, seconds=self.args.budget)
        for checkpoint in budget.checkpoints():
            while len(walls) < checkpoint and (len(walls) < budget.least or
                                               time.monotonic() - started <= budget.seconds):
                once()
            middle, low, high = median_interval(walls)
            if verdict(low, high, NOOP_TARGET) != "too close" \
                    or time.monotonic() - started > budget.seconds:
                break
            pin_to_quietest_cpu(ALL_CPUS)
        middle, low, high = median_interval(walls)
        ordered = sorted(walls)
        untouched = state() == before
        self.noop_result = {
            "list": name, "bytes": os.path.getsize(os.path.join(directory, name)),
            "directory_fs": filesystem(directory), "runs": len(walls),
            "wall": middle, "wall_low": low, "wall_high": high,
            "min": ordered[0], "p10": ordered[len(ordered) // 10],
            "p90": ordered[len(ordered) * 9 // 10], "max": ordered[-1],
            "cpu": statistics.median(cpus), "rss": max(rss),
            "target": NOOP_TARGET, "verdict": verdict(low, high, NOOP_TARGET),
            "printed": spoke, "untouched": untouched,
            "reads": read_counts(argv, directory, os.path.dirname(screen), name),
        }


def filesystem(path):
    """The type of the file system holding path, from /proc/mounts (the longest mount point)."""
    best, kind = "", "?"
    real = os.path.realpath(path)
    try:
        with open("/proc/mounts") as f:
            for line in f:
                fields = line.split()
                point = fields[1]
                if (real == point or real.startswith(point.rstrip("/") + "/")) \
                        and len(point) > len(best):
                    best, kind = point, fields[2]
    except OSError:
        pass
    return kind


def read_counts(argv, directory, elsewhere, nodelist):
    """Files opened and bytes read by one run (strace), those of the dynamic loader aside, and
    how much of it went to the nodelist; None without strace."""
    if not shutil.which("strace"):
        return None
    log = os.path.join(elsewhere, "strace.log")
    subprocess.run(["strace", "-f", "-o", log, "-e", "trace=openat,read,pread64,getdents64"]
                   + argv, cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    opens, files, read_calls, read_bytes, listings = 0, set(), 0, 0, 0
    list_opens, list_bytes = 0, 0
    descriptors = {}
    for line in open(log):
        m = re.search(r'openat\([^,]+, "([^"]*)".*\) = (-?\d+)', line)
        if m:
            path, fd = m.group(1), int(m.group(2))
            if path.startswith(("/etc/", "/lib", "/usr/")):
                continue
            opens += 1
            list_opens += path == nodelist
            if fd >= 0:
                descriptors[fd] = path
                if path != ".":
                    files.add(path)
            continue
        m = re.search(r'(?:pread64|read)\((\d+),.*\) = (\d+)', line)
        if m and int(m.group(1)) in descriptors:
            read_calls += 1
            read_bytes += int(m.group(2))
            if descriptors[int(m.group(1))] == nodelist:
                list_bytes += int(m.group(2))
            continue
        if "getdents64(" in line:
            listings += 1
    os.unlink(log)
    return {"opens": opens, "files": len(files), "read_calls": read_calls,
            "read_bytes": read_bytes, "getdents": listings, "list_opens": list_opens,
            "list_bytes": list_bytes}


def first_net(path):
    """The net number of a nodelist's first host line."""
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"Host,"):
                return line.split(b",")[1]
    raise SystemExit(f"no host line in {path}")


def same_list(a, b):
    """The same nodelist, a final end mark aside."""
    return read(a).rstrip(b"\x1a") == read(b).rstrip(b"\x1a")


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
    parser.add_argument("--extras", default="real step startup", type=str.split)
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
    if "step" in args.extras:
        bench.step()
    if "startup" in args.extras:
        bench.startup()
    if "noop" in args.extras:
        bench.noop()
        bench.noop_crowd()
    with open(os.path.join(args.work, "results.json"), "w") as f:
        json.dump({"rows": bench.rows, "checks": bench.checks, "extras": args.extras,
                   "noop": bench.noop_result}, f, indent=1)


if __name__ == "__main__":
    main()
