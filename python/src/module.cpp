// The extension module _zacc under the package zacc: the passes, with the
// GIL released and one call at a time, their results as numpy arrays, and
// their failures as _zacc.Failure(kind, message, path), which the package
// turns into its exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <new>

#include "call_lock.h"
#include "common/exit_status.h"
#include "common/input/accounting_input.h"
#include "figures.h"
#include "run_columns.h"
#include "usage_columns.h"
#include "zacc/format/record_layout.h"

namespace py = pybind11;

namespace zacc::python {

namespace {

template <class T>
py::array_t<T> array_of(const std::vector<T> &values) {
  return py::array_t<T>(static_cast<py::ssize_t>(values.size()), values.data());
}

// A column as (name, kind, values, missing): values a numpy array for
// numbers, a list for texts; missing a bool array, or None when every row
// has a value.
py::tuple column_tuple(const column &c) {
  py::object missing = py::none();
  if (c.any_missing) {
    py::array_t<bool> m(static_cast<py::ssize_t>(c.missing.size()));
    auto at = m.mutable_unchecked<1>();
    for (std::size_t i = 0; i < c.missing.size(); ++i)
      at(static_cast<py::ssize_t>(i)) = c.missing[i] != 0;
    missing = std::move(m);
  }
  switch (c.type) {
    case column::kind::integer:
      return py::make_tuple(c.name, "integer", array_of(c.integers), missing);
    case column::kind::text: return py::make_tuple(c.name, "text", py::cast(c.texts), missing);
    case column::kind::real:
    case column::kind::none: break;
  }
  return py::make_tuple(c.name, "real", array_of(c.reals), missing);
}

py::dict figures_dict(const figures &f) {
  py::dict tables;
  for (const table &t : f.tables) {
    py::list columns;
    for (const column &c : t.columns) columns.append(column_tuple(c));
    tables[py::str(t.name)] = columns;
  }
  py::dict out;
  out["head"] = f.head_json;
  out["tables"] = tables;
  out["warnings"] = f.warnings;
  out["damage"] = f.damage_message.empty()
                      ? py::object(py::none())
                      : py::object(py::make_tuple(f.damage_message, f.input.file, f.input.offset,
                                                  f.input.cause));
  return out;
}

struct failure_words {
  std::string kind, message, path;
};

// What failed, in the tool's words; run with the GIL released.
template <class Pass>
auto guarded(Pass pass, std::optional<failure_words> &failed) -> decltype(pass()) {
  try {
    return pass();
  } catch (const tools::not_accounting_file &e) {
    failed = failure_words{"not_accounting", e.what(), e.path()};
  } catch (const tools::tool_error &e) {
    const char *kind = e.status() == tools::exit_status::usage    ? "usage"
                       : e.status() == tools::exit_status::input  ? "input"
                       : e.status() == tools::exit_status::output ? "output"
                                                                  : "internal";
    failed = failure_words{kind, e.what(), {}};
  } catch (const std::bad_alloc &) {
    failed = failure_words{"memory", "out of memory", {}};
  } catch (const std::exception &e) {
    failed = failure_words{"internal", std::string("internal error: ") + e.what(), {}};
  }
  return {};
}

// Lives as long as the module (a new reference, never released).
PyObject *failure_type = nullptr;

[[noreturn]] void raise(const failure_words &f) {
  const py::tuple args = py::make_tuple(f.kind, f.message, f.path);
  PyErr_SetObject(failure_type, args.ptr());
  throw py::error_already_set();
}

py::dict read(const std::vector<std::string> &args) {
  std::optional<failure_words> failed;
  figures f;
  {
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> one_call(call_lock());
    f = guarded([&] { return read_figures(args); }, failed);
  }
  if (failed) raise(*failed);
  return figures_dict(f);
}

// A numpy array over a column's bytes, which it then owns: `shape` rows
// (and elements) of `dtype`.
py::array owned_array(column_bytes &c, const char *dtype, std::vector<py::ssize_t> shape) {
  unsigned char *bytes = c.release();
  const py::capsule owner(bytes, [](void *p) { std::free(p); });
  return py::array(py::dtype(dtype), std::move(shape), bytes, owner);
}

const char *dtype_of(format::field_type t) {
  switch (t) {
    case format::field_type::integer:
    case format::field_type::int64s: return "<i8";
    case format::field_type::real: return "<f8";
    case format::field_type::int16s: return "<i2";
    case format::field_type::real32s: return "<f4";
    case format::field_type::text: break;
  }
  return "<i8";
}

// Texts of any bytes: each byte one character (ISO 8859-1), as the record
// holds them.
py::list texts_of(const std::vector<std::string> &values) {
  py::list out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject *text = PyUnicode_DecodeLatin1(values[i].data(),
                                            static_cast<py::ssize_t>(values[i].size()), nullptr);
    if (text == nullptr) throw py::error_already_set();
    out[i] = py::reinterpret_steal<py::object>(text);
  }
  return out;
}

// (name, "number", array) with an array of a row per run (and a column per
// element of an array field), or (name, "text", codes, values).
py::dict runs_dict(run_columns &c) {
  const auto n = static_cast<py::ssize_t>(c.rows);
  py::list columns;
  columns.append(py::make_tuple("index", "number", owned_array(c.index, "<i8", {n})));
  columns.append(py::make_tuple("offset", "number", owned_array(c.offset, "<i8", {n})));
  columns.append(py::make_tuple("length", "number", owned_array(c.length, "<i8", {n})));
  for (std::size_t k = 0; k < format::full_layout.size(); ++k) {
    const format::field &f = format::full_layout[k];
    if (f.type == format::field_type::text) {
      text_codes &t = c.texts[k];
      columns.append(
          py::make_tuple(std::string(f.name), "text", array_of(t.codes), texts_of(t.values)));
      continue;
    }
    std::vector<py::ssize_t> shape{n};
    if (f.type != format::field_type::integer && f.type != format::field_type::real)
      shape.push_back(static_cast<py::ssize_t>(f.count));
    columns.append(py::make_tuple(std::string(f.name), "number",
                                  owned_array(c.numbers[k], dtype_of(f.type), std::move(shape))));
  }
  columns.append(py::make_tuple("run_date", "number", owned_array(c.run_date, "M8[ns]", {n})));
  py::dict out;
  out["columns"] = columns;
  out["damage"] = c.damage_message.empty()
                      ? py::object(py::none())
                      : py::object(py::make_tuple(c.damage_message, c.input.file, c.input.offset,
                                                  c.input.cause));
  return out;
}

py::dict runs(const std::vector<std::string> &paths) {
  std::optional<failure_words> failed;
  run_columns c;
  {
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> one_call(call_lock());
    c = guarded([&] { return read_run_columns(paths); }, failed);
  }
  if (failed) raise(*failed);
  return runs_dict(c);
}

py::dict report(const std::vector<std::string> &args) {
  std::optional<failure_words> failed;
  written_reports w;
  {
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> one_call(call_lock());
    w = guarded([&] { return write_reports(args); }, failed);
  }
  if (failed) raise(*failed);
  py::dict out;
  out["paths"] = w.paths;
  out["warnings"] = w.warnings;
  out["damage"] = w.damage_message.empty()
                      ? py::object(py::none())
                      : py::object(py::make_tuple(w.damage_message, w.input.file, w.input.offset,
                                                  w.input.cause));
  return out;
}

py::object damage_tuple(const std::string &message, const tools::input_end &input) {
  if (message.empty()) return py::none();
  return py::make_tuple(message, input.file, input.offset, input.cause);
}

// The rows' kinds, the key columns as (name, texts with None for the
// JSON's null), the fields as (name, kind, description, float64 array).
py::dict usage_dict(const usage_columns &c) {
  py::list keys;
  for (std::size_t k = 0; k < c.key_names.size(); ++k) {
    py::list texts(c.keys[k].size());
    for (std::size_t r = 0; r < c.keys[k].size(); ++r) {
      const std::string &t = c.keys[k][r];
      texts[r] = t.empty() ? py::object(py::none())
                           : py::reinterpret_steal<py::object>(PyUnicode_DecodeLatin1(
                                 t.data(), static_cast<py::ssize_t>(t.size()), nullptr));
      if (!texts[r].ptr()) throw py::error_already_set();
    }
    keys.append(py::make_tuple(c.key_names[k], texts));
  }
  py::list fields;
  for (const usage_column &f : c.fields)
    fields.append(py::make_tuple(f.name, f.kind, f.description, array_of(f.values)));
  py::dict out;
  out["rows"] = c.row_kinds;
  out["keys"] = keys;
  out["fields"] = fields;
  out["per"] = c.per;
  out["from"] = c.from;
  out["to"] = c.to;
  out["time_unit"] = c.time_unit;
  out["damage"] = damage_tuple(c.damage_message, c.input);
  return out;
}

py::dict usage(const std::vector<std::string> &args) {
  std::optional<failure_words> failed;
  usage_columns c;
  {
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> one_call(call_lock());
    c = guarded([&] { return read_usage(args); }, failed);
  }
  if (failed) raise(*failed);
  return usage_dict(c);
}

}  // namespace

}  // namespace zacc::python

PYBIND11_MODULE(_zacc, m) {
  m.doc() = "The passes of the package zacc over accounting files (use the package, not this)";
  zacc::python::failure_type = PyErr_NewException("_zacc.Failure", PyExc_RuntimeError, nullptr);
  if (zacc::python::failure_type == nullptr) throw py::error_already_set();
  m.attr("Failure") = py::handle(zacc::python::failure_type);
  m.def("read", &zacc::python::read, py::arg("args"),
        "The figures of one pass, for zacc-report's options and files");
  m.def("report", &zacc::python::report, py::arg("args"),
        "The text reports of one pass, for zacc-report's options, files and -o");
  m.def("usage", &zacc::python::usage, py::arg("args"),
        "The usage table of zacc-acct usage's options and files, as columns");
  m.def("runs", &zacc::python::runs, py::arg("paths"), "Every full record of the files as columns");
}
