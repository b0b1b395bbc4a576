#!/usr/bin/env python3
"""zacc-acct usage against zacc-report --json and against itself.

usage_check.py ZACC_ACCT ZACC_REPORT SCHEMA SAMPLE_JSONL

- the figures of `usage --by K` are those of each identifier in
  `zacc-report --by K --json`, member for member (the same doubles), and
  `--per month` gives its months;
- every table adds up: each subtotal is the sum of the rows it totals and
  the site total the sum of its subtotals, in every field, exactly, for
  every grouping and period;
- names holding control bytes are escaped (\\xNN) on a terminal and
  written as they are elsewhere; --csv-for-spreadsheets guards names that
  a spreadsheet would run as formulas;
- the delimited forms read back with Python's csv module to the JSON's
  values, identifiers holding the separators included, and the JSON
  document is valid against its schema.
"""
import csv
import io
import itertools
import json
import os
import pty
import random
import subprocess
import sys
import tempfile

import jsonschema

ACCT, REPORT, SCHEMA, SAMPLE = sys.argv[1:5]
KINDS = ["logon", "account", "project", "project-name", "user"]
PERIODS = [None, "day", "week", "month", "quarter", "year"]
CLASSES = ["STD", "EDIT", "COST", "DRS", "TGS", "ADA", "PCES", "PROP"]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(args, status=0):
    p = subprocess.run(args, capture_output=True)
    check(p.returncode == status, "%s: exit %d, not %d: %s" % (" ".join(args), p.returncode, status,
                                                                p.stderr.decode(errors="replace")))
    return p


def usage(args):
    return json.loads(run([ACCT, "usage"] + args + ["--json"]).stdout)


def help_fields():
    text = run([ACCT, "usage", "--help-format"]).stdout.decode()
    return [line for line in text.splitlines() if line and not line.startswith(" ")][1:]


ALL_FIELDS = None


def all_fields():
    global ALL_FIELDS
    if ALL_FIELDS is None:
        ALL_FIELDS = [f for f in help_fields() if "," not in f and " " not in f]
    return ALL_FIELDS


# ---- inputs -----------------------------------------------------------------

def generated(work):
    files = []
    for seed, by, records, ids in [(1, "account", 3000, 12), (2, "user", 2500, 9), (3, "logon", 2000, 7),
                                   (4, "project", 2000, 6)]:
        path = os.path.join(work, "gen%d.acct" % seed)
        run([ACCT, "generate", "--records", str(records), "--ids", str(ids), "--seed", str(seed),
             "--by", by, "-o", path])
        files.append(path)
    return files


ODD_NAMES = ["A|B", "C,D", 'E"F', "G;H", "PLAIN", "", "X Y"]


def odd_file(work):
    """The bundled example with identifiers that hold the separators."""
    rng = random.Random(7)
    lines = []
    with open(SAMPLE) as f:
        for line in f:
            r = json.loads(line)
            if r.get("layout") == "full":
                r["account_no"] = rng.choice(ODD_NAMES)
                r["user_name"] = rng.choice(ODD_NAMES)
                r["project_id"] = rng.choice(ODD_NAMES[:5])
            lines.append(json.dumps(r))
    src = os.path.join(work, "odd.jsonl")
    with open(src, "w") as f:
        f.write("\n".join(lines) + "\n")
    path = os.path.join(work, "odd.acct")
    run([ACCT, "build", src, "-o", path])
    return path


def named_file(work, names, stem):
    """The bundled example with its accounts named from `names`."""
    lines = []
    with open(SAMPLE) as f:
        for k, line in enumerate(f):
            r = json.loads(line)
            if r.get("layout") == "full":
                r["account_no"] = names[k % len(names)]
            lines.append(json.dumps(r))
    src = os.path.join(work, stem + ".jsonl")
    with open(src, "w") as f:
        f.write("\n".join(lines) + "\n")
    path = os.path.join(work, stem + ".acct")
    run([ACCT, "build", src, "-o", path])
    return path


def on_terminal(args):
    """Standard output of zacc-acct on a pseudo-terminal, as bytes."""
    main, side = pty.openpty()
    p = subprocess.Popen(args, stdout=side, stderr=subprocess.DEVNULL)
    os.close(side)
    out = b""
    while True:
        try:
            chunk = os.read(main, 65536)
        except OSError:  # the terminal's other side closed
            break
        if not chunk:
            break
        out += chunk
    os.close(main)
    check(p.wait() == 0, "%s: on a terminal, exit %d" % (args, p.returncode))
    return out


def check_names_shown_safely(work):
    path = named_file(work, ["\x1b[2JA", "=1+2", "@B", "-C", "PLAIN"], "unsafe")
    for form in ([], ["-P"]):
        args = [ACCT, "usage", path, "--by", "account"] + form
        shown = on_terminal(args)
        check(b"\x1b" not in shown and b"\\x1b[2JA" in shown, "%s: terminal: %r" % (form, shown))
        piped = run(args).stdout
        check(b"\x1b[2JA" in piped, "%s: not a terminal, as it is: %r" % (form, piped))
    accounts = lambda extra: sorted(r["account"] for r in csv.DictReader(io.StringIO(
        run([ACCT, "usage", path, "--by", "account", "--csv"] + extra).stdout.decode()))
        if r["row"] == "group")
    check(accounts([]) == sorted(["\x1b[2JA", "=1+2", "@B", "-C", "PLAIN"]), "--csv: %r" % accounts([]))
    guarded = accounts(["--csv-for-spreadsheets"])
    check(guarded == sorted(["\x1b[2JA", "'=1+2", "'@B", "'-C", "PLAIN"]),
          "--csv-for-spreadsheets: %r" % guarded)
    p = run([ACCT, "usage", path, "--csv-for-spreadsheets"], 1)
    check(b"goes with --csv" in p.stderr, "--csv-for-spreadsheets alone: %r" % p.stderr)


# ---- the table adds up --------------------------------------------------------

def adds_up(doc, what):
    """Every total row against the rows directly under it, in order."""
    keys = ([doc["per"]] if doc["per"] else []) + doc["group_by"]
    depth = len(keys)
    fields = doc["fields"]
    pending = [[] for _ in range(depth + 1)]  # rows waiting for their total, by level

    def level(row):
        if row["row"] in ("group", "others"):
            return depth
        if row["row"] == "total":
            return 0
        named = [i for i, k in enumerate(keys) if row.get(k) is not None]
        return (named[-1] + 1) if named else 1

    for row in doc["rows"]:
        lv = level(row)
        if row["row"] in ("subtotal", "total"):
            children = pending[lv + 1]
            pending[lv + 1] = []
            check(children or row["row"] == "total", "%s: a subtotal of nothing" % what)
            for f in fields:
                name = f["name"]
                values = [c[name] for c in children]
                if f["kind"] == "date":
                    dates = [v for v in values if v is not None]
                    want = (min(dates) if name == "first_run" else max(dates)) if dates else None
                else:
                    want = 0.0 if f["kind"] != "count" else 0
                    for v in values:
                        want = want + v if v is not None and want is not None else None
                got = row[name]
                if f["kind"] == "count":
                    check(got == want, "%s: %s %s: %r, rows add to %r" % (what, row["row"], name, got, want))
                elif want is not None:
                    check(got == want, "%s: %s %r %s: %r, rows add to %r" % (
                        what, row["row"], [row.get(k) for k in keys], name, got, want))
        pending[lv].append(row)
    check(doc["rows"] and doc["rows"][-1]["row"] == "total", what + ": the site total comes last")
    check(all(not p for p in pending[1:]), what + ": rows without their total")


def check_adds_up(files):
    fields = ",".join(all_fields())
    turn = itertools.count()
    for path in files:
        for n in (1, 2):
            for kinds in itertools.permutations(KINDS, n):
                for per in (None, PERIODS[1 + next(turn) % 5]):
                    args = [path, "--by", ",".join(kinds), "-o", fields]
                    if per:
                        args += ["--per", per]
                    adds_up(usage(args), "%s %s" % (os.path.basename(path), " ".join(args[1:3] + args[5:])))
        # Sorted, cut by --top, in hours.
        for extra in (["--sort", "-sp_cpu", "--top", "2"], ["--sort", "runs", "-t", "hours"],
                      ["--top", "1", "--per", "quarter", "-t", "minutes"]):
            doc = usage([path, "--by", "account,user", "-o", fields] + extra)
            adds_up(doc, "%s %s" % (os.path.basename(path), " ".join(extra)))
            if "--sort" in extra:
                name = extra[extra.index("--sort") + 1].lstrip("-")
                down = extra[extra.index("--sort") + 1].startswith("-")
                groups = [r for r in doc["rows"] if r["row"] == "group"]
                for _, rows in itertools.groupby(groups, key=lambda r: r["account"]):
                    values = [r[name] for r in rows]
                    check(values == sorted(values, reverse=down), "%s: not sorted by %s" % (path, name))
            if "--top" in extra:
                n = int(extra[extra.index("--top") + 1])
                for _, rows in itertools.groupby([r for r in doc["rows"] if r["row"] in ("group", "others")],
                                                 key=lambda r: (r.get("quarter"), r["account"])):
                    check(sum(1 for r in rows if r["row"] == "group") <= n, "%s: more than --top" % path)


# ---- the same figures as zacc-report --json -----------------------------------

MEMBERS = [
    ("runs", lambda i: i["matrix"]["run_count"]),
    ("abnormal", lambda i: i["matrix"]["abnormal_count"]),
    ("records", lambda i: i["run_log"]["matched_count"]),
    ("short_records", lambda i: i["run_log"]["short_count"]),
    ("it_runs", lambda i: i["class_totals"]["it_runs"]),
    ("sp_runs", lambda i: i["class_totals"]["sp_runs"]),
    ("sp_runs_tot", lambda i: i["matrix"]["sp_runs_total"]),
    ("it_cpu", lambda i: i["class_totals"]["it_cpu_seconds"]),
    ("sp_cpu", lambda i: i["class_totals"]["sp_cpu_seconds"]),
    ("cpu_sec", lambda i: i["matrix"]["sp_cpu_seconds_total"]),
    ("resource_units", lambda i: i["matrix"]["resource_units_total"]),
    ("vfru_used", lambda i: i["run_log"]["vfru_total"]),
    ("first_run", lambda i: i["first_run_date"]),
    ("last_run", lambda i: i["last_run_date"]),
    ("unclassified_runs", lambda i: sum(m["unclassified_runs"] for m in i["months"])),
]
for c in CLASSES:
    MEMBERS.append(("it_runs_" + c.lower(), lambda i, c=c: i["matrix"]["it_runs"][c]))
    MEMBERS.append(("runs_" + c.lower(), lambda i, c=c: sum(m["runs_by_class"][c] for m in i["months"])))
    MEMBERS.append(("it_cpu_" + c.lower(),
                    lambda i, c=c: next(x for x in i["classes"] if x["class"] == c)["it"]["cpu_seconds_total"]))
for c in CLASSES[:5]:
    MEMBERS.append(("sp_runs_" + c.lower(), lambda i, c=c: i["matrix"]["sp_runs"][c]))
    MEMBERS.append(("sp_cpu_" + c.lower(),
                    lambda i, c=c: next(x for x in i["classes"] if x["class"] == c)["sp"]["cpu_seconds_total"]))

MONTH_MEMBERS = [("runs", "runs"), ("abnormal", "abnormal_count"), ("unclassified_runs", "unclassified_runs"),
                 ("run_cpu", "sp_cpu_seconds"), ("vfru_used", "vfru_run_log"),
                 ("resource_units", "vfru_resource_units")]


def report_json(path, kind, period):
    return json.loads(run([REPORT, path, "--by", kind, "--no-text", "--json", "-"] + period).stdout)


def check_equal_to_report(files):
    for at, path in enumerate(files):
        for kind in KINDS:
            for period in ([], ["--from", "2024-03-01", "--to", "2024-08-31"])[:2 if at == 0 else 1]:
                what = "%s --by %s %s" % (os.path.basename(path), kind, " ".join(period))
                doc = report_json(path, kind, period)
                fields = [m[0] for m in MEMBERS]
                resources = ["units_" + r["name"].lower() for r in doc["identifiers"][0]["resources"]] + \
                            ["usage_" + r["name"].lower() for r in doc["identifiers"][0]["resources"]]
                mine = usage([path, "--by", kind, "-o", ",".join(fields + resources)] + period)
                rows = {r[kind]: r for r in mine["rows"] if r["row"] == "group"}
                check(sorted(rows) == sorted(i["name"] for i in doc["identifiers"]),
                      "%s: groups %r, identifiers %r" % (what, sorted(rows), [i["name"] for i in doc["identifiers"]]))
                for ident in doc["identifiers"]:
                    row = rows.get(ident["name"])
                    if row is None:
                        continue
                    for name, member in MEMBERS:
                        check(row[name] == member(ident), "%s %s %s: %r, the report's %r" % (
                            what, ident["name"], name, row[name], member(ident)))
                    for r in ident["resources"]:
                        for part in ("units", "usage"):
                            name = part + "_" + r["name"].lower()
                            check(row[name] == r[part], "%s %s %s: %r, the report's %r" % (
                                what, ident["name"], name, row[name], r[part]))
                # The months.
                fields = [m[0] for m in MONTH_MEMBERS] + ["runs_" + c.lower() for c in CLASSES]
                months = usage([path, "--by", kind, "--per", "month", "-o", ",".join(fields)] + period)
                by_id = {}
                for r in months["rows"]:
                    # Months are made by runs; a month of short records only is no month.
                    if r["row"] == "group" and r["runs"] > 0:
                        by_id.setdefault(r[kind], []).append(r)
                for ident in doc["identifiers"]:
                    mine = sorted(by_id.get(ident["name"], []), key=lambda r: r["month"] or "9999")
                    check([r["month"] for r in mine] == [m["month"] for m in ident["months"]],
                          "%s %s: months %r" % (what, ident["name"], [r["month"] for r in mine]))
                    for r, m in zip(mine, ident["months"]):
                        for name, member in MONTH_MEMBERS:
                            check(r[name] == m[member], "%s %s %s %s: %r, the report's %r" % (
                                what, ident["name"], m["month"], name, r[name], m[member]))
                        for c in CLASSES:
                            check(r["runs_" + c.lower()] == m["runs_by_class"][c], "%s %s month class" % (what, c))


# ---- the forms ----------------------------------------------------------------

def check_forms(path, schema):
    fields = "runs,abnormal,sp_cpu,resource_units,first_run,last_run"
    for args in (["--by", "account,user"], ["--by", "user", "--per", "week", "-t", "hours"]):
        base = [ACCT, "usage", path, "-o", fields] + args
        doc = json.loads(run(base + ["--json"]).stdout)
        jsonschema.validate(doc, schema)
        keys = ([doc["per"]] if doc["per"] else []) + doc["group_by"]
        names = fields.split(",")
        expected = [[r["row"]] + [r[k] or "" for k in keys] + [r[n] for n in names] for r in doc["rows"]]

        def read(text, delimiter, header):
            rows = list(csv.reader(io.StringIO(text.decode()), delimiter=delimiter))
            if header:
                check(rows[0] == ["row"] + keys + names, "%s: header %r" % (args, rows[0]))
                rows = rows[1:]
            return rows

        for form, delimiter, header in ((["-P"], "|", True), (["-P", "-n"], "|", False), (["--csv"], ",", True),
                                        (["--delimiter", ";", "-n"], ";", False)):
            got = read(run(base + form).stdout, delimiter, header)
            check(len(got) == len(expected), "%s %s: %d rows, not %d" % (args, form, len(got), len(expected)))
            for g, e in zip(got, expected):
                check(len(g) == len(e), "%s %s: %r has %d fields" % (args, form, g, len(g)))
                for gv, ev in zip(g, e):
                    if isinstance(ev, (int, float)) and not isinstance(ev, bool):
                        check(float(gv) == ev, "%s %s: %r read back, %r in the JSON" % (args, form, gv, ev))
                    else:
                        check(gv == (ev or ""), "%s %s: %r read back, %r in the JSON" % (args, form, gv, ev))
    names = [r["account"] for r in usage([path, "--by", "account"])["rows"] if r["row"] == "group"]
    check("A|B" in names and 'E"F' in names and "**BLANK*" in names, "odd names: %r" % names)


def check_filters(path):
    whole = {r["account"]: r for r in usage([path, "--by", "account"])["rows"] if r["row"] == "group"}
    some = usage([path, "--by", "account", "--account", "A|B,PLAIN"])
    got = {r["account"]: r for r in some["rows"] if r["row"] == "group"}
    check(sorted(got) == ["A|B", "PLAIN"], "--account: %r" % sorted(got))
    for k, r in got.items():
        check(r == whole[k], "--account: figures of %s differ" % k)
    blank = usage([path, "--by", "user", "--account", "**BLANK*"])
    check(all(r["row"] != "group" or r["user"] for r in blank["rows"]), "--account **BLANK*")


def check_refusals(path, work):
    text = os.path.join(work, "notes.txt")
    with open(text, "w") as f:
        f.write("hello\n")
    for args, status, words in ((["--by", "account", "-o", "runs,sp_cpo"], 1, "unknown field \"sp_cpo\"; the most similar field is \"sp_cpu\""),
                                (["--by", "account,account"], 1, "named twice"),
                                (["--by", "account,user,logon"], 1, "at most two"),
                                (["--by", "acount"], 1, "no identifier kind"),
                                (["--json", "--csv"], 1, "exclude each other"),
                                (["--month", "2024-13"], 1, "there is no month 13"),
                                (["--from", "2024-05-01", "--to", "2024-04-01"], 1, "ends before it begins")):
        p = run([ACCT, "usage", path] + args, status)
        check(words in p.stderr.decode(), "%s: %r" % (args, p.stderr.decode()))
    p = run([ACCT, "usage", os.path.join(work, "missing.acct")], 2)
    p = run([ACCT, "usage", text], 2)
    check("not an accounting file" in p.stderr.decode(), "text file: %r" % p.stderr.decode())


def main():
    with open(SCHEMA) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    with tempfile.TemporaryDirectory() as work:
        files = generated(work)
        odd = odd_file(work)
        check_equal_to_report(files + [odd])
        check_adds_up(files[:1] + [odd])
        check_forms(odd, schema)
        check_filters(odd)
        check_refusals(odd, work)
        check_names_shown_safely(work)
    for f in failures[:40]:
        print("FAIL:", f)
    print("%d failures" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
