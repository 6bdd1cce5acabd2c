// Keyboard: which browser key does what. What the host's side of it is
// (the key names displays take, the navigation modes) comes from the
// server's tables in the state (state.tables); this file only says which
// browser key stands for which, and the help is drawn from the same rows.

// Browser keys named differently by the host; digits, letters and numpad
// digits follow a rule (Digit1 is KEY1, KeyA is A, Numpad2 is NUMPAD2).
const hostNames = {
  ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT', Minus: 'MINUS', Equal: 'EQUALS',
};
// Keys the host has no name for: their scan codes.
const scanCodes = {
  Escape: 0x01, Backspace: 0x0E, Tab: 0x0F, BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C, Semicolon: 0x27,
  Quote: 0x28, Backquote: 0x29, Backslash: 0x2B, Comma: 0x33, Period: 0x34, Slash: 0x35, Space: 0x39,
  Numpad7: 0x47, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad5: 0x4C, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad3: 0x51,
  Numpad0: 0x52, NumpadDecimal: 0x53, NumpadEnter: 0x9C, NumpadDivide: 0xB5, Home: 0xC7, PageUp: 0xC9, End: 0xCF,
  PageDown: 0xD1, Insert: 0xD2, Delete: 0xD3,
};

// The key for a display: a key name the host knows (keyNames, from the
// server's tables) or a scan code; null when there is none.
export function displayKey(code, keyNames) {
  let name = hostNames[code];
  const m = /^(?:Digit([0-9])|Key([A-Z])|Numpad([0-9]))$/.exec(code);
  if (!name && m) name = m[1] !== undefined ? `KEY${m[1]}` : m[2] ?? `NUMPAD${m[3]}`;
  if (name && keyNames && name in keyNames) return name;
  return code in scanCodes ? scanCodes[code] : null;
}

// Rotation keys: [axis, sign] of the attitude thrusters' rotation levels.
// x > 0 raises the nose, y > 0 turns it left, z > 0 rolls the top to the right.
export const rotationKeys = {
  Numpad2: [0, 1], KeyS: [0, 1], Numpad8: [0, -1], KeyW: [0, -1],
  Numpad4: [1, 1], KeyA: [1, 1], Numpad6: [1, -1], KeyD: [1, -1],
  Numpad3: [2, 1], KeyE: [2, 1], Numpad1: [2, -1], KeyQ: [2, -1],
};
const rotationNames = [['pitch up', 'pitch down'], ['yaw left', 'yaw right'], ['roll right', 'roll left']];

// Navigation modes by their host names (state.tables.navmodes).
export const navKeys = {
  Numpad5: 'killrot', KeyK: 'killrot', BracketLeft: 'prograde', BracketRight: 'retrograde',
  Semicolon: 'normal', Quote: 'antinormal', KeyL: 'level', KeyH: 'holdalt',
};

// The other flying keys: what each does, as the page's handler and its help read it.
export const commandKeys = [
  { codes: ['PageUp', 'NumpadAdd'], act: ['throttle', 'main', 1], help: 'main engine +5 % (Shift +1 %)' },
  { codes: ['PageDown', 'NumpadSubtract'], act: ['throttle', 'main', -1], help: 'main engine −5 % (Shift −1 %)' },
  { codes: ['End'], act: ['cut', 'main'], help: 'main engine off' },
  { codes: ['Insert'], act: ['throttle', 'hover', 1], help: 'hover engines +5 % (Shift +1 %)' },
  { codes: ['Delete'], act: ['throttle', 'hover', -1], help: 'hover engines −5 % (Shift −1 %)' },
  { codes: ['Home'], act: ['cut', 'hover'], help: 'hover engines off' },
  { codes: ['KeyP'], act: ['pause'], help: 'pause or run' },
  { codes: ['KeyR'], act: ['warp', 10], help: 'warp ×10' },
  { codes: ['KeyT'], act: ['warp', 0.1], help: 'warp ÷10' },
  { codes: ['F3'], act: ['next'], help: 'next vessel' },
];

const labels = {
  BracketLeft: '[', BracketRight: ']', Semicolon: ';', Quote: "'", PageUp: 'Page Up', PageDown: 'Page Down',
  NumpadAdd: 'Numpad +', NumpadSubtract: 'Numpad −',
};

// How a key is written for a person: Numpad8 is "Numpad 8", KeyW is "W".
export function keyLabel(code) {
  if (labels[code]) return labels[code];
  const m = /^(?:Key([A-Z])|Numpad([0-9]))$/.exec(code);
  if (m) return m[1] ?? `Numpad ${m[2]}`;
  return code;
}

// What a person reads of the flying keys: [keys, what they do] per row,
// drawn from the tables above; navLabel names a navigation mode.
export function flyingHelp(navLabel) {
  const rows = [];
  const byEffect = (table, effect) => {
    const groups = new Map();
    for (const [code, value] of Object.entries(table)) {
      const key = effect(value);
      groups.set(key, [...(groups.get(key) ?? []), keyLabel(code)]);
    }
    for (const [what, keys] of groups) rows.push([keys.join(', '), what]);
  };
  for (const c of commandKeys) rows.push([c.codes.map(keyLabel).join(', '), c.help]);
  byEffect(rotationKeys, ([axis, sign]) => rotationNames[axis][sign > 0 ? 0 : 1]);
  byEffect(navKeys, (mode) => navLabel(mode));
  return rows;
}
