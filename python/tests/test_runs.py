"""zacc.runs against zacc-acct dump, field for field."""

import csv
import datetime as dt
import io

import numpy as np
import pandas as pd
import pytest

import zacc
from conftest import run_tool

ARRAYS = {"characteristics": 40, "resource_usage": 100, "resource_units": 100}
DTYPES = {"resource_usage_1": np.int16, "resource_units_1": np.float32, "vfru_used": np.float64,
          "run_month": np.int64, "characteristics_40": np.int64}


def dump_rows(paths):
    text = run_tool("zacc-acct", "dump", "--format", "csv", *paths).stdout
    return [r for r in csv.DictReader(io.StringIO(text)) if r["layout"] == "full"]


def text_form_of(column):
    if isinstance(column.dtype, pd.CategoricalDtype):
        return "category"
    return {"S": "bytes", "O": "str"}[column.dtype.kind]


@pytest.mark.parametrize("name, text", [("site", "auto"), ("gzip", "auto"), ("awkward", "auto"),
                                        ("awkward", "category"), ("awkward", "bytes"), ("site", "str")])
def test_every_field_equals_the_dump(files, name, text):
    runs = zacc.runs(files[name], text=text)
    dump = dump_rows([files[name]])
    assert len(runs) == len(dump) > 0
    for column, dtype in DTYPES.items():
        assert runs[column].dtype == dtype, column
    for column in ("account_no", "run_id"):
        form = text if text != "auto" else ("bytes" if column == "run_id" else "category")
        assert text_form_of(runs[column]) == form, column
    assert pd.api.types.is_datetime64_any_dtype(runs["run_date"])
    for column in runs.columns:
        if runs[column].dtype.kind == "S":
            runs[column] = [b.decode("latin-1") for b in runs[column]]
    got = runs.to_dict("records")
    for g, d in zip(got, dump):
        for key, text in d.items():
            if key in ("layout", "extra") or key.startswith("short_"):
                continue
            if key in ARRAYS:
                values = [g[f"{key}_{k + 1}"] for k in range(ARRAYS[key])]
                # resource units are singles, which the dump writes in their shortest form
                kind = np.float32 if key == "resource_units" else float
                assert [kind(v) for v in text.split()] == [kind(v) for v in values], key
            elif isinstance(g[key], str):
                if text.startswith("hex:"):
                    # A text the dump cannot show as it is (a control byte):
                    # four characters of each 8-byte word, trailing blanks
                    # trimmed.
                    raw = bytes.fromhex(text[4:])
                    text = b"".join(raw[w:w + 4] for w in range(0, len(raw), 8)).rstrip(b" ").decode("latin-1")
                assert g[key] == text, key
            else:
                assert float(g[key]) == float(text), (key, g[key], text)
        try:
            day = dt.date(int(d["run_year"]), int(d["run_month"]), int(d["run_day"]))
            assert g["run_date"] == pd.Timestamp(day)
        except ValueError:
            assert g["run_date"] is pd.NaT


@pytest.mark.parametrize("text", ["auto", "bytes"])
def test_full_records_cut_short_read_as_zeros_past_their_end(files, text):
    runs = zacc.runs(files["cut"], text=text)
    dump = dump_rows([files["cut"]])
    # Several times the runs that whole records would make of the file.
    assert len(runs) == len(dump) > 4 * files["cut"].stat().st_size / 1480
    assert runs["index"].tolist() == [int(d["index"]) for d in dump]
    assert runs["offset"].tolist() == [int(d["offset"]) for d in dump]
    assert runs["length"].tolist() == [int(d["length"]) for d in dump]
    for column in ("record_kind", "run_month", "run_year"):
        assert runs[column].tolist() == [int(d[column]) for d in dump], column
    short = runs[runs["length"] < 1472]
    assert len(short) > 0
    for column in ("edit_flag", "host_word", "characteristics_40", "resource_usage_100"):
        assert (short[column] == 0).all(), column
    assert (short["resource_units_100"] == 0.0).all()
    # Of a text past the end only its NULs are left: none as bytes.
    if text == "bytes":
        assert (short["input_file_name"] == b"").all()
    long = runs[runs["length"] == 1472]
    assert long["host_word"].tolist() == [int(d["host_word"]) for d in dump if d["length"] == "1472"]


def test_several_files_read_as_one(files):
    both = zacc.runs([files["first"], files["second"]])
    first, second = zacc.runs(files["first"]), zacc.runs(files["second"])
    assert len(both) == len(first) + len(second)
    assert both["run_id"].tolist() == first["run_id"].tolist() + second["run_id"].tolist()


def test_a_damaged_file_keeps_the_runs_before_the_damage(files):
    with pytest.raises(zacc.DamagedFile) as caught:
        zacc.runs(files["damaged"])
    e = caught.value
    assert (e.path, e.offset) == (str(files["damaged"]), files["damage_offset"])
    assert len(e.runs) > 0 and e.runs["offset"].max() < e.offset
    with pytest.raises(zacc.NotAnAccountingFile):
        zacc.runs(files["text"])
