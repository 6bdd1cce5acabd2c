// Live plots of the focus vessel against sim time: altitude, vertical and
// horizontal speed, propellant, delta-v left.
import uPlot from '/vendor/uPlot.esm.js';

const charts = [
  { title: 'Altitude (m)', series: [{ label: 'alt', col: 1, stroke: '#4fc3f7' }] },
  { title: 'Speed (m/s)', series: [{ label: 'vertical', col: 2, stroke: '#7cff8a' }, { label: 'horizontal', col: 3, stroke: '#ffb74d' }] },
  { title: 'Propellant (kg)', series: [{ label: 'propellant', col: 4, stroke: '#e57373' }] },
  { title: 'Delta-v left (m/s)', series: [{ label: 'delta-v', col: 5, stroke: '#ba68c8' }] },
];

const kMaxRows = 4000;

export class Plots {
  constructor(box) {
    this.rows = [];
    this.plots = charts.map((c) => new uPlot({
      title: c.title, width: 200, height: 150, legend: { show: true },
      scales: { x: { time: false } },
      axes: [{ stroke: '#9aa', grid: { stroke: '#223' } }, { stroke: '#9aa', grid: { stroke: '#223' }, size: 72 }],
      series: [{ label: 't (s)' }, ...c.series.map((s) => ({ label: s.label, stroke: s.stroke, width: 1.5 }))],
    }, [[], ...c.series.map(() => [])], box));
    this.pending = false;
  }

  setHistory(rows) { this.rows = rows.slice(-kMaxRows); this.schedule(); }

  add(row) {
    if (!row) return;
    const last = this.rows[this.rows.length - 1];
    if (last && row[0] <= last[0]) {
      if (row[0] < last[0]) this.rows = [];  // the clock went back: a new run
      else return;
    }
    this.rows.push(row);
    if (this.rows.length > kMaxRows) this.rows.splice(0, this.rows.length - kMaxRows);
    this.schedule();
  }

  // Redraws at most once a second.
  schedule() {
    if (this.pending) return;
    this.pending = true;
    setTimeout(() => {
      this.pending = false;
      const t = this.rows.map((r) => r[0]);
      charts.forEach((c, i) => this.plots[i].setData([t, ...c.series.map((s) => this.rows.map((r) => r[s.col]))]));
    }, 1000);
  }
}
