#!/usr/bin/env python3
# The tests' stand-in for "benchreport reference" and "benchreport hosts --each-rank
# --drain-reasons" until benchreport has them: it reads the runs through the real
# "benchreport json" and follows their documented outputs. Every other command goes to the
# real benchreport. Never installed.
#   benchreport-standin.py BENCHREPORT ARGS...
import json
import statistics
import subprocess
import sys

real = sys.argv[1]
args = sys.argv[2:]


def runs(paths):
    out = subprocess.run([real, "json", *paths], capture_output=True, text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
        sys.exit(2)
    return json.loads(out.stdout)["files"]


def cpus_of(f, rank):
    for r in (f.get("run_record") or {}).get("ranks", []):
        if r.get("rank") == rank and r.get("cpus"):
            return r["cpus"]
    return None


def reference(args):
    output, paths = None, []
    i = 0
    while i < len(args):
        if args[i] == "-o":
            output = args[i + 1]
            i += 2
        else:
            paths.append(args[i])
            i += 1
    groups = {}
    for f in runs(paths):
        groups.setdefault((f["program"], f["ranks"]), []).append(f)
    refs = []
    for (program, ranks), fs in sorted(groups.items()):
        if len(fs) < 3:
            sys.stderr.write(f"benchreport: {program} with {ranks} ranks has {len(fs)} runs; "
                             "a reference needs 3 at least\n")
            sys.exit(2)
        for w in fs[0]["workloads"]:
            title = w["title"]
            for phase in ("workers", "single_phase"):
                rates = []
                for f in fs:
                    wf = next(x for x in f["workloads"] if x["title"] == title)
                    if phase == "workers":
                        rates.append(statistics.median(r["rate"] for r in wf["workers"]))
                    else:
                        rates.append(wf["single_phase"]["rate"])
                median = statistics.median(rates)
                spread = (median - min(rates)) / median
                refs.append({"program": program, "ranks": ranks, "workload": title,
                             "phase": phase, "rate": median,
                             "lower": -min(0.35, max(0.15, 4 * spread)), "runs": len(fs)})
    text = json.dumps({"format": "benchreport-reference/2", "references": refs}, indent=1) + "\n"
    if output:
        open(output, "w").write(text)
    else:
        sys.stdout.write(text)


def ranges(cpus):
    return ("CPU " if "," not in cpus and "-" not in cpus else "CPUs ") + cpus


def hosts(args):
    threshold, ref_path, paths = 90.0, None, []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "--threshold":
            threshold = float(args[i + 1])
            i += 2
        elif a == "--reference":
            ref_path = args[i + 1]
            i += 2
        elif a in ("--each-rank", "--drain-reasons"):
            i += 1
        else:
            paths.append(a)
            i += 1
    refs = json.load(open(ref_path))["references"] if ref_path else []
    findings = {}  # host -> [(fraction, text)]
    covered = False
    for f in runs(paths):
        for w in f["workloads"]:
            title = w["title"]
            median = statistics.median(r["rate"] for r in w["workers"])
            for r in w["workers"]:
                if r["rate"] < median * threshold / 100:
                    c = cpus_of(f, r["rank"])
                    findings.setdefault(r["host"], []).append(
                        (r["rate"] / median, f"{f['program']} {title} {100 * r['rate'] / median:.0f} % "
                         f"of the node's median worker on " + (ranges(c) if c else f"rank {r['rank']}")))
            for ref in refs:
                if ref["program"] != f["program"] or ref["ranks"] != f["ranks"] or ref["workload"] != title:
                    continue
                covered = True
                bound = ref["rate"] * (1 + ref["lower"])
                if ref.get("phase", "workers") == "workers":
                    slow = {}
                    for r in w["workers"]:
                        if r["rate"] < bound:
                            slow.setdefault(r["host"], []).append(r)
                    for host, rs in slow.items():
                        worst = min(x["rate"] for x in rs) / ref["rate"]
                        cs = [cpus_of(f, x["rank"]) or f"rank {x['rank']}" for x in rs]
                        findings.setdefault(host, []).append(
                            (worst, f"{f['program']} {title} {100 * worst:.0f} % of the reference on "
                             + ("CPUs " if len(cs) > 1 else "CPU ") + ",".join(cs)))
                else:
                    rate = w["single_phase"]["rate"]
                    if rate < bound:
                        c = cpus_of(f, 0) or "rank 0"
                        findings.setdefault(f["host"], []).append(
                            (rate / ref["rate"], f"{f['program']} {title} single phase "
                             f"{100 * rate / ref['rate']:.0f} % of the reference on CPU {c}"))
    for host in sorted(findings):
        reason = "; ".join(t for _, t in sorted(findings[host]))
        print(f"{host}\t{reason.encode()[:200].decode(errors='ignore')}")
    if findings:
        sys.exit(3)
    if refs and not covered:
        sys.stderr.write(f"benchreport: no reference of {ref_path} matches the runs: could not judge\n")
        sys.exit(5)


if args and args[0] == "reference":
    reference(args[1:])
elif args and args[0] == "hosts" and "--drain-reasons" in args:
    hosts(args[1:])
else:
    sys.exit(subprocess.run([real, *args]).returncode)
