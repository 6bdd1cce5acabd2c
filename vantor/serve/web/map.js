// The map: the focus vessel's ground track on a longitude/latitude chart, or
// a plan view of its orbit over the body, with bases and pads, the impact
// point and the other vessels. Wheel zooms about the pointer, drag pans.
export class MapView {
  constructor(canvas, legend) {
    this.canvas = canvas;
    this.legend = legend;
    this.kind = 'track';
    this.map = null;
    this.reset();
    let drag = null;
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      const f = e.deltaY < 0 ? 1.25 : 0.8;
      const r = canvas.getBoundingClientRect();
      const px = (e.clientX - r.left) * (canvas.width / r.width), py = (e.clientY - r.top) * (canvas.height / r.height);
      this.panX = px - (px - this.panX) * f;
      this.panY = py - (py - this.panY) * f;
      this.zoom *= f;
      this.auto = false;
      this.draw();
    }, { passive: false });
    canvas.addEventListener('pointerdown', (e) => { drag = { x: e.clientX, y: e.clientY }; canvas.setPointerCapture(e.pointerId); });
    canvas.addEventListener('pointermove', (e) => {
      if (!drag) return;
      const r = canvas.getBoundingClientRect();
      this.panX += (e.clientX - drag.x) * (canvas.width / r.width);
      this.panY += (e.clientY - drag.y) * (canvas.height / r.height);
      drag = { x: e.clientX, y: e.clientY };
      this.auto = false;
      this.draw();
    });
    canvas.addEventListener('pointerup', () => { drag = null; });
  }

  // Fit: the view follows the vessel's path until the user zooms or pans.
  reset() { this.zoom = 1; this.panX = 0; this.panY = 0; this.auto = true; this.box = null; this.draw(); }

  // Chart area (degrees) around the path ahead, the vessel and the impact
  // point, at least 6 degrees high, in the canvas's proportions.
  fitTrack(m) {
    const norm = (lng) => ((lng + 540) % 360) - 180;
    const pts = m.track.map(([, lng, lat]) => [norm(lng), lat]);
    if (m.impact) pts.push([norm(m.impact.lng), m.impact.lat]);
    let lng0 = Math.min(...pts.map((p) => p[0])), lng1 = Math.max(...pts.map((p) => p[0]));
    let lat0 = Math.min(...pts.map((p) => p[1])), lat1 = Math.max(...pts.map((p) => p[1]));
    if (!pts.length || lng1 - lng0 > 300) return { lng0: -180, lng1: 180, lat0: -90, lat1: 90 };
    const aspect = this.canvas.width / this.canvas.height;
    let h = Math.max(6, (lat1 - lat0) * 1.3, (lng1 - lng0) * 1.3 / aspect);
    const w = h * aspect;
    const clng = (lng0 + lng1) / 2, clat = (lat0 + lat1) / 2;
    return { lng0: clng - w / 2, lng1: clng + w / 2, lat0: clat - h / 2, lat1: clat + h / 2 };
  }

  setKind(kind) { this.kind = kind; this.reset(); }

  update(map) { this.map = map; this.draw(); }

  // Base transform before zoom and pan: chart degrees or plan metres to pixels.
  project(a, b) {
    const w = this.canvas.width, h = this.canvas.height;
    let x, y;
    if (this.kind === 'track') {
      const box = this.box || { lng0: -180, lng1: 180, lat0: -90, lat1: 90 };
      x = (a - box.lng0) / (box.lng1 - box.lng0) * w;
      y = (box.lat1 - b) / (box.lat1 - box.lat0) * h;
    } else {
      const s = Math.min(w, h) / (2 * this.planExtent);
      x = w / 2 + a * s;
      y = h / 2 - b * s;
    }
    return [x * this.zoom + this.panX, y * this.zoom + this.panY];
  }

  draw() {
    const ctx = this.canvas.getContext('2d');
    const w = this.canvas.width, h = this.canvas.height;
    ctx.fillStyle = '#0b0e12';
    ctx.fillRect(0, 0, w, h);
    const m = this.map;
    this.labels = [];  // name boxes drawn in this frame
    if (!m) {
      ctx.fillStyle = '#889';
      ctx.fillText('no focus vessel', 10, 20);
      return;
    }
    if (this.kind === 'track') {
      if (this.auto || !this.box) this.box = this.fitTrack(m);
      this.drawTrack(ctx, m);
    } else this.drawPlan(ctx, m);
    const focus = m.plan.vessels.find((v) => v.focus);
    let text = `${m.body.name}`;
    if (focus) text += ` · ${focus.name} ${focus.lng.toFixed(3)}° E ${focus.lat.toFixed(3)}° N`;
    if (m.impact) text += ` · impact in ${m.impact.t.toFixed(0)} s at ${m.impact.lng.toFixed(2)}° E ${m.impact.lat.toFixed(2)}° N`;
    this.legend.textContent = text;
  }

  line(ctx, points, color, width, dash = []) {
    ctx.strokeStyle = color;
    ctx.lineWidth = width;
    ctx.setLineDash(dash);
    ctx.beginPath();
    let last = null;
    for (const [a, b] of points) {
      const p = this.project(a, b);
      // A jump across the date line starts a new piece on the chart.
      if (last === null || (this.kind === 'track' && Math.abs(a - last) > 180)) ctx.moveTo(p[0], p[1]);
      else ctx.lineTo(p[0], p[1]);
      last = a;
    }
    ctx.stroke();
    ctx.setLineDash([]);
  }

  mark(ctx, a, b, color, r, label) {
    const [x, y] = this.project(a, b);
    ctx.fillStyle = color;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    ctx.fill();
    if (label) this.label(ctx, label, x, y, r);
  }

  // A mark's name beside it, at the first spot around the mark (up right, down
  // right, up left, down left, then further down or up) where it covers no
  // name drawn before in this frame and stays on the canvas; else the first
  // spot that covers no name, else the last spot.
  label(ctx, text, x, y, r) {
    ctx.font = '11px sans-serif';
    const w = ctx.measureText(text).width, h = 11, gap = r + 3;
    const spots = [[x + gap, y - r - 1], [x + gap, y + r + h], [x - gap - w, y - r - 1], [x - gap - w, y + r + h]];
    for (let k = 1; k <= 4; k++) spots.push([x + gap, y + r + h + k * (h + 2)], [x + gap, y - r - 1 - k * (h + 2)]);
    const box = ([lx, ly]) => ({ x0: lx - 1, x1: lx + w + 1, y0: ly - h, y1: ly + 2 });
    const free = (b) => this.labels.every((o) => b.x1 <= o.x0 || o.x1 <= b.x0 || b.y1 <= o.y0 || o.y1 <= b.y0);
    const inside = (b) => b.x0 >= 0 && b.y0 >= 0 && b.x1 <= this.canvas.width && b.y1 <= this.canvas.height;
    const at = spots.find((s) => free(box(s)) && inside(box(s))) ?? spots.find((s) => free(box(s))) ??
      spots[spots.length - 1];
    this.labels.push({ ...box(at), text });
    if (at !== spots[0]) {
      // A name moved away from its mark keeps a thin line to it.
      ctx.strokeStyle = ctx.fillStyle;
      ctx.lineWidth = 0.5;
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.lineTo(at[0] < x ? at[0] + w : at[0], at[1] - h / 2);
      ctx.stroke();
    }
    ctx.fillText(text, at[0], at[1]);
  }

  drawTrack(ctx, m) {
    ctx.strokeStyle = '#1f2a36';
    ctx.lineWidth = 1;
    // Grid lines every 30, 10, 5 or 1 degrees, by the span shown.
    const span = (this.box.lng1 - this.box.lng0) / this.zoom;
    const step = span > 120 ? 30 : span > 40 ? 10 : span > 15 ? 5 : 1;
    for (let lng = -180; lng <= 180; lng += step) this.line(ctx, [[lng, -90], [lng, 90]], '#1f2a36', 1);
    for (let lat = -90; lat <= 90; lat += step) this.line(ctx, [[-180, lat], [180, lat]], lat === 0 ? '#2c3b4b' : '#1f2a36', 1);
    ctx.fillStyle = '#5a6675';
    ctx.font = '10px sans-serif';
    for (let lng = -180; lng <= 180; lng += step) {
      const [x] = this.project(lng, 0);
      if (x > 0 && x < this.canvas.width - 20) ctx.fillText(`${lng}°`, x + 2, this.canvas.height - 4);
    }
    const norm = (lng) => ((lng + 540) % 360) - 180;
    for (const b of m.bases) {
      this.mark(ctx, norm(b.lng), b.lat, '#e0b040', 3, b.name);
      b.pads.forEach(([lng, lat]) => this.mark(ctx, norm(lng), lat, '#f0d080', 1.5));
    }
    this.line(ctx, m.track.map(([, lng, lat]) => [norm(lng), lat]), '#4fc3f7', 1.5);
    if (m.impact) this.mark(ctx, norm(m.impact.lng), m.impact.lat, '#ff5252', 4, 'impact');
    for (const v of m.plan.vessels) this.mark(ctx, norm(v.lng), v.lat, v.focus ? '#7cff8a' : '#c0c8d0', v.focus ? 4 : 3, v.name);
  }

  drawPlan(ctx, m) {
    let extent = m.body.radius * 1.1;
    for (const [x, y] of m.plan.orbit) extent = Math.max(extent, Math.hypot(x, y) * 1.05);
    this.planExtent = extent;
    const [cx, cy] = this.project(0, 0);
    const [ex] = this.project(m.body.radius, 0);
    ctx.fillStyle = '#2a2f36';
    ctx.strokeStyle = '#556070';
    ctx.beginPath();
    ctx.arc(cx, cy, Math.abs(ex - cx), 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();
    this.line(ctx, m.plan.orbit, '#4fc3f7', 1.5);
    if (m.impact && m.plan.orbit.length) {
      const [x, y] = m.plan.orbit[m.plan.orbit.length - 1];
      this.mark(ctx, x, y, '#ff5252', 4, 'impact');
    }
    for (const v of m.plan.vessels) this.mark(ctx, v.x, v.y, v.focus ? '#7cff8a' : '#c0c8d0', v.focus ? 4 : 3, v.name);
  }
}
