// 10,000 log events a second for a few seconds, delivered through the bridge's event dispatch into the
// launch store and the gallery's log view (which draws only the lines in view). Reported: the main
// thread's busy time per second of flood, for the store with its view and, as the reference in the same
// run, for the same events delivered to a listener that does nothing.
import { startLauncher } from "../../tests/e2e/harness.mjs";

const SECONDS = Number(process.argv[2] ?? 3);
const RATE = 10_000;

const flood = `
  const [event, seconds, rate, done] = arguments;
  const bridge = window.__QUORVANE__;
  let sent = 0, busy = 0, tickStart = 0, worst = 0;
  // A tick's work ends with the microtasks it queued (the view renders in one of them).
  const tickEnd = () => {
    const took = performance.now() - tickStart;
    busy += took;
    worst = Math.max(worst, took);
  };
  const t0 = performance.now();
  const tick = () => {
    const elapsed = performance.now() - t0;
    if (elapsed >= seconds * 1000) {
      setTimeout(() => done({ sent, busyMsPerSecond: busy / seconds, worstTickMs: worst }), 200);
      return;
    }
    tickStart = performance.now();
    const due = Math.floor((elapsed / 1000) * rate);
    while (sent < due) {
      bridge.__dispatch(event, JSON.stringify({ level: sent % 50 ? "info" : "warn",
        line: "[12:00:00] [Render thread/INFO]: 청크 로딩 " + sent }));
      sent++;
    }
    queueMicrotask(() => queueMicrotask(() => Promise.resolve().then(tickEnd)));
    setTimeout(tick, 4);
  };
  tick();
`;

const l = await startLauncher();
try {
  await l.navigate("quorvane-app://localhost/gallery.html");
  await l.script("document.getElementById('log-tail').scrollIntoView(); return true");
  // The reference: the same events to an empty listener.
  await l.script("window.__QUORVANE__.listen('bench://nothing', () => {}); return true");
  const reference = await l.asyncScript(flood, ["bench://nothing", SECONDS, RATE]);
  const store = await l.asyncScript(flood, ["launcher://log", SECONDS, RATE]);
  const lines = await l.script("return document.querySelector('#log-tail h2').textContent");
  console.log(JSON.stringify({ seconds: SECONDS, rate: RATE, reference, store, view: lines }, null, 1));
  console.log(
    `log flood: ${store.busyMsPerSecond.toFixed(1)} ms busy per second of flood ` +
      `(reference ${reference.busyMsPerSecond.toFixed(1)} ms, ratio ${(store.busyMsPerSecond / reference.busyMsPerSecond).toFixed(2)}), ` +
      `worst tick ${store.worstTickMs.toFixed(1)} ms`,
  );
} finally {
  await l.stop();
}
