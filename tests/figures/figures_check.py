#!/usr/bin/env python3
"""The JSON document against its published schema, the CSV tables read back
with Python's csv module against the JSON document of the same run, and
(rebuild) the tables' figures added up again from runs.csv.

figures_check.py schema|csv|rebuild ZACC_ACCT ZACC_REPORT SCHEMA
Exits 77 (skipped) when the schema check has no jsonschema module.
"""
import csv
import json
import math
import os
import subprocess
import sys
import tempfile

SKIPPED = 77
CLASSES = ["STD", "EDIT", "COST", "DRS", "TGS", "ADA", "PCES", "PROP"]

# Generated files: seeds, identifier kinds and periods; the generator mixes
# in damaged and short records and odd field values.
GENERATED = [
    (["--records", "3000", "--ids", "9", "--seed", "11"], []),
    (["--records", "2500", "--ids", "7", "--seed", "12", "--by", "logon"], ["--by", "logon", "--month", "2024-05"]),
    (["--records", "2000", "--ids", "5", "--seed", "13", "--by", "project-name",
      "--from", "2023-06-01", "--to", "2024-05-31"], ["--by", "project-name"]),
    (["--records", "20000", "--ids", "2", "--seed", "14"], []),
]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(args, cwd):
    r = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("%s exited %d: %s" % (" ".join(args), r.returncode, r.stderr))
    return r


def odd_records(path):
    """Project names with commas, quotes and blanks; a record date that is
    no calendar date; figures too wide for the text's columns."""
    base = {"layout": "full", "account_no": "A1", "project_id": "P1", "record_kind": 1,
            "run_year": 2024, "run_month": 3, "run_day": 5, "date_text": "03/05/2024",
            "time_text": "10:00:00", "edit_flag": 0, "run_type_code": 1, "it_ran": 1,
            "it_return_code": 0, "it_cpu_seconds": 1.5, "sp_ran": 1, "sp_return_code": 0,
            "sp_cpu_seconds": 12.25, "vfru_used": 3.5, "run_id": "R1", "user_name": "U",
            "input_file_name": "/runs/a,b.inp"}
    rows = []
    for k, (name, changes) in enumerate([
            ('ACME, "NORTH" PLANT', {}),
            ('ACME, "NORTH" PLANT', {"run_month": 13, "vfru_used": 123456789.0}),
            ('SAY "HI"', {"sp_cpu_seconds": 99999.5, "run_type_code": 10}),
            ("PLAIN", {"it_return_code": 32}),
            ("PLAIN", {"resource_units": [1.0e9] + [0.25] * 99}),
    ]):
        r = dict(base, index=k, project_name=name, run_id="R%d" % k)
        r.update(changes)
        rows.append(r)
    with open(path, "w") as f:
        for r in rows:
            f.write(json.dumps(r) + "\n")


def documents(acct, report, work):
    """(options, JSON document, csv directory) of every file checked."""
    out = []
    for n, (generate, options) in enumerate(GENERATED):
        d = os.path.join(work, "g%d" % n)
        os.makedirs(d)
        run([acct, "generate", "-o", "acct.dat"] + generate, d)
        out.append((d, options))
    d = os.path.join(work, "odd")
    os.makedirs(d)
    odd_records(os.path.join(d, "odd.jsonl"))
    run([acct, "build", "odd.jsonl", "-o", "acct.dat"], d)
    out.append((d, ["--by", "project-name"]))
    docs = []
    for d, options in out:
        run([report, "acct.dat", "-q", "--no-text", "--json", "doc.json", "--csv", "csv", "--csv-runs",
             "--csv-run-units"] + options, d)
        with open(os.path.join(d, "doc.json")) as f:
            docs.append((d, json.load(f)))
    return docs


def described(schema, where):
    """Every member the schema names has a description."""
    if isinstance(schema, dict):
        for name, sub in schema.get("properties", {}).items():
            check(isinstance(sub, dict) and "description" in sub, "%s.%s has no description" % (where, name))
        for key, sub in schema.items():
            described(sub, where + "/" + key)
    elif isinstance(schema, list):
        for i, sub in enumerate(schema):
            described(sub, "%s[%d]" % (where, i))


def check_schema(docs, schema_path):
    try:
        import jsonschema
    except ImportError:
        print("skipped: no jsonschema module (Debian: python3-jsonschema)")
        sys.exit(SKIPPED)
    with open(schema_path) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    described(schema, "schema")
    validator = jsonschema.Draft202012Validator(schema)
    for d, doc in docs:
        for e in validator.iter_errors(doc):
            failures.append("%s: %s at %s" % (d, e.message, list(e.absolute_path)))


def same(text, value, what):
    """A CSV field against the JSON figure: empty for null, else equal."""
    if value is None:
        check(text in ("", "nan", "inf", "-inf"), "%s: %r for null" % (what, text))
    elif isinstance(value, bool) or isinstance(value, int):
        check(text == str(value), "%s: %r, JSON %r" % (what, text, value))
    elif isinstance(value, float):
        check(float(text) == value, "%s: %r, JSON %r" % (what, text, value))
    else:
        check(text == value, "%s: %r, JSON %r" % (what, text, value))


def rows_of(d, table):
    with open(os.path.join(d, "csv", table), newline="") as f:
        rows = list(csv.DictReader(f))
    scoped = {}
    for r in rows:
        scoped.setdefault((r["scope"], r["position"]), []).append(r)
    return scoped


def scopes(doc):
    """(scope, position, name, figures) of each identifier and the totals."""
    for i in doc["identifiers"]:
        yield ("identifier", str(i["position"]), i["name"], i)
    yield ("total", "", "", doc["totals"])


def check_csv(docs):
    for d, doc in docs:
        tables = {t: rows_of(d, t) for t in
                  ["identifiers.csv", "classes.csv", "characteristics.csv", "resources.csv", "months.csv"]}
        for scope, position, name, fig in scopes(doc):
            key = (scope, position)
            where = "%s %s %s" % (d, scope, name)
            [row] = tables["identifiers.csv"][key]
            check(row["name"] == name, "%s: name %r" % (where, row["name"]))
            m = fig["matrix"]
            for c in CLASSES:
                same(row["it_runs_" + c], m["it_runs"][c], where + " it_runs_" + c)
            for c in CLASSES[:5]:
                same(row["sp_runs_" + c], m["sp_runs"][c], where + " sp_runs_" + c)
            for k in ["sp_runs_total", "resource_units_total", "sp_cpu_seconds_total", "run_count", "abnormal_count"]:
                same(row[k], m[k], where + " " + k)
            ct = fig["class_totals"]
            for k in ["it_runs", "sp_runs", "link_runs", "oldmod_runs"]:
                same(row["class_%s_total" % k], ct[k], where + " class " + k)
            same(row["class_it_cpu_seconds_total"], ct["it_cpu_seconds"], where + " it cpu")
            same(row["class_sp_cpu_seconds_total"], ct["sp_cpu_seconds"], where + " sp cpu")
            same(row["first_run_date"], fig["first_run_date"] or "", where + " first date")
            same(row["last_run_date"], fig["last_run_date"] or "", where + " last date")
            if scope == "identifier":
                for k in ["matched_count", "short_count"]:
                    same(row[k], fig["run_log"][k], where + " " + k)
                same(row["vfru_run_log"], fig["run_log"]["vfru_total"], where + " log vfru")
            else:
                same(row["vfru_run_log"], m["vfru_total"], where + " matrix vfru")
                for k in ["transaction_records", "identifier_count", "resource_units_in_range_total",
                          "resource_types_left_out", "resource_units_left_out"]:
                    same(row[k], fig[k], where + " " + k)

            classes = tables["classes.csv"][key]
            check(len(classes) == 8, where + ": 8 classes")
            for row, c in zip(classes, fig["classes"]):
                check(row["class"] == c["class"], where + " class order")
                for step in ["it", "sp"]:
                    if step not in c:
                        check(row[step + "_runs"] == "", where + " no sp figures past TGS")
                        continue
                    for k, v in c[step].items():
                        column = {"link_runs": "link_runs", "oldmod_runs": "oldmod_runs"}.get(k, step + "_" + k)
                        same(row[column], v, "%s %s %s" % (where, c["class"], column))
                if "active_identifiers" in c:
                    same(row["active_identifiers"], c["active_identifiers"], where + " active")

            for table, member, keys in [("characteristics.csv", "characteristics",
                                         ["slot", "sum", "accepted", "minimum", "maximum", "average"]),
                                        ("resources.csv", "resources", ["type", "usage", "units"])]:
                rows = tables[table][key]
                check(len(rows) == len(fig[member]), "%s %s rows" % (where, table))
                for row, item in zip(rows, fig[member]):
                    for k in keys:
                        same(row[k], item[k], "%s %s %s" % (where, table, k))

            months = tables["months.csv"].get(key, [])
            check(len(months) == len(fig["months"]), where + " months")
            for row, mo in zip(months, fig["months"]):
                same(row["month"], mo["month"] or "", where + " month")
                for k in ["runs", "abnormal_count", "unclassified_runs", "sp_cpu_seconds", "vfru_run_log",
                          "vfru_resource_units"]:
                    same(row[k], mo[k], "%s %s %s" % (where, mo["month"], k))
                for c in CLASSES:
                    same(row["runs_" + c], mo["runs_by_class"][c], where + " month class " + c)
    odd = docs[-1][1]
    names = [i["name"] for i in odd["identifiers"]]
    check('ACME, "NORTH" PLANT' in names and 'SAY "HI"' in names, "odd names: %r" % names)


def close(a, b):
    """Sums added in another order than the tool's."""
    return math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-6)


def run_sums(runs):
    """What the tables add up of these rows of runs.csv, by the same names."""
    s = {"run_count": len(runs), "abnormal_count": 0, "unclassified_runs": 0, "sp_cpu_seconds": 0.0,
         "vfru_run_log": 0.0, "resource_units_total": 0.0}
    for c in CLASSES:
        s["it_runs_" + c] = s["sp_runs_" + c] = s["runs_" + c] = 0
    s["units"] = [0.0] * 100
    for r in runs:
        s["abnormal_count"] += int(r["abnormal"])
        c = r["class"]
        if c in CLASSES:
            s["runs_" + c] += 1
            s["it_runs_" + c] += int(r["it_counted"])
            s["sp_runs_" + c] += int(r["sp_counted"])
        else:
            s["unclassified_runs"] += 1
        cpu = float(r["sp_cpu_seconds"])
        if 0.0 <= cpu < 100000.0:
            s["sp_cpu_seconds"] += cpu
        vfru = float(r["vfru_used"])
        if vfru < 1.0e7:
            s["vfru_run_log"] += vfru
        if r["sp_counted"] == "1":
            s["resource_units_total"] += float(r["resource_units"])
            for t in range(100):
                s["units"][t] += float(r["resource_units_%d" % (t + 1)])
    return s


def check_sums(row, sums, keys, where):
    for k in keys:
        text = row[k]
        if isinstance(sums[k], int):
            check(text == str(sums[k]), "%s %s: table %s, from the runs %d" % (where, k, text, sums[k]))
        else:
            check(close(float(text), sums[k]), "%s %s: table %s, from the runs %r" % (where, k, text, sums[k]))


def check_rebuild(docs):
    """Every identifier's and the totals' runs, abnormal runs, parts counted
    per class, run-log VFRU and resource units (in all and by type) of
    identifiers.csv, months.csv and resources.csv, from runs.csv alone; and
    each run's field of the report's identifier kind is its identifier."""
    field = {"logon": "logon_id", "account": "account_no", "project": "project_id",
             "project-name": "project_name", "user": "user_name"}
    for d, doc in docs:
        with open(os.path.join(d, "csv", "runs.csv"), newline="") as f:
            runs = list(csv.DictReader(f))
        check(len(runs) > 0, d + ": runs.csv has runs")
        ids = {"identifiers.csv": rows_of(d, "identifiers.csv"), "months.csv": rows_of(d, "months.csv"),
               "resources.csv": rows_of(d, "resources.csv")}
        kind = field[doc["parameters"]["id_kind_name"]]
        for r in runs:
            if r[kind] != r["name"] and not (r[kind] == "" and r["name"] == "**BLANK*"):
                failures.append("%s run %s: %s %r, identifier %r" % (d, r["record_number"], kind, r[kind],
                                                                     r["name"]))
        by_id = [("identifier", str(i["position"]), [r for r in runs if r["position"] == str(i["position"])])
                 for i in doc["identifiers"]] + [("total", "", runs)]
        for scope, position, own in by_id:
            where = "%s %s %s" % (d, scope, position)
            sums = run_sums(own)
            [row] = ids["identifiers.csv"][(scope, position)]
            check_sums(row, sums, ["run_count", "abnormal_count", "vfru_run_log", "resource_units_total"] +
                       ["it_runs_" + c for c in CLASSES] + ["sp_runs_" + c for c in CLASSES[:5]], where)
            for u in ids["resources.csv"][(scope, position)]:
                t = int(u["type"])
                check(close(float(u["units"]), sums["units"][t - 1]), "%s type %d units" % (where, t))
            for mo in ids["months.csv"].get((scope, position), []):
                in_month = [r for r in own if r["run_date"][:7] == mo["month"]]
                m = run_sums(in_month)
                m["runs"], m["vfru_resource_units"] = m["run_count"], m["resource_units_total"]
                check_sums(mo, m, ["runs", "abnormal_count", "unclassified_runs", "sp_cpu_seconds", "vfru_run_log",
                                   "vfru_resource_units"] + ["runs_" + c for c in CLASSES],
                           "%s month %r" % (where, mo["month"]))


def main():
    what, acct, report, schema = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as work:
        docs = documents(acct, report, work)
        if what == "schema":
            check_schema(docs, schema)
        elif what == "rebuild":
            check_rebuild(docs)
        else:
            check_csv(docs)
    for f in failures[:40]:
        print("FAIL:", f)
    print("%d documents, %d failures" % (len(docs), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
