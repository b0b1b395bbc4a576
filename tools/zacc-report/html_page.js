// Draws the report from the JSON document in #report-data. Every text from
// the data goes into the page as text (textContent), never as markup.
(function () {
  'use strict';

  const doc = JSON.parse(document.getElementById('report-data').textContent);
  const classes = ['STD', 'EDIT', 'COST', 'DRS', 'TGS', 'ADA', 'PCES', 'PROP'];
  const sp_classes = classes.slice(0, 5);
  const class_colors = {
    STD: '#0072b2', EDIT: '#e69f00', COST: '#009e73', DRS: '#d55e00',
    TGS: '#cc79a7', ADA: '#56b4e9', PCES: '#7f7f7f', PROP: '#f0e442',
  };
  const largest_count = 20;     // identifiers with a bar of their own
  const month_lines = 5;        // identifiers with a line of their own
  const longest_month_axis = 600;

  const integer_format = new Intl.NumberFormat('en-US', {maximumFractionDigits: 0});
  const real_format =
      new Intl.NumberFormat('en-US', {minimumFractionDigits: 2, maximumFractionDigits: 2});
  const share_format =
      new Intl.NumberFormat('en-US', {minimumFractionDigits: 1, maximumFractionDigits: 1});
  const tick_format = new Intl.NumberFormat('en-US', {maximumFractionDigits: 2});
  const hour_format = new Intl.NumberFormat('en-US', {maximumFractionDigits: 1});

  function object_or_empty(v) { return v !== null && typeof v === 'object' ? v : {}; }
  function number(v) { return typeof v === 'number' && isFinite(v) ? v : 0; }
  function text(v) { return v === null || v === undefined ? '' : String(v); }
  function format_number(v, real) {
    if (typeof v !== 'number' || !isFinite(v)) return '';
    return (real ? real_format : integer_format).format(v);
  }

  const header = object_or_empty(doc.header);
  const parameters = object_or_empty(doc.parameters);
  const input = object_or_empty(doc.input);
  const generator = object_or_empty(doc.generator);
  const totals = object_or_empty(doc.totals);
  const total_matrix = object_or_empty(totals.matrix);
  const identifiers = (Array.isArray(doc.identifiers) ? doc.identifiers : []).map(function (d, i) {
    const o = object_or_empty(d);
    const m = object_or_empty(o.matrix);
    return {
      position: typeof o.position === 'number' ? o.position : i + 1,
      name: text(o.name),
      label: text(o.name).trimEnd() || '(blank)',
      matrix: m,
      it_runs: object_or_empty(m.it_runs),
      sp_runs: object_or_empty(m.sp_runs),
      months: Array.isArray(o.months) ? o.months.map(object_or_empty) : [],
    };
  });
  // The kind as words ("project name"), not as the option spells it.
  const kind = text(parameters.id_kind_name).replace(/[-_]+/g, ' ').trim() || 'identifier';
  const no_runs = number(total_matrix.run_count) === 0 &&
                  identifiers.every(r => number(r.matrix.run_count) === 0);

  // ---- Header

  function period_text(from, to) {
    if (from && to) return from + ' to ' + to;
    if (from) return 'from ' + from;
    if (to) return 'up to ' + to;
    return '';
  }

  function fill_header() {
    const report_period = object_or_empty(parameters.report_period);
    const file_period = object_or_empty(parameters.file_period);
    const site = text(header.site).trim();
    const title = 'Run analysis by ' + kind + (site ? ' \u2014 ' + site : '');
    document.getElementById('title').textContent = title;
    document.title = title;
    // Facts the file does not state are left out rather than shown as a dash.
    const facts = [
      ['Site', text(header.site)],
      ['Version', text(header.version)],
      ['Platform', text(header.platform)],
      ['Report period', period_text(report_period.from, report_period.to) || 'the whole file'],
      ['File period', period_text(file_period.first, file_period.last) || 'unknown'],
      ['Identifiers', format_number(typeof totals.identifier_count === 'number'
                                        ? totals.identifier_count : identifiers.length)],
      ['Runs', format_number(number(total_matrix.run_count))],
      ['Abnormal ends', format_number(number(total_matrix.abnormal_count))],
    ];
    const list = document.getElementById('facts');
    for (const [term, value] of facts) {
      if (value.trim() === '') continue;
      const item = document.createElement('div');
      const dt = document.createElement('dt');
      const dd = document.createElement('dd');
      dt.textContent = term + ':';
      dd.textContent = value;
      item.append(dt, dd);
      list.append(item);
    }
    const note = document.getElementById('input-note');
    if (input.damage_offset !== null && input.damage_offset !== undefined) {
      note.textContent = 'The accounting file is damaged at byte ' +
          format_number(number(input.damage_offset)) +
          (input.damage_cause ? ' (' + text(input.damage_cause) + ')' : '') +
          '; the report covers the records before the damage.';
      note.hidden = false;
    } else if (input.incomplete_record_offset !== null &&
               input.incomplete_record_offset !== undefined) {
      note.textContent = 'The last record of the accounting file, at byte ' +
          format_number(number(input.incomplete_record_offset)) +
          ', was still being written; the report leaves it out.';
      note.hidden = false;
    } else if (input.end && input.end !== 'end_of_file') {
      note.textContent = 'The accounting file ended: ' + text(input.end).replace(/_/g, ' ') + '.';
      note.hidden = false;
    }
    document.getElementById('made-by').textContent = 'Made by ' +
        (text(generator.name) || 'zacc-report') + ' ' + text(generator.version) +
        ' from a document of schema version ' + text(doc.schema_version) + '.';
  }

  // ---- The run analysis matrix

  const resource_units = r => r.matrix.resource_units_total;
  const columns = [
    {label: '#', title: 'Position in the report', type: 'number', get: r => r.position},
    {label: kind.charAt(0).toUpperCase() + kind.slice(1), title: 'Identifier', type: 'text',
     get: r => r.name},
  ];
  for (const c of classes)
    columns.push({label: c, title: 'Input translator runs of class ' + c, type: 'number',
                  group: 'it', get: r => r.it_runs[c]});
  for (const c of sp_classes)
    columns.push({label: c, title: 'Simulation program runs of class ' + c, type: 'number',
                  group: 'sp', get: r => r.sp_runs[c]});
  columns.push(
      {label: 'Total', title: 'Simulation program runs', type: 'number', group: 'sp',
       get: r => r.matrix.sp_runs_total},
      {label: 'Resource\nunits', title: 'Resource units', type: 'number', real: true,
       get: resource_units},
      {label: 'CPU\nseconds', title: 'Simulation program CPU seconds', type: 'number', real: true,
       get: r => r.matrix.sp_cpu_seconds_total},
      {label: 'Runs', title: 'Runs', type: 'number', get: r => r.matrix.run_count},
      {label: 'Abnormal', title: 'Runs that ended abnormally', type: 'number',
       get: r => r.matrix.abnormal_count});

  function cell(column, value) {
    const td = document.createElement('td');
    if (column.type === 'text') {
      td.className = 'text';
      td.textContent = text(value);
    } else {
      td.textContent = format_number(value, column.real);
    }
    return td;
  }

  // Which figure the totals row's resource units are, and how they stand
  // to the TOTAL VFRU that ends the summary report.
  function totals_note() {
    const all = total_matrix.resource_units_total;
    if (typeof all !== 'number') return;
    let say = 'Resource units in the totals row: the sum of the rows, ' + format_number(all, true) +
        ', the resource units of every counted simulation program run, of every resource type.';
    const in_range = totals.resource_units_in_range_total;
    const types = totals.resource_types_left_out;
    if (typeof in_range === 'number' && typeof types === 'number') {
      say += ' The TOTAL VFRU at the end of the summary report, ' + format_number(in_range, true) +
          ', adds up only the resource types whose totals lie from 0 to below 1.0e7';
      if (types > 0) {
        say += ': it leaves out ' + format_number(types) +
            (types === 1 ? ' resource type' : ' resource types') + ' with ' +
            format_number(totals.resource_units_left_out, true) + ' units.';
      } else {
        say += '; here that is every type, so the two differ only in rounding.';
      }
    }
    const note = document.getElementById('totals-note');
    note.textContent = say;
    note.hidden = false;
  }

  function build_table() {
    const table = document.getElementById('matrix');
    const head = table.tHead;
    const groups = head.insertRow();
    groups.className = 'groups';
    const spans = [['', 2], ['Input translator runs', classes.length, 'group'],
                   ['Simulation program runs', sp_classes.length + 1, 'group'], ['', 4]];
    for (const [label, span, cls] of spans) {
      const th = document.createElement('th');
      th.colSpan = span;
      th.textContent = label;
      if (cls) th.className = cls;
      groups.append(th);
    }
    const names = head.insertRow();
    const headings = columns.map(function (column, index) {
      const th = document.createElement('th');
      th.className = 'sortable ' + (column.type === 'text' ? 'text' : 'num');
      th.scope = 'col';
      th.dataset.column = String(index);
      const button = document.createElement('button');
      button.type = 'button';
      button.title = column.title + ': sort';
      button.textContent = column.label;
      button.addEventListener('click', () => sort_by(index));
      th.append(button);
      names.append(th);
      return th;
    });

    const body = table.tBodies[0];
    const rows = identifiers.map(function (r) {
      const tr = document.createElement('tr');
      const values = columns.map(column => column.get(r));
      columns.forEach((column, i) => tr.append(cell(column, values[i])));
      body.append(tr);
      return {element: tr, values: values, position: r.position};
    });

    const total = {position: null, name: 'Total (' + format_number(identifiers.length) + ')',
                   matrix: total_matrix, it_runs: object_or_empty(total_matrix.it_runs),
                   sp_runs: object_or_empty(total_matrix.sp_runs)};
    const foot = table.tFoot.insertRow();
    columns.forEach(column => foot.append(cell(column, column.get(total))));
    // The text report's totals line prints the run log's VFRU instead of
    // the column's sum.
    if (typeof total_matrix.vfru_total === 'number' &&
        total_matrix.vfru_total !== total_matrix.resource_units_total) {
      const units = columns.findIndex(c => c.get === resource_units);
      foot.cells[units].title = 'The sum of the rows. The summary report\'s totals line prints ' +
          'the run logs\' VFRU, ' + format_number(total_matrix.vfru_total, true) + '.';
    }
    totals_note();

    let sorted_by = null;
    let ascending = true;
    function sort_by(index) {
      ascending = sorted_by === index ? !ascending : true;
      sorted_by = index;
      const numeric = columns[index].type === 'number';
      const key = function (v) {
        if (numeric) return typeof v === 'number' && isFinite(v) ? v : -Infinity;
        return text(v);
      };
      const order = rows.slice().sort(function (a, b) {
        const x = key(a.values[index]);
        const y = key(b.values[index]);
        let c = numeric ? (x < y ? -1 : x > y ? 1 : 0) : x.localeCompare(y, 'en');
        if (!ascending) c = -c;
        return c || a.position - b.position;
      });
      for (const r of order) body.append(r.element);
      headings.forEach(function (th, i) {
        if (i === index) th.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
        else th.removeAttribute('aria-sort');
      });
    }
  }

  // ---- Charts

  Chart.defaults.animation = false;
  Chart.defaults.responsive = true;
  Chart.defaults.maintainAspectRatio = false;
  Chart.defaults.font.family = getComputedStyle(document.documentElement).fontFamily;
  Chart.defaults.color = '#1b1f24';

  const charts = [];

  function size_box(id, bars) {
    document.getElementById(id).style.height = Math.max(180, 70 + bars * 22) + 'px';
  }

  // The `largest_count` identifiers by `value`, largest first (ties in
  // report order), and the rest.
  function largest(value) {
    const order = identifiers.slice().sort((a, b) => value(b) - value(a) || a.position - b.position);
    return {top: order.slice(0, largest_count), rest: order.slice(largest_count)};
  }
  function rest_label(rest) {
    return 'the other ' + format_number(rest.length) + (rest.length === 1 ? ' identifier' : ' identifiers');
  }
  // The identifiers without a bar, as a figure beside the chart: their sum
  // as a bar would set the scale and leave the named bars slivers.
  function show_rest(id, rest, value, all, unit) {
    const box = document.getElementById(id);
    if (!rest.length) return;
    const sum = rest.reduce((s, r) => s + value(r), 0);
    const label = document.createElement('span');
    label.textContent = rest_label(rest).replace(/^t/, 'T');
    const figure = document.createElement('strong');
    figure.textContent = unit(sum);
    const part = document.createElement('span');
    part.textContent = all > 0 ? share_format.format(100 * sum / all) + '% of all' : '';
    box.append(label, figure, part);
    box.hidden = false;
  }

  // Room for a tick label of up to "100,000,000" on the value axis: its
  // labels stay level and apart at any width of the chart.
  const tick_room = 90;
  function value_ticks(width) { return Math.max(2, Math.floor(width / tick_room)); }
  function fit_value_ticks(chart, size) {
    chart.options.scales.x.ticks.maxTicksLimit = value_ticks(size.width);
  }
  function new_bar_chart(canvas_id, config) {
    config.options.onResize = fit_value_ticks;
    config.options.scales.x.ticks.maxTicksLimit =
        value_ticks(document.getElementById(canvas_id).parentElement.clientWidth);
    charts.push(new Chart(document.getElementById(canvas_id), config));
  }

  function bar_options(value_label, real, extra) {
    return Object.assign({
      indexAxis: 'y',
      plugins: {
        legend: {display: false},
        tooltip: {callbacks: {label: c => value_label + ': ' + format_number(c.parsed.x, real)}},
      },
      scales: {x: {beginAtZero: true, title: {display: true, text: value_label},
                   ticks: {maxRotation: 0, callback: v => tick_format.format(v)}},
               y: {ticks: {autoSkip: false}}},
    }, extra || {});
  }

  function runs_chart() {
    const pick = largest(r => number(r.matrix.run_count));
    const labels = pick.top.map(r => r.label);
    show_rest('runs-rest', pick.rest, r => number(r.matrix.run_count),
              number(total_matrix.run_count), n => format_number(n) + ' runs');
    const shown = classes.filter(c => number(object_or_empty(total_matrix.it_runs)[c]) > 0 ||
                                      identifiers.some(r => number(r.it_runs[c]) > 0));
    const datasets = (shown.length ? shown : ['STD']).map(function (c) {
      const data = pick.top.map(r => number(r.it_runs[c]));
      return {label: c, data: data, backgroundColor: class_colors[c], borderColor: '#444',
              borderWidth: c === 'PROP' ? 1 : 0};
    });
    // Runs the input translator's class counts leave out, so that each bar
    // is as long as the identifier's runs.
    const outside = r => Math.max(0, number(r.matrix.run_count) -
                                         classes.reduce((s, c) => s + number(r.it_runs[c]), 0));
    const other = pick.top.map(outside);
    if (other.some(n => n > 0))
      datasets.push({label: 'Other runs', data: other, backgroundColor: '#c8c8c8'});
    size_box('runs-box', labels.length);
    new_bar_chart('chart-runs', {
      type: 'bar', data: {labels: labels, datasets: datasets},
      options: {
        indexAxis: 'y',
        plugins: {
          legend: {position: 'top'},
          tooltip: {callbacks: {label: c => c.dataset.label + ': ' + format_number(c.parsed.x)}},
        },
        scales: {x: {stacked: true, beginAtZero: true, title: {display: true, text: 'Runs'},
                     ticks: {maxRotation: 0, callback: v => tick_format.format(v)}},
                 y: {stacked: true, ticks: {autoSkip: false}}},
      },
    });
  }

  function measure_chart(name, value, value_label, all, unit, color) {
    const pick = largest(value);
    const labels = pick.top.map(r => r.label);
    const data = pick.top.map(value);
    show_rest(name + '-rest', pick.rest, value, all, unit);
    size_box(name + '-box', labels.length);
    new_bar_chart('chart-' + name, {
      type: 'bar',
      data: {labels: labels, datasets: [{label: value_label, data: data, backgroundColor: color}]},
      options: bar_options(value_label, true),
    });
  }

  function month_index(s) {
    const m = /^(\d{4})-(\d{2})/.exec(text(s));
    return m ? Number(m[1]) * 12 + Number(m[2]) - 1 : null;
  }
  function month_text(i) {
    return Math.floor(i / 12) + '-' + String(i % 12 + 1).padStart(2, '0');
  }

  function months_chart() {
    const per_identifier = identifiers.map(function (r) {
      const runs = new Map();
      for (const m of r.months) {
        const i = month_index(m.month);
        if (i !== null) runs.set(i, (runs.get(i) || 0) + number(m.runs));
      }
      return runs;
    });
    let total = new Map();
    for (const m of Array.isArray(totals.months) ? totals.months.map(object_or_empty) : []) {
      const i = month_index(m.month);
      if (i !== null) total.set(i, (total.get(i) || 0) + number(m.runs));
    }
    if (total.size === 0) {
      for (const runs of per_identifier)
        for (const [i, n] of runs) total.set(i, (total.get(i) || 0) + n);
    }
    // The axis covers the months with runs and, unless absurdly long, the
    // whole period the report is for.
    const seen = [...total.keys()];
    for (const runs of per_identifier) seen.push(...runs.keys());
    let first = seen.length ? Math.min(...seen) : null;
    let last = seen.length ? Math.max(...seen) : null;
    const report_period = object_or_empty(parameters.report_period);
    const file_period = object_or_empty(parameters.file_period);
    const ends = report_period.from && report_period.to
                     ? [report_period.from, report_period.to]
                     : [file_period.first, file_period.last];
    const period_first = month_index(ends[0]);
    const period_last = month_index(ends[1]);
    if (period_first !== null && period_last !== null && period_first <= period_last) {
      const f = first === null ? period_first : Math.min(first, period_first);
      const l = last === null ? period_last : Math.max(last, period_last);
      if (l - f < longest_month_axis) {
        first = f;
        last = l;
      }
    }
    const axis = [];
    if (first !== null)
      for (let i = first; i <= last && axis.length < longest_month_axis; ++i) axis.push(i);
    const order = identifiers.map((r, i) => i)
                      .filter(i => number(identifiers[i].matrix.run_count) > 0)
                      .sort((a, b) => number(identifiers[b].matrix.run_count) -
                                          number(identifiers[a].matrix.run_count) || a - b)
                      .slice(0, month_lines);
    const palette = ['#0072b2', '#e69f00', '#009e73', '#d55e00', '#cc79a7'];
    // The total on an axis of its own (right): on the identifiers' scale it
    // would flatten their lines onto the axis. A few months are drawn as
    // points in the middle of their months, with bigger dots.
    const few = axis.length < 3;
    const point = few ? 5 : 2;
    const datasets = [{label: 'All identifiers (right axis)', data: axis.map(i => total.get(i) || 0),
                       yAxisID: 'total', borderColor: '#000000', backgroundColor: '#ffffff',
                       borderWidth: 2, borderDash: [6, 4], pointRadius: point}];
    order.forEach(function (index, k) {
      datasets.push({label: identifiers[index].label,
                     data: axis.map(i => per_identifier[index].get(i) || 0),
                     yAxisID: 'y', borderColor: palette[k], backgroundColor: palette[k],
                     borderWidth: 2, pointRadius: point});
    });
    const ticks = {precision: 0, callback: v => tick_format.format(v)};
    document.getElementById('months-note').textContent = order.length
        ? 'The ' + (order.length === 1 ? 'identifier' : format_number(order.length) +
                    ' identifiers') + ' with the most runs, on the left axis; all identifiers ' +
              'together, dashed, on the right axis.'
        : '';
    charts.push(new Chart(document.getElementById('chart-months'), {
      type: 'line', data: {labels: axis.map(month_text), datasets: datasets},
      options: {
        interaction: {mode: 'index', intersect: false},
        plugins: {legend: {position: 'top'}, tooltip: {callbacks: {
          label: c => c.dataset.label + ': ' + format_number(c.parsed.y)}}},
        scales: {
          x: {offset: few},
          y: {position: 'left', beginAtZero: true, ticks: ticks,
              title: {display: true, text: 'Runs of an identifier'}},
          total: {position: 'right', beginAtZero: true, ticks: ticks,
                  grid: {drawOnChartArea: false},
                  title: {display: true, text: 'Runs of all identifiers'}},
        },
      },
    }));
  }

  function share(abnormal, runs) { return runs > 0 ? 100 * abnormal / runs : 0; }

  function abnormal_chart() {
    const with_ends = identifiers.filter(r => number(r.matrix.abnormal_count) > 0);
    const share_of = r => share(number(r.matrix.abnormal_count), number(r.matrix.run_count));
    with_ends.sort((a, b) => share_of(b) - share_of(a) ||
                             number(b.matrix.abnormal_count) - number(a.matrix.abnormal_count) ||
                             a.position - b.position);
    const top = with_ends.slice(0, largest_count);
    const rows = [{label: 'All identifiers', abnormal: number(total_matrix.abnormal_count),
                   runs: number(total_matrix.run_count)}].concat(top.map(r => ({
      label: r.label, abnormal: number(r.matrix.abnormal_count), runs: number(r.matrix.run_count)})));
    size_box('abnormal-box', rows.length);
    const note = with_ends.length === 0 ? 'No run ended abnormally.'
        : with_ends.length > top.length
            ? 'The ' + top.length + ' identifiers with the largest shares of the ' +
                  format_number(with_ends.length) + ' that have abnormal ends.'
            : 'Every identifier with abnormal ends.';
    document.getElementById('abnormal-note').textContent = note;
    new_bar_chart('chart-abnormal', {
      type: 'bar',
      data: {labels: rows.map(r => r.label), datasets: [{
        label: 'Abnormal ends', data: rows.map(r => share(r.abnormal, r.runs)),
        backgroundColor: rows.map((r, i) => i === 0 ? '#000000' : '#d55e00')}]},
      options: bar_options('Abnormal ends', false, {
        plugins: {legend: {display: false}, tooltip: {callbacks: {label: function (c) {
          const r = rows[c.dataIndex];
          return format_number(r.abnormal) + ' of ' + format_number(r.runs) + ' runs (' +
                 share_format.format(c.parsed.x) + '%)';
        }}}},
        // The axis follows the largest share; a page without abnormal ends
        // still has an axis of 0 to 1%.
        scales: {x: {beginAtZero: true, suggestedMax: 1,
                     title: {display: true, text: 'Share of runs (%)'},
                     ticks: {callback: v => share_format.format(v) + '%'}},
                 y: {ticks: {autoSkip: false}}},
      }),
    });
  }

  fill_header();
  build_table();
  if (no_runs) {
    // Empty charts would only draw axes: say so instead.
    const report_period = object_or_empty(parameters.report_period);
    const period = period_text(report_period.from, report_period.to);
    const note = document.getElementById('empty-note');
    note.textContent = 'No run in ' + (period ? 'the report period, ' + period : 'the report') +
                       ': there is nothing to chart.';
    note.hidden = false;
    document.getElementById('charts').hidden = true;
  } else {
    runs_chart();
    measure_chart('cpu', r => number(r.matrix.sp_cpu_seconds_total) / 3600, 'CPU hours',
                  number(total_matrix.sp_cpu_seconds_total) / 3600,
                  h => hour_format.format(h) + ' CPU hours', '#0072b2');
    measure_chart('units', r => number(r.matrix.resource_units_total), 'Resource units',
                  number(total_matrix.resource_units_total),
                  u => format_number(u, true) + ' units', '#009e73');
    months_chart();
    abnormal_chart();
  }

  // Printing lays the page out anew; Chart.js does not notice by itself.
  const resize_all = () => charts.forEach(c => c.resize());
  window.addEventListener('beforeprint', resize_all);
  window.addEventListener('afterprint', resize_all);
  if (window.matchMedia) window.matchMedia('print').addEventListener('change', resize_all);

  // When the page was drawn, for whoever times it (bench/html_page_open.py).
  performance.mark('zacc-report-drawn');
  document.documentElement.dataset.ready = 'true';
})();
