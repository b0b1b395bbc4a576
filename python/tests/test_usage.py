"""zacc.usage against zacc-acct usage --json for the same file and options,
and its failures."""

import datetime as dt
import json
import math

import numpy as np
import pandas as pd
import pytest

import zacc
from conftest import run_tool

RATES = """currency = "EUR"

[cpu_hour.input_translator]
default = 0.10

[cpu_hour.simulation_program]
default = 2.00
STD = 4.00

[resource_unit]
default = 0.001

[accounts.A0000003]
cpu_hour.simulation_program.STD = 3.00
"""


def every_field():
    """The names --help-format lists (the charge fields aside)."""
    text = run_tool("zacc-acct", "usage", "--help-format").stdout
    names = []
    for line in text.split("\n\n", 1)[1].splitlines():
        if line.startswith("With --rates"):
            break
        if line and not line.startswith(" "):
            names.append(line)
    return names


def has_rates():
    return "With --rates FILE" in run_tool("zacc-acct", "usage", "--help-format").stdout


# (file, keywords of usage, the command's options for the same table)
CASES = [
    ("year", {}, []),
    ("site", {"by": ("account", "user"), "per": "month", "time_unit": "hours",
              "fields": ["runs", "abnormal", "sp_cpu", "cpu_sec", "first_run", "last_run"]},
     ["--by", "account,user", "--per", "month", "-t", "hours", "-o", "runs,abnormal,sp_cpu,cpu_sec,first_run,last_run"]),
    ("awkward", {"by": "account,user", "per": "week", "period": (dt.date(2024, 2, 1), "2024-10-31"),
                 "sort": "-sp_cpu", "top": 3},
     ["--by", "account,user", "--per", "week", "--from", "2024-02-01", "--to", "2024-10-31",
      "--sort", "-sp_cpu", "--top", "3"]),
    ("awkward", {"by": "project-name", "per": "quarter", "time_unit": "minutes", "jobs": 1,
                 "ids": {"account": ["A0000001", "A0000002", "**BLANK*"]}},
     ["--by", "project-name", "--per", "quarter", "-t", "minutes", "-j", "1",
      "--account", "A0000001,A0000002,**BLANK*"]),
    ("awkward", {"by": ("user", "logon"), "per": "day", "month": "2024-03", "fields": "every"},
     ["--by", "user,logon", "--per", "day", "--month", "2024-03", "-o", "every"]),
    ("awkward", {"by": "logon", "per": "year", "fields": "every", "jobs": 4}, ["--by", "logon", "--per", "year", "-o", "every", "-j", "4"]),
    ("gzip", {"by": "user", "year": 2024, "ids": ["A. ADAMS", "NOBODY"]}, ["--by", "user", "--year", "2024", "--user", "A. ADAMS,NOBODY"]),
]


def tool_rows(paths, options):
    out = run_tool("zacc-acct", "usage", "--json", *options, *paths, check=False)
    assert out.returncode in (0, 2), out.stderr
    return json.loads(out.stdout), out


def same(got, want):
    if isinstance(got, pd.Timestamp):
        got = got.strftime("%Y-%m-%d")
    if got is None or got is pd.NaT or (isinstance(got, float) and math.isnan(got)):
        return want is None
    if isinstance(got, (np.integer, int)):
        return isinstance(want, int) and int(got) == want
    if isinstance(got, (np.floating, float)):
        return isinstance(want, (int, float)) and float(got) == float(want)
    return got == want


def assert_equal_rows(frame, doc):
    keys = ["row"] + ([doc["per"]] if doc["per"] else []) + doc["group_by"]
    names = [f["name"] for f in doc["fields"]]
    assert list(frame.columns) == keys + names
    assert len(frame) == len(doc["rows"])
    for (_, got), want in zip(frame.iterrows(), doc["rows"]):
        for column in keys + names:
            assert same(got[column], want[column]), (column, got[column], want[column], want)
    assert frame.attrs["group_by"] == doc["group_by"]
    assert frame.attrs["per"] == doc["per"]
    assert frame.attrs["time_unit"] == doc["time_unit"]


def with_every_field(keywords, options):
    if keywords.get("fields") == "every":
        names = ",".join(every_field())
        keywords = dict(keywords, fields=names)
        options = [names if o == "every" else o for o in options]
    return keywords, options


@pytest.mark.parametrize("name, keywords, options", CASES, ids=[f"{c[0]}{i}" for i, c in enumerate(CASES)])
def test_the_table_equals_the_commands_json(files, name, keywords, options):
    keywords, options = with_every_field(keywords, options)
    doc, _ = tool_rows([files[name]], options)
    assert_equal_rows(zacc.usage(files[name], **keywords), doc)


def test_the_dtypes(files):
    f = zacc.usage(files["site"], per="month", fields="runs,sp_cpu,resource_units,first_run")
    assert f["runs"].dtype == np.int64
    assert f["sp_cpu"].dtype == np.float64
    assert pd.api.types.is_datetime64_any_dtype(f["first_run"])
    assert f["row"].tolist()[-1] == "total" and f["account"].tolist()[-1] is None
    groups = f[f["row"] == "group"]
    assert groups["runs"].sum() == f["runs"].iloc[-1]
    assert f.attrs["descriptions"]["runs"] == "Runs: the group's full records."


@pytest.mark.skipif(not has_rates(), reason="this build reads no rates files")
@pytest.mark.parametrize("keywords, options", [
    ({"by": "account"}, []),
    ({"by": ("account", "user"), "month": "2024-03", "time_unit": "hours",
      "fields": "runs,sp_cpu,charge,it_cpu_charge,sp_cpu_charge,resource_units_charge"},
     ["--by", "account,user", "--month", "2024-03", "-t", "hours",
      "-o", "runs,sp_cpu,charge,it_cpu_charge,sp_cpu_charge,resource_units_charge"]),
])
def test_charges_at_a_sites_rates(files, tmp_path, keywords, options):
    rates = tmp_path / "rates.toml"
    rates.write_text(RATES)
    doc, _ = tool_rows([files["site"]], ["--rates", rates, *options])
    frame = zacc.usage(files["site"], rates=rates, **keywords)
    assert "charge" in frame.columns
    assert_equal_rows(frame, doc)


def test_a_damaged_file_keeps_the_table_before_the_damage(files):
    doc, out = tool_rows([files["damaged"]], [])
    assert out.returncode == 2
    with pytest.raises(zacc.DamagedFile) as caught:
        zacc.usage(files["damaged"])
    e = caught.value
    assert (e.path, e.offset) == (str(files["damaged"]), files["damage_offset"])
    assert_equal_rows(e.usage, doc)


@pytest.mark.parametrize(
    "keywords, error, words",
    [
        ({"fields": "runs,sp_cpus"}, zacc.UsageError, 'unknown field "sp_cpus"; the most similar field is "sp_cpu"'),
        ({"per": "fortnight"}, zacc.UsageError, "--per"),
        ({"by": "planet"}, zacc.UsageError, '"planet" is no identifier kind'),
        ({"by": ("account", "account")}, zacc.UsageError, "named twice"),
        ({"period": ("2024-13-01", None)}, zacc.UsageError, "2024-13-01"),
        ({"month": "2024-03", "year": 2024}, zacc.UsageError, "exclude each other"),
        ({"ids": {"planet": "X"}}, zacc.UsageError, '"planet" is no identifier kind'),
        ({"time_unit": "days"}, zacc.UsageError, "--time-unit"),
        ({"rates": "/nonexistent/rates.toml"}, zacc.InputError, "rates.toml"),
    ],
)
def test_options_the_command_refuses(files, keywords, error, words):
    if "rates" in keywords and not has_rates():
        pytest.skip("this build reads no rates files")
    with pytest.raises(error) as caught:
        zacc.usage(files["year"], **keywords)
    assert words in str(caught.value)


def test_inputs_that_are_no_accounting_files(files, tmp_path):
    with pytest.raises(zacc.NotAnAccountingFile):
        zacc.usage(files["text"])
    with pytest.raises(zacc.MissingFile):
        zacc.usage(tmp_path / "nothing-here.acc")
