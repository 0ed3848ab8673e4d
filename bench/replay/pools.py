#!/usr/bin/env python3
"""benchreport csv on standard input: each figure's rates over the runs, a line each, as
change_replay resamples them: "program workload series<TAB>rate rate ..."."""
import collections
import csv
import sys

# The figures replayed: two of each program, from the quietest of their kind to the noisiest and
# the most skewed (runs down to 0.6 of the median).
FIGURES = [
    "membench Low speeds overall",
    "membench Power of Memory Allocation single phase",
    "procbench Integer Streaming single phase",
    "procbench Logic Streaming single phase",
]

pools = collections.OrderedDict()
runs = collections.Counter()
for row in csv.DictReader(sys.stdin):
    if row["phase"] not in ("single", "overall") or not row["rate"]:
        continue
    series = "single phase" if row["phase"] == "single" else "overall"
    name = "%s %s %s" % (row["program"], row["workload"].rstrip(".:"), series)
    pools.setdefault(name, []).append(row["rate"])
    runs[row["program"]] = max(runs[row["program"]], len(pools[name]))
print("# benchreport csv of %s, 2 ranks: a figure a line" %
      ", ".join("%d runs of %s" % (n, p) for p, n in runs.items()))
for name in FIGURES:
    if name in pools:
        print(name + "\t" + " ".join(pools[name]))
