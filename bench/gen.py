#!/usr/bin/env python3
"""Writes a benchmark data set for zelta: a nodelist, its weekly nodediff and a selection file.

The nodelist has the shape of a large real weekly list: a block of ";A" and ";S" header comments,
then zones, each with its administrative entries, regions with their independents, and nets with
their nodes; every section ends in a ";" separator line, some nets carry ";S" and ";E" notes.
Lines end in CR LF and the file ends with 0x1A. The proportions below (zones, regions per zone,
nets per region, nodes per net, field lengths, flags) were measured on such a list; the content
is made up.

The nodediff turns the list into next week's: the header changes, and about one line in ninety
starts a change (a replaced, deleted or added node entry), with "C" runs between the changes.

The selection keeps about a tenth of the nets. It names regions by two-digit prefixes (an entry
REGION,13 keeps region 13 and every region of three or more digits that begins with 13) and a few
nets by their exact number, so the same short file keeps the same share at every size.

The include file is an operator's own private net, a host line and its nodes, for INCLUDE.

Usage: gen.py --bytes N --out DIR [--day 123] [--seed 1]
Writes DIR/NODELIST.<day>, DIR/NODEDIFF.<day+7>, DIR/ZELTA.CTL, DIR/POINTS.LST and DIR/INFO
(key=value lines: the net for a net-only run, counts and the share of nets the selection keeps).
"""

import argparse
import binascii
import math
import os
import random
import sys

# Measured proportions.
ZONE_ADMIN_ENTRIES = [41, 29, 9, 6, 8, 13]          # lines between a zone line and its first region
REGIONS_PER_ZONE = [10, 35, 5, 10, 9, 7]
NETS_PER_REGION = (6.5, 1.23, 1, 100)               # lognormal median, sigma, min, max
NODES_PER_NET = (18.0, 1.28, 1, 800)
INDEPENDENTS_PER_REGION = (3.0, 1.24, 0, 60)
NOTE_BLOCK_SHARE = 0.12                             # nets that carry a block of ";S" notes
ERRATA_SHARE = 0.04                                 # nets that carry an ";E" line
# Twenty-quantiles of the field lengths of node entries.
NAME_LENGTHS = [1, 6, 8, 9, 9, 10, 11, 12, 12, 13, 14, 14, 15, 16, 17, 18, 19, 20, 22, 25, 47]
CITY_LENGTHS = [1, 5, 6, 6, 7, 8, 8, 9, 9, 9, 10, 10, 11, 11, 12, 13, 13, 14, 15, 17, 36]
SYSOP_LENGTHS = [2, 9, 10, 10, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 16, 17, 18, 35]
NOTE_LENGTHS = [2, 2, 2, 27, 40, 42, 55, 63, 68, 72, 77]
ERRATA_LENGTHS = [10, 34, 37, 38, 38, 47, 82, 83, 89, 91]
KINDS = [("", 29150), ("Hub", 1781), ("Down", 928), ("Pvt", 511), ("Hold", 432)]
SPEEDS = [("9600", 30779), ("300", 2382), ("2400", 530), ("1200", 8)]
FLAGS = [("CM", 26861), ("XA", 24174), ("V34", 12358), ("V42B", 19740), ("V32B", 19622),
         ("VFC", 9453), ("U", 7645), ("MO", 5964), ("XX", 5950), ("X75", 4176), ("H16", 4113),
         ("ZYX", 3380), ("V32T", 3516), ("MNP", 1449), ("HST", 1277), ("V32", 1220),
         ("V110H", 999), ("LO", 996), ("ENC", 857), ("V42", 623), ("XW", 546), ("H14", 509)]
FLAG_COUNTS = [0, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7, 8]
CHANGE_RATE = 1 / 92.0                              # lines that start a change in the nodediff
CHANGE_GOES_ON = 0.35                               # a change that covers the next line as well
KEPT_SHARE = 0.10
INCLUDED_NODES = 49                                 # nodes of the private net in POINTS.LST

LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"


def lognormal(rng, shape):
    median, sigma, low, high = shape
    return max(low, min(high, int(round(rng.lognormvariate(math.log(median), sigma)))))


class Words:
    """Cheap made-up words: slices of one long random string."""

    def __init__(self, rng):
        self.rng = rng
        self.pool = "".join(rng.choice(LETTERS) for _ in range(1 << 16))

    def word(self, quantiles):
        length = max(1, self.rng.choice(quantiles) + self.rng.randint(-1, 1))
        at = self.rng.randrange(len(self.pool) - length)
        return self.pool[at].upper() + self.pool[at + 1:at + length]


class DiffWriter:
    """Streams the nodediff while the old list is written: each old line is copied or deleted,
    and new lines are added before the old line that follows them."""

    def __init__(self, out):
        self.out = out
        self.copy_run = 0
        self.deleted = 0
        self.added = []
        self.commands = {"A": 0, "C": 0, "D": 0}
        self.lines = {"A": 0, "C": 0, "D": 0}

    def _emit(self, letter, count):
        while count > 0:
            step = min(count, 32767)
            self.out.write(f"{letter}{step}\r\n".encode())
            self.commands[letter] += 1
            self.lines[letter] += step
            count -= step

    def _flush_change(self):
        if self.deleted:
            self._emit("D", self.deleted)
        if self.added:
            while self.added:
                block, self.added = self.added[:32767], self.added[32767:]
                self._emit("A", len(block))
                self.out.write(b"".join(line + b"\r\n" for line in block))
        self.deleted = 0

    def copy(self):
        if self.deleted or self.added:
            self._flush_change()
        self.copy_run += 1

    def _end_copy(self):
        if self.copy_run:
            self._emit("C", self.copy_run)
            self.copy_run = 0

    def delete(self):
        self._end_copy()
        self.deleted += 1

    def add(self, line):
        self._end_copy()
        self.added.append(line)

    def finish(self):
        self._end_copy()
        self._flush_change()
        self._end_copy()


def weighted(rng, table):
    values = [v for v, _ in table]
    weights = [w for _, w in table]
    return lambda: rng.choices(values, weights)[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bytes", type=int, required=True, help="size of the nodelist to write")
    parser.add_argument("--out", required=True)
    parser.add_argument("--day", type=int, default=123)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if not 93 <= args.day <= 992:
        sys.exit("gen.py: the day number must be from 93 to 992")

    rng = random.Random(args.seed)
    words = Words(rng)
    kind = weighted(rng, KINDS)
    speed = weighted(rng, SPEEDS)
    flag = weighted(rng, FLAGS)
    new_day = args.day + 7
    os.makedirs(args.out, exist_ok=True)
    list_path = os.path.join(args.out, f"NODELIST.{args.day:03d}")
    diff_path = os.path.join(args.out, f"NODEDIFF.{new_day:03d}")

    def phone():
        return f"{rng.randint(1, 99)}-{rng.randint(100, 999)}-{rng.randint(100, 999)}-{rng.randint(1000, 9999)}"

    def entry(keyword, number):
        fields = [keyword, str(number), words.word(NAME_LENGTHS), words.word(CITY_LENGTHS),
                  words.word(SYSOP_LENGTHS)]
        fields.append("-Unpublished-" if keyword == "Pvt" else phone())
        fields.append(speed())
        flags = sorted({flag() for _ in range(rng.choice(FLAG_COUNTS))})
        return ",".join(fields + flags).encode()

    def comment(prefix, quantiles):
        length = rng.choice(quantiles)
        if length <= len(prefix):
            return prefix.encode()
        return (prefix + " " + words.word([length - len(prefix) - 1])).encode()

    # Each header states the CRC of its list's lines after it (CRC-16/XMODEM, lines with CR LF), as
    # a real list's does; the digits are put in once the lists are written.
    header = (f";A Benchnet Nodelist for Friday, May 3, 2024 -- Day number {args.day:03d} : 00000").encode()
    new_header = (f";A Benchnet Nodelist for Friday, May 10, 2024 -- Day number {new_day:03d} : 00000").encode()
    old_crc = 0
    new_crc = 0

    out = open(list_path, "wb", buffering=1 << 20)
    diff = open(diff_path, "wb", buffering=1 << 20)
    diff.write(header + b"\r\n")
    differ = DiffWriter(diff)
    written = 0
    lines = 0
    change_on = False

    def keep(line):
        # The old line goes on into the new list.
        nonlocal new_crc
        differ.copy()
        new_crc = binascii.crc_hqx(line + b"\r\n", new_crc)

    def add(line):
        nonlocal new_crc
        differ.add(line)
        new_crc = binascii.crc_hqx(line + b"\r\n", new_crc)

    def put(line, changeable=False):
        # Writes one old line and decides its fate in the nodediff.
        nonlocal written, lines, change_on, old_crc
        out.write(line + b"\r\n")
        old_crc = binascii.crc_hqx(line + b"\r\n", old_crc)
        written += len(line) + 2
        lines += 1
        if changeable and (change_on or rng.random() < CHANGE_RATE):
            change_on = rng.random() < CHANGE_GOES_ON
            what = rng.random()
            if what < 0.55:          # an entry changed
                differ.delete()
                if line.startswith(b";"):
                    add(comment(line[:2].decode(), NOTE_LENGTHS))
                else:
                    fields = line.split(b",")
                    add(entry(fields[0].decode(), fields[1].decode()))
            elif what < 0.85:        # an entry gone
                differ.delete()
            else:                    # a new entry next to this one
                keep(line)
                add(entry("", rng.randint(1, 999)))
            return
        change_on = False
        keep(line)

    # The header: the first line changes every week.
    out.write(header + b"\r\n")
    written += len(header) + 2
    lines += 1
    differ.delete()
    differ.add(new_header)
    for i in range(19):
        put(comment(";A", [2, 2, 2, 40, 60, 70, 78, 80]))
    for i in range(18):
        put(comment(";S", NOTE_LENGTHS))
    put(b";")

    zone = 0
    region_number = 10
    net_number = 100
    regions = []          # (region number, nets in it)
    nets = []             # (net number, byte offset of its host line, nodes)
    while written < args.bytes:
        zone += 1
        put(entry("Zone", zone))
        for i in range(rng.choice(ZONE_ADMIN_ENTRIES) - 1):
            put(entry("", rng.randint(1, 999)), changeable=True)
        put(b";")
        for r in range(rng.choice(REGIONS_PER_ZONE)):
            put(entry("Region", region_number))
            node = 0
            for i in range(lognormal(rng, INDEPENDENTS_PER_REGION)):
                node += rng.randint(1, 20)
                put(entry(kind(), node), changeable=True)
            put(b";")
            net_count = lognormal(rng, NETS_PER_REGION)
            for n in range(net_count):
                nets.append([net_number, written, 0])
                put(entry("Host", net_number))
                if rng.random() < NOTE_BLOCK_SHARE:
                    for i in range(rng.randint(1, 4)):
                        put(comment(";S", NOTE_LENGTHS), changeable=True)
                count = lognormal(rng, NODES_PER_NET)
                nets[-1][2] = count
                node = 0
                for i in range(count):
                    node += rng.randint(1, 12)
                    put(entry(kind(), node), changeable=True)
                if rng.random() < ERRATA_SHARE:
                    put(comment(";E", ERRATA_LENGTHS), changeable=True)
                put(b";")
                net_number += 1
                if written >= args.bytes:
                    net_count = n + 1
                    break
            regions.append((region_number, net_count))
            region_number += 1
            if written >= args.bytes and r >= 1:
                break
    out.write(b"\x1a")
    out.close()
    differ.finish()
    diff.close()
    # The CRCs go in place of the zeros: the old header begins the list and the nodediff, and the
    # new header is the nodediff's first added line.
    for path, at in ((list_path, 0), (diff_path, 0)):
        with open(path, "r+b") as f:
            f.seek(at + len(header) - 5)
            f.write(b"%05d" % old_crc)
    with open(diff_path, "r+b") as f:
        at = f.read(4096).index(new_header)
        f.seek(at + len(new_header) - 5)
        f.write(b"%05d" % new_crc)

    # The selection: two-digit region prefixes, drawn until a tenth of the nets is reached, then
    # three nets outside them by exact number.
    total_nets = sum(count for _, count in regions)
    by_prefix = {}
    for number, count in regions:
        by_prefix.setdefault(str(number)[:2], []).append(count)
    prefixes = sorted(by_prefix)
    rng.shuffle(prefixes)
    chosen, kept = [], 0
    for prefix in prefixes:
        share = sum(by_prefix[prefix])
        if kept + share > total_nets * KEPT_SHARE * 1.15:
            continue
        chosen.append(prefix)
        kept += share
        if kept >= total_nets * KEPT_SHARE * 0.95:
            break
    region_of_net = {}
    net_index = 0
    for number, count in regions:
        for i in range(count):
            region_of_net[nets[net_index][0]] = number
            net_index += 1
    outside = [n for n, _, _ in nets if str(region_of_net[n])[:2] not in chosen]
    extra = sorted(rng.sample(outside, min(3, len(outside))))
    with open(os.path.join(args.out, "ZELTA.CTL"), "wb") as ctl:
        for prefix in sorted(chosen):
            ctl.write(f"REGION,{prefix}\r\n".encode())
        for number in extra:
            ctl.write(f"HOST,{number},\r\n".encode())
    kept += len(extra)

    # The include file: a private net with a number no net of the list has.
    with open(os.path.join(args.out, "POINTS.LST"), "wb") as points:
        points.write(b";S Private net, kept locally\r\n")
        points.write(entry("Host", net_number) + b"\r\n")
        for node in range(1, INCLUDED_NODES + 1):
            points.write(entry(kind(), node) + b"\r\n")

    # The operator's own net for a net-only run: a net of typical size in the middle of the list.
    middle = [n for n in nets if 10 <= n[2] <= 40]
    mine = min(middle or nets, key=lambda n: abs(n[1] - written / 2))
    with open(os.path.join(args.out, "INFO"), "w") as info:
        info.write(f"nodelist={os.path.basename(list_path)}\n")
        info.write(f"nodediff={os.path.basename(diff_path)}\n")
        info.write(f"bytes={written + 1}\nlines={lines}\nzones={zone}\nregions={len(regions)}\n")
        info.write(f"nets={total_nets}\nnets_kept={kept}\nkept_share={kept / total_nets:.3f}\n")
        info.write(f"mynet={mine[0]}\nmynet_nodes={mine[2]}\n")
        for letter in "ACD":
            info.write(f"diff_{letter}_commands={differ.commands[letter]}\n")
            info.write(f"diff_{letter}_lines={differ.lines[letter]}\n")


if __name__ == "__main__":
    main()
