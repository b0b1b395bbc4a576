"""zacc.read against zacc-report --json and --csv for the same file and
options, and its failures."""

import datetime as dt
import json
import threading

import numpy as np
import pandas as pd
import pytest

import zacc
from conftest import run_tool

TABLES = ("identifiers", "classes", "characteristics", "resources", "months")

# (file, keywords of read, the tool's options for the same pass)
CASES = [
    ("year", {}, []),
    ("year", {"by": "user", "month": "2024-03"}, ["--by", "user", "--month", "2024-03"]),
    ("year", {"ids": ["A0000002", "A0000007"], "period": (dt.date(2024, 2, 10), "2024-11-03")},
     ["--id", "A0000002", "--id", "A0000007", "--from", "2024-02-10", "--to", "2024-11-03"]),
    ("year", {"period": ("20240501", None)}, ["--from", "2024-05-01"]),
    ("site", {"by": "project", "jobs": 1}, ["--by", "project", "-j", "1"]),
    ("site", {"by": "logon", "name_words": 3}, ["--by", "logon", "--name-words", "3"]),
    ("gzip", {"year": 2024}, ["--year", "2024"]),
]


def tool_figures(tmp_path, paths, options):
    j = tmp_path / "figures.json"
    c = tmp_path / "csv"
    run_tool("zacc-report", "--no-text", "-q", "--json", j, "--csv", c, *options, *paths)
    tables = {t: pd.read_csv(c / f"{t}.csv", keep_default_na=False, na_values=[""], float_precision="round_trip") for t in TABLES}
    return json.loads(j.read_text()), tables


@pytest.fixture(params=CASES, ids=lambda c: f"{c[0]}-{'-'.join(map(str, c[1])) or 'default'}")
def case(request, files, tmp_path):
    name, keywords, options = request.param
    paths = [files[name]]
    doc, tables = tool_figures(tmp_path, paths, options)
    return zacc.read(paths, **keywords), doc, tables


def test_tables_equal_the_tools_csv(case):
    figures, _, csv = case
    for t in TABLES:
        got, want = getattr(figures, t), csv[t]
        assert list(got.columns) == list(want.columns), t
        assert len(got) == len(want), t
        for name in got.columns:
            g, w = got[name], want[name]
            if pd.api.types.is_datetime64_any_dtype(g):
                g = g.dt.strftime("%Y-%m-%d")
            g = g.astype(object).where(g.notna(), None).tolist()
            w = w.astype(object).where(w.notna(), None).tolist()
            assert g == w, f"{t}.{name}"


def flat(members, prefix=""):
    """A JSON object's members as the tables' columns name them: nested
    objects joined with "_"."""
    out = {}
    for k, v in members.items():
        if isinstance(v, dict):
            out.update(flat(v, f"{prefix}{k}_"))
        elif not isinstance(v, list):
            out[prefix + k] = v
    return out


def rows(frame, scope, position=None):
    r = frame[frame["scope"] == scope]
    if position is not None:
        r = r[r["position"] == position]
    return r.to_dict("records")


def same(got, want):
    if isinstance(got, pd.Timestamp):
        got = got.strftime("%Y-%m-%d")
    if got is None or (isinstance(got, float) and np.isnan(got)) or got is pd.NaT or got is pd.NA:
        return want is None
    return got == want


def test_figures_equal_the_tools_json(case):
    figures, doc, _ = case
    assert figures.header["site"] == doc["header"]["site"]
    assert figures.header["identifiers"] == doc["parameters"]["identifiers"]
    assert figures.input == doc["input"]
    scopes = [("identifier", i["position"], i) for i in doc["identifiers"]] + [("total", None, doc["totals"])]
    for scope, position, members in scopes:
        # The matrix members and the class totals, as their columns name them.
        (ident,) = rows(figures.identifiers, scope, position)
        for k, v in flat(members["matrix"]).items():
            assert same(ident["run_log_vfru_total" if k == "vfru_total" else k], v), k
        for k, v in members["class_totals"].items():
            assert same(ident[f"class_{k}_total"], v), k
        for k in ("first_run_date", "last_run_date"):
            assert same(ident[k], members[k]), k
        for table, key, renamed in (("months", "month", {"runs_by_class_": "runs_"}),
                                    ("resources", "type", {"name": "resource"}),
                                    ("characteristics", "slot", {"name": "characteristic"})):
            got = rows(getattr(figures, table), scope, position)
            assert len(got) == len(members[table]), table
            for g, w in zip(got, members[table]):
                for k, v in flat(w).items():
                    for old, new in renamed.items():
                        k = k.replace(old, new) if k.startswith(old) else k
                    assert same(g[k], v), f"{table} {w[key]} {k}"
        for g, w in zip(rows(figures.classes, scope, position), members["classes"]):
            for k, v in flat(w).items():
                column = k[len("sp_"):] if k in ("sp_link_runs", "sp_oldmod_runs") else k
                assert same(g[column], v), f"class {w['class']} {k}"


def test_several_files_read_as_one(files, tmp_path):
    paths = [files["first"], files["second"]]
    figures = zacc.read(paths, by="account")
    _, csv = tool_figures(tmp_path, paths, [])
    assert figures.identifiers["run_count"].tolist() == csv["identifiers"]["run_count"].tolist()
    assert figures.header["file_period"] == (dt.date(2024, 1, 1), dt.date(2024, 12, 31))


def test_the_dtypes_of_the_tables(files):
    f = zacc.read(files["year"])
    ids = f.identifiers
    assert ids["run_count"].dtype == np.int64
    assert ids["resource_units_total"].dtype == np.float64
    # Integers only the totals' row or the identifiers' rows have.
    assert str(ids["position"].dtype) == "Int64" and ids["position"].isna().tolist()[-1]
    assert str(ids["transaction_records"].dtype) == "Int64"
    assert pd.api.types.is_datetime64_any_dtype(ids["first_run_date"])
    assert f.months["month"].iloc[0] == "2024-01"


def test_calls_from_threads_are_made_one_at_a_time(files):
    want = zacc.read(files["site"], by="user").identifiers
    results, failures = [], []

    def read():
        try:
            results.append(zacc.read(files["site"], by="user").identifiers)
        except Exception as e:  # noqa: BLE001 - told to the test below
            failures.append(e)

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    assert all(r.equals(want) for r in results)


def test_a_damaged_file_names_its_damage_and_keeps_the_figures_before_it(files):
    with pytest.raises(zacc.DamagedFile) as caught:
        zacc.read(files["damaged"])
    e = caught.value
    assert e.path == str(files["damaged"])
    assert e.offset == files["damage_offset"]
    assert str(e) == f"{files['damaged']}: damaged record frame at byte offset {e.offset}: {e.cause}"
    assert e.cause == "head and tail markers disagree"
    assert e.figures.input["end"] == "damaged"
    # The figures of the records before the damage: the first 100 frames.
    assert 0 < e.figures.identifiers["run_count"].iloc[-1] <= 100
    # The next read of the same unit starts afresh.
    assert zacc.read(files["year"]).input["end"] == "end_of_file"


@pytest.mark.parametrize(
    "keywords, error, words",
    [
        ({"period": ("2024-13-01", None)}, ValueError, '--from: bad date "2024-13-01": there is no month 13'),
        ({"period": ("2024-05-01", "2024-04-01")}, ValueError, "--from 2024-05-01 is after --to 2024-04-01"),
        ({"month": "2024-3x"}, ValueError, "--month"),
        ({"month": "2024-03", "period": ("2024-01-01", None)}, ValueError, "--month"),
        ({"by": "planet"}, ValueError, 'unknown identifier kind "planet" for --by'),
        ({"period": "2024-03-01"}, TypeError, "period"),
    ],
)
def test_options_the_tool_refuses(files, keywords, error, words):
    with pytest.raises(error, match=None) as caught:
        zacc.read(files["year"], **keywords)
    assert words in str(caught.value)
    if error is ValueError:
        assert isinstance(caught.value, zacc.UsageError)


def test_inputs_that_are_no_accounting_files(files, tmp_path):
    with pytest.raises(zacc.NotAnAccountingFile) as caught:
        zacc.read([files["year"], files["text"]])
    assert caught.value.path == str(files["text"])
    assert str(caught.value) == f"{files['text']}: not an accounting file: it looks like text"
    missing = tmp_path / "nothing-here.acc"
    with pytest.raises(zacc.MissingFile) as caught:
        zacc.read(missing)
    assert isinstance(caught.value, FileNotFoundError)
    assert str(missing) in str(caught.value)
    with pytest.raises(zacc.UsageError, match="named twice"):
        zacc.read([files["year"], files["year"]])


def test_the_tools_warnings_come_as_warnings(files):
    with pytest.warns(zacc.ZaccWarning, match="NOBODY"):
        f = zacc.read(files["year"], ids=["A0000001", "NOBODY"])
    assert f.identifiers["name"].tolist()[:2] == ["A0000001", "NOBODY"]
