// Keyboard: browser key codes to the scan codes displays take (the same key
// names as scenario scripts where they have one), and the flying keys.
const named = {
  ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT', Minus: 'MINUS', Equal: 'EQUALS',
  Numpad2: 'NUMPAD2', Numpad4: 'NUMPAD4', Numpad6: 'NUMPAD6', Numpad8: 'NUMPAD8',
};
const scanCodes = {
  Escape: 0x01, Backspace: 0x0E, Tab: 0x0F, BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C, Semicolon: 0x27,
  Quote: 0x28, Backquote: 0x29, Backslash: 0x2B, Comma: 0x33, Period: 0x34, Slash: 0x35, Space: 0x39,
  Numpad7: 0x47, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad5: 0x4C, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad3: 0x51,
  Numpad0: 0x52, NumpadDecimal: 0x53, NumpadEnter: 0x9C, NumpadDivide: 0xB5, Home: 0xC7, PageUp: 0xC9, End: 0xCF,
  PageDown: 0xD1, Insert: 0xD2, Delete: 0xD3,
};

// The key for a display: a script key name or a scan code; null when none.
export function displayKey(code) {
  if (named[code]) return named[code];
  let m = /^Digit([0-9])$/.exec(code);
  if (m) return `KEY${m[1]}`;
  m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  return code in scanCodes ? scanCodes[code] : null;
}

// Rotation keys: [axis, sign] of the attitude thrusters' rotation levels.
// x > 0 raises the nose, y > 0 turns it left, z > 0 rolls the top to the right.
export const rotationKeys = {
  Numpad2: [0, 1], KeyS: [0, 1], Numpad8: [0, -1], KeyW: [0, -1],
  Numpad4: [1, 1], KeyA: [1, 1], Numpad6: [1, -1], KeyD: [1, -1],
  Numpad3: [2, 1], KeyE: [2, 1], Numpad1: [2, -1], KeyQ: [2, -1],
};

export const navKeys = {
  Numpad5: 'killrot', KeyK: 'killrot', BracketLeft: 'prograde', BracketRight: 'retrograde',
  Semicolon: 'normal', Quote: 'antinormal', KeyL: 'level', KeyH: 'holdalt',
};
