// The page's link to the world: one WebSocket that brings the newest state
// and carries commands, each answered by a reply with the command's id.
export class Connection {
  constructor(onState, onLink) {
    this.onState = onState;
    this.onLink = onLink;
    this.nextId = 1;
    this.waiting = new Map();
    this.open();
  }

  open() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    this.ws = new WebSocket(`${scheme}//${location.host}/ws`);
    this.ws.onopen = () => this.onLink(true);
    this.ws.onclose = () => {
      this.onLink(false);
      for (const [, w] of this.waiting) w({ ok: false, error: 'connection lost' });
      this.waiting.clear();
      setTimeout(() => this.open(), 1000);
    };
    this.ws.onmessage = (event) => {
      let message;
      try { message = JSON.parse(event.data); } catch { return; }
      if (message.type === 'state') this.onState(message);
      else if (message.type === 'reply') {
        const w = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (w) w(message);
      }
    };
  }

  // Sends a command; resolves with the reply {ok, error?, message?}.
  send(command) {
    return new Promise((resolve) => {
      if (this.ws.readyState !== WebSocket.OPEN) {
        resolve({ ok: false, error: 'not connected' });
        return;
      }
      const id = this.nextId++;
      this.waiting.set(id, resolve);
      this.ws.send(JSON.stringify({ ...command, id }));
    });
  }
}
