// The cockpit page: displays with their buttons, flight controls, map,
// plots, dialogs, input box and event log, all drawn from the state the
// world publishes; every action is a command sent over the connection.
import { Connection } from '/connection.js';
import { displayKey, rotationKeys, navKeys, commandKeys, flyingHelp, keyLabel } from '/keys.js';
import { MapView } from '/map.js';
import { Plots } from '/plots.js';

const $ = (id) => document.getElementById(id);

// An address with the access token in it set the page's cookie: the token
// need not stay in the address bar (nor in the history).
if (new URLSearchParams(location.search).has('token')) history.replaceState(null, '', location.pathname);

let state = null;
let keyboardSlot = null;  // display that has the keyboard, or null: flying keys
const rotation = [0, 0, 0];
const heldKeys = new Set();
const units = new Map();  // slot -> {root, img, buttons, mode, ...}

// What tests and the latency benchmark read.
const stats = { states: 0, imageLoads: 0, lastImageLoadAt: 0, images: {} };
window.cockpit = { stats, get state() { return state; }, send: (c) => connection.send(c) };

const connection = new Connection(onState, (up) => {
  $('link').textContent = up ? 'live' : 'reconnecting';
  $('link').className = up ? 'good' : 'bad';
  if (up) fetch('/api/history').then((r) => r.json()).then((rows) => plots.setHistory(rows)).catch(() => {});
});
const map = new MapView($('map'), $('map-legend'));
const plots = new Plots($('plots'));
Object.assign(window.cockpit, { map, plots });

function toast(text) {
  const t = $('toast');
  t.textContent = text;
  t.hidden = false;
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => { t.hidden = true; }, 4000);
}

async function send(command) {
  const reply = await connection.send(command);
  if (!reply.ok) toast(reply.error || 'refused');
  return reply;
}

function clock(t) {
  const cs = Math.round(t * 100);
  const p = (n) => String(n).padStart(2, '0');
  return `T+ ${p(Math.floor(cs / 360000))}:${p(Math.floor(cs / 6000) % 60)}:${p(Math.floor(cs / 100) % 60)}.${p(cs % 100)}`;
}

// --- displays ---------------------------------------------------------------

function makeUnit(slot) {
  const root = document.createElement('div');
  root.className = 'unit';
  root.dataset.slot = slot;
  root.tabIndex = 0;
  const head = document.createElement('div');
  head.className = 'unit-head';
  const name = document.createElement('span');
  name.textContent = slot.toUpperCase();
  const mode = document.createElement('select');
  mode.className = 'mode';
  mode.title = 'display mode';
  mode.addEventListener('change', () => send({ cmd: 'mode', display: slot, mode: mode.value }));
  const close = document.createElement('button');
  close.className = 'close';
  close.textContent = '×';
  close.title = 'close this display';
  close.addEventListener('click', () => send({ cmd: 'close', display: slot }));
  head.append(name, mode, close);
  const face = document.createElement('div');
  face.className = 'face';
  const img = document.createElement('img');
  img.alt = `${slot} display`;
  img.draggable = false;
  img.addEventListener('load', () => {
    stats.imageLoads++;
    stats.lastImageLoadAt = performance.now();
    stats.images[slot] = img.src;
  });
  face.append(img);
  const buttons = [];
  for (let b = 0; b < 12; b++) {
    const btn = document.createElement('button');
    btn.className = 'mfd-btn';
    btn.dataset.button = b;
    const release = () => {
      if (!btn.classList.contains('down')) return;
      btn.classList.remove('down');
      send({ cmd: 'button', display: slot, button: b, event: 'release' });
    };
    btn.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      setKeyboard(slot);
      btn.classList.add('down');
      stats.lastPressAt = performance.now();
      send({ cmd: 'button', display: slot, button: b, event: 'hold' });
    });
    btn.addEventListener('pointerup', release);
    btn.addEventListener('pointerleave', release);
    // Keyboard activation (Enter or Space on a focused button) is a press.
    btn.addEventListener('click', (e) => {
      if (e.detail === 0) send({ cmd: 'button', display: slot, button: b, event: 'press' });
    });
    face.append(btn);
    buttons.push(btn);
  }
  root.append(head, face);
  root.addEventListener('mousedown', () => setKeyboard(slot));
  $('displays').append(root);
  return { root, img, buttons, mode, face, version: -1 };
}

function setKeyboard(slot) {
  keyboardSlot = slot;
  for (const [s, u] of units) u.root.classList.toggle('keyboard', s === slot);
}

function renderDisplays(s) {
  const open = new Set(s.displays.map((d) => d.slot));
  for (const [slot, u] of units) {
    if (!open.has(slot)) {
      u.root.remove();
      units.delete(slot);
      if (keyboardSlot === slot) keyboardSlot = null;
    }
  }
  for (const d of s.displays) {
    let u = units.get(d.slot);
    if (!u) {
      u = makeUnit(d.slot);
      units.set(d.slot, u);
    }
    if (u.modes !== s.modes.join('\n')) {
      u.modes = s.modes.join('\n');
      u.mode.replaceChildren(...s.modes.map((m) => new Option(m, m)));
    }
    if (document.activeElement !== u.mode) u.mode.value = d.mode;
    u.root.dataset.mode = d.mode;
    u.face.style.width = `${d.width}px`;
    u.face.style.height = `${d.height}px`;
    if (d.image && d.version !== u.version) {
      u.version = d.version;
      u.img.src = d.image;
    }
    u.root.dataset.text = d.text.join('\n');
    d.buttons.forEach((b, i) => {
      const btn = u.buttons[i];
      Object.assign(btn.style, { left: `${b.x}px`, top: `${b.y}px`, width: `${b.w}px`, height: `${b.h}px` });
      btn.dataset.label = b.label;
      btn.setAttribute('aria-label', b.label || `button ${i + 1}`);
      btn.title = b.menu ? `${b.label}: ${b.menu}` : b.label;
      btn.disabled = !b.label;
    });
  }
  setKeyboard(keyboardSlot);
  // Slots free for a new display, and the modes to open there.
  const free = s.tables.slots.filter((x) => !open.has(x));
  const addSlot = $('add-slot');
  if (addSlot.dataset.free !== free.join()) {
    addSlot.dataset.free = free.join();
    addSlot.replaceChildren(...free.map((x) => new Option(x, x)));
  }
  const addMode = $('add-mode');
  if (addMode.dataset.modes !== s.modes.join()) {
    addMode.dataset.modes = s.modes.join();
    addMode.replaceChildren(...s.modes.map((m) => new Option(m, m)));
  }
  $('display-add').hidden = free.length === 0 || s.modes.length === 0;
}

// --- dialogs and the input box ----------------------------------------------

const kDialogUnitPx = 1.75;

function renderDialogs(s) {
  const box = $('dialogs');
  const key = JSON.stringify(s.dialogs.map((d) => [d.handle, d.controls.map((c) => [c.id, c.kind, c.enabled])]));
  if (box.dataset.key !== key) {
    box.dataset.key = key;
    box.replaceChildren(...s.dialogs.map(makeDialog));
  }
  // Live values, except in a field being edited.
  for (const d of s.dialogs) {
    for (const c of d.controls) {
      const el = box.querySelector(`[data-handle="${d.handle}"] [data-control="${c.id}"]`);
      if (!el || el === document.activeElement || el.dataset.edited) continue;
      if (c.kind === 'edit') el.value = c.text;
      else if (c.kind === 'checkbox') el.querySelector('input').checked = c.checked;
      else if (c.kind !== 'group') el.textContent = c.text;
    }
  }
}

function makeDialog(d) {
  const form = document.createElement('form');
  form.className = 'dialog';
  form.dataset.handle = d.handle;
  form.style.width = `${d.w * kDialogUnitPx}px`;
  const caption = document.createElement('div');
  caption.className = 'dialog-caption';
  caption.textContent = d.caption;
  const body = document.createElement('div');
  body.className = 'dialog-body';
  body.style.height = `${d.h * kDialogUnitPx}px`;
  // Edits go to the dialog when they change, and before any button acts.
  const flushEdits = async () => {
    for (const input of body.querySelectorAll('input[data-edited]')) {
      delete input.dataset.edited;
      await send({ cmd: 'dialog', action: 'type', control: Number(input.dataset.control), text: input.value });
    }
  };
  for (const c of d.controls) {
    let el;
    if (c.kind === 'edit') {
      el = document.createElement('input');
      el.value = c.text;
      el.addEventListener('input', () => { el.dataset.edited = '1'; });
      el.addEventListener('change', flushEdits);
    } else if (c.kind === 'checkbox') {
      el = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = c.checked;
      box.addEventListener('change', async () => {
        await flushEdits();
        send({ cmd: 'dialog', action: box.checked ? 'check' : 'uncheck', control: c.id });
      });
      el.append(box, document.createTextNode(' ' + c.text));
    } else if (c.kind === 'button') {
      el = document.createElement('button');
      el.type = 'button';
      el.textContent = c.text;
      // Held down, the button shows pushed to the module (as a held mouse
      // button does); let go over it, it is clicked.
      el.addEventListener('pointerdown', () => {
        el.dataset.held = '1';
        send({ cmd: 'dialog', action: 'hold', control: c.id });
      });
      el.addEventListener('pointerleave', () => {
        if (!el.dataset.held) return;
        delete el.dataset.held;
        send({ cmd: 'dialog', action: 'release', control: c.id });
      });
      el.addEventListener('click', async () => {
        if (el.dataset.held) {
          delete el.dataset.held;
          send({ cmd: 'dialog', action: 'release', control: c.id });
        }
        await flushEdits();
        send({ cmd: 'dialog', action: 'click', control: c.id });
      });
    } else if (c.kind === 'group') {
      el = document.createElement('fieldset');
      const legend = document.createElement('legend');
      legend.textContent = c.text;
      el.append(legend);
    } else {
      el = document.createElement('span');
      el.textContent = c.text;
      if (c.kind === 'label_right') el.style.textAlign = 'right';
    }
    el.dataset.control = c.id;
    el.classList.add(`dlg-${c.kind}`);
    if (!c.enabled) el.setAttribute('disabled', '');
    Object.assign(el.style, {
      left: `${c.x * kDialogUnitPx}px`, top: `${c.y * kDialogUnitPx}px`,
      width: `${c.w * kDialogUnitPx}px`, height: `${c.h * kDialogUnitPx}px`,
    });
    body.append(el);
  }
  // Enter is the dialog's OK.
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    await flushEdits();
    send({ cmd: 'dialog', action: 'click', control: 1 });
  });
  form.append(caption, body);
  return form;
}

function renderInputBox(s) {
  const form = $('inputbox');
  const open = !!s.input;
  if (open && form.hidden) {
    $('inputbox-text').value = s.input.text;
    form.hidden = false;
    $('inputbox-text').focus();
  }
  if (!open) form.hidden = true;
  if (open) $('inputbox-title').textContent = s.input.title;
}

$('inputbox').addEventListener('submit', async (e) => {
  e.preventDefault();
  const reply = await send({ cmd: 'input', text: $('inputbox-text').value });
  if (reply.ok) $('inputbox').hidden = true;
});
$('inputbox-cancel').addEventListener('click', () => send({ cmd: 'input_cancel' }));

// --- flight -------------------------------------------------------------------

function renderFlight(s) {
  const v = s.vessels.find((x) => x.focus);
  const focus = $('focus');
  const names = s.vessels.map((x) => x.name).join();
  if (focus.dataset.names !== names) {
    focus.dataset.names = names;
    focus.replaceChildren(...s.vessels.map((x) => new Option(x.name, x.name)));
  }
  if (document.activeElement !== focus) focus.value = s.focus;
  if (!v) {
    $('readout').textContent = 'no vessel';
    return;
  }
  const f = (x, d = 1) => Number(x).toFixed(d);
  const rows = [
    ['Vessel', `${v.name} (${v.class})`],
    ['Status', v.crashed ? 'CRASHED' : v.landed ? `landed${v.base ? ` at ${v.base}${v.pad ? ` pad ${v.pad}` : ''}` : ''}` : `in flight over ${v.body}`],
    ['Altitude', `${f(v.alt, 0)} m`],
    ['Vertical speed', `${f(v.vs)} m/s`],
    ['Ground speed', `${f(v.hs)} m/s`],
    ['Orbit', v.apoapsis_alt < 0 ? 'open' : `${f(v.apoapsis_alt / 1000)} × ${f(v.periapsis_alt / 1000)} km`],
    ['Pitch · heading · bank', `${f(v.pitch)}° · ${f(v.heading)}° · ${f(v.bank)}°`],
    ['Position', `${f(v.lng, 4)}° E ${f(v.lat, 4)}° N`],
    ['Propellant', `${f(v.propellant, 0)} kg`],
    ['Delta-v left · used', `${f(v.dv_left, 0)} · ${f(v.dv_used, 0)} m/s`],
  ];
  const table = document.createElement('table');
  for (const [k, val] of rows) {
    const tr = table.insertRow();
    tr.insertCell().textContent = k;
    tr.insertCell().textContent = val;
  }
  $('readout').replaceChildren(table);
  for (const [group, level] of [['main', v.main], ['hover', v.hover]]) {
    const slider = $(`thr-${group}`);
    if (document.activeElement !== slider) slider.value = Math.round(level * 100);
    $(`thr-${group}-v`).textContent = `${Math.round(level * 100)} %`;
  }
  for (const b of document.querySelectorAll('#navmodes button'))
    b.classList.toggle('on', v.navmodes.includes(Number(b.dataset.number)));
}

// The controls built from the server's tables, once they come: a button
// per navigation mode, and the help of the flying keys.
function renderTables(tables) {
  const key = JSON.stringify(tables.navmodes);
  const box = $('navmodes');
  if (box.dataset.key === key) return;
  box.dataset.key = key;
  const keysOf = (mode) => Object.keys(navKeys).filter((code) => navKeys[code] === mode).map(keyLabel);
  box.replaceChildren(...tables.navmodes.map((m) => {
    const b = document.createElement('button');
    b.dataset.nav = m.name;
    b.dataset.number = m.number;
    b.textContent = m.label;
    const keys = keysOf(m.name);
    b.title = keys.length ? `${m.label} (${keys.join(' / ')})` : m.label;
    b.addEventListener('click', () => send({ cmd: 'navmode', mode: m.name, on: 'toggle' }));
    return b;
  }));
  const label = (name) => tables.navmodes.find((m) => m.name === name)?.label ?? name;
  const table = $('keys-help-table');
  table.replaceChildren();
  for (const [keys, what] of flyingHelp(label)) {
    const tr = table.insertRow();
    tr.insertCell().textContent = keys;
    tr.insertCell().textContent = what;
  }
}

function throttle(group, level) {
  level = Math.round(Math.min(1, Math.max(0, level)) * 100) / 100;
  if (group in asked) {
    asked[group] = level;
    clearTimeout(asked.timer);
    asked.timer = setTimeout(() => { asked.main = null; asked.hover = null; }, 1500);
  }
  $(`thr-${group}`).value = Math.round(level * 100);
  return send({ cmd: 'throttle', group, level });
}

for (const group of ['main', 'hover', 'retro'])
  $(`thr-${group}`).addEventListener('input', (e) => throttle(group, e.target.value / 100));

$('pause').addEventListener('click', () => send({ cmd: 'pause', paused: !state?.paused }));
$('warp').addEventListener('change', (e) => send({ cmd: 'warp', warp: Number(e.target.value) }));
$('focus').addEventListener('change', (e) => send({ cmd: 'focus', vessel: e.target.value }));
$('view').addEventListener('change', (e) => send({ cmd: 'view', view: e.target.value }));
$('commands').addEventListener('change', (e) => {
  if (e.target.value) send({ cmd: 'command', label: e.target.value });
  e.target.value = '';
});
$('add-open').addEventListener('click', () => send({ cmd: 'mode', display: $('add-slot').value, mode: $('add-mode').value }));
$('map-kind').addEventListener('change', (e) => map.setKind(e.target.value));
$('map-reset').addEventListener('click', () => map.reset());

// The level last asked for (keys repeat faster than states arrive), else the vessel's.
const asked = { main: null, hover: null };
function level(group, v) { return asked[group] ?? v?.[group] ?? 0; }

function stepWarp(factor) {
  const now = state ? state.warp : 1;
  const next = Math.min(10000, Math.max(1, Math.round(now * factor)));
  send({ cmd: 'warp', warp: next });
}

function nextVessel() {
  if (!state || state.vessels.length < 2) return;
  const i = state.vessels.findIndex((v) => v.focus);
  send({ cmd: 'focus', vessel: state.vessels[(i + 1) % state.vessels.length].name });
}

function typing(e) {
  const t = e.target;
  return t instanceof HTMLInputElement && t.type !== 'range' && t.type !== 'checkbox' || t instanceof HTMLSelectElement;
}

document.addEventListener('keydown', (e) => {
  if (typing(e) || e.ctrlKey || e.altKey || e.metaKey) return;
  if (e.code === 'Escape') {
    setKeyboard(null);
    return;
  }
  if (keyboardSlot !== null) {
    const key = displayKey(e.code, state?.tables.keys);
    if (key === null) return;
    e.preventDefault();
    send({ cmd: 'keys', display: keyboardSlot, keys: [key] });
    return;
  }
  const command = commandKeys.find((c) => c.codes.includes(e.code));
  if (e.code in rotationKeys) {
    if (!heldKeys.has(e.code)) {
      heldKeys.add(e.code);
      const [axis, sign] = rotationKeys[e.code];
      rotation[axis] = sign;
      send({ cmd: 'rot', levels: [...rotation] });
    }
  } else if (e.code in navKeys) send({ cmd: 'navmode', mode: navKeys[e.code], on: 'toggle' });
  else if (command) act(command.act, e.shiftKey);
  else return;
  e.preventDefault();
});

// One of the command keys' acts (keys.js).
function act([what, arg, sign], fine) {
  const v = state?.vessels.find((x) => x.focus);
  const notch = fine ? 0.01 : 0.05;  // throttle step
  if (what === 'throttle') throttle(arg, level(arg, v) + sign * notch);
  else if (what === 'cut') throttle(arg, 0);
  else if (what === 'pause') send({ cmd: 'pause', paused: !state?.paused });
  else if (what === 'warp') stepWarp(arg);
  else if (what === 'next') nextVessel();
}

document.addEventListener('keyup', (e) => {
  if (!heldKeys.has(e.code)) return;
  heldKeys.delete(e.code);
  const [axis] = rotationKeys[e.code];
  rotation[axis] = 0;
  for (const k of heldKeys) {
    const [a, sign] = rotationKeys[k];
    if (a === axis) rotation[axis] = sign;
  }
  send({ cmd: 'rot', levels: [...rotation] });
});

// --- log and clock --------------------------------------------------------------

function renderLog(s) {
  const list = $('log');
  if (list.dataset.count === String(s.log.length) && list.dataset.last === (s.log.at(-1)?.text ?? '')) return;
  list.dataset.count = s.log.length;
  list.dataset.last = s.log.at(-1)?.text ?? '';
  list.replaceChildren(...s.log.slice().reverse().map((l) => {
    const li = document.createElement('li');
    li.className = `log-${l.kind} ${l.good ? 'good' : 'bad'}`;
    li.textContent = `${clock(l.t)}  ${l.text}`;
    return li;
  }));
  $('debug').textContent = s.debug ? `debug: ${s.debug}` : '';
}

function onState(s) {
  state = s;
  stats.states++;
  $('title').textContent = s.title || 'Vantor cockpit';
  $('clock').textContent = `${clock(s.t)}  MJD ${s.mjd.toFixed(5)}`;
  $('pause').textContent = s.paused ? 'Run' : 'Pause';
  $('pause').classList.toggle('on', s.paused);
  $('warp-now').textContent = `×${s.warp >= 1 ? Math.round(s.warp) : s.warp}`;
  const warp = $('warp');
  if (document.activeElement !== warp) {
    const option = [...warp.options].find((o) => Number(o.value) === s.warp);
    warp.value = option ? option.value : '';
  }
  if (document.activeElement !== $('view')) $('view').value = s.view;
  const commands = $('commands');
  if (commands.dataset.list !== s.commands.join('\n')) {
    commands.dataset.list = s.commands.join('\n');
    commands.replaceChildren(new Option('Commands…', ''), ...s.commands.map((c) => new Option(c, c)));
  }
  renderTables(s.tables);
  renderDisplays(s);
  renderDialogs(s);
  renderInputBox(s);
  renderFlight(s);
  renderLog(s);
  map.update(s.map);
  plots.add(s.sample);
}
