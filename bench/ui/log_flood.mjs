// 10,000 log events a second for a few seconds, delivered as the shell delivers them (batches of the
// events that are waiting, through the bridge's event dispatch) into the launch store and a log view:
// the gallery's short tail of the log, then the log drawer of the launcher's own Play page, signed in
// (both draw only the lines in view). Reported, for the store with its view and, as the reference in the same run, for the same
// events delivered to a listener that does nothing: the time the page's main thread is blocked per
// second of flood (goal: under 100 ms), as the sum of
// - dispatch: the ticks that dispatch the batches (their texts made beforehand, as the backend sends
//   them), with the microtasks they queue;
// - timers: every timer callback of the page with its microtasks (the store's batched flush and the
//   view's render that follows it);
// - frames: for each frame, from its animation-frame callbacks until a timer set there runs, less the
//   work above that ran meanwhile (style, layout and paint of the frame).
// The engine's clock has a resolution of one millisecond; the sums are of many short spans whose start
// falls anywhere in a millisecond, so they come out right on average.
import { waitFor } from "../../tests/e2e/harness.mjs";
import { startSignedIn } from "./signed_in.mjs";

const SECONDS = Number(process.argv[2] ?? 3);
// The reference and the flood take turns this many times; the medians are reported (the machine may be busy).
const ROUNDS = Number(process.argv[3] ?? 3);
const RATE = 10_000;

const flood = `
  const [event, seconds, rate, done] = arguments;
  const bridge = window.__QUORVANE__;
  const plainTimeout = (window.__benchPlainTimeout ??= window.setTimeout.bind(window));
  let sent = 0, dispatchMs = 0, timerMs = 0, frameMs = 0, worst = 0, measuring = true;
  // The batches are the backend's work, made before the clock starts: the shell delivers the events that
  // are waiting as one array of names and payloads (here 4 ms of flood each, what arrives between ticks).
  const PER_BATCH = Math.max(1, Math.round(rate / 250));
  const batches = Array.from({ length: Math.ceil((seconds * rate) / PER_BATCH) + 1 }, (_, b) => {
    const list = [];
    for (let i = b * PER_BATCH; i < (b + 1) * PER_BATCH; i++)
      list.push(event, { level: i % 50 ? "info" : "warn", line: "[12:00:00] [Render thread/INFO]: 청크 로딩 " + i });
    return JSON.stringify(list);
  });
  // A span of work ends with the microtasks it queued (a store change renders in one of them).
  const timed = (work, add) => {
    const start = performance.now();
    try {
      work();
    } finally {
      queueMicrotask(() => queueMicrotask(() => Promise.resolve().then(() => {
        const took = performance.now() - start;
        worst = Math.max(worst, took);
        add(took);
      })));
    }
  };
  window.setTimeout = (callback, ms, ...args) =>
    plainTimeout(() => (measuring ? timed(() => callback(...args), (d) => (timerMs += d)) : callback(...args)), ms);
  const frame = () => {
    if (!measuring) return;
    const start = performance.now();
    const before = dispatchMs + timerMs;
    plainTimeout(() => (frameMs += Math.max(0, performance.now() - start - (dispatchMs + timerMs - before))), 0);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const t0 = performance.now();
  const tick = () => {
    const elapsed = performance.now() - t0;
    if (elapsed >= seconds * 1000) {
      // Measured on until the last flush and its frame are through.
      plainTimeout(() => {
        measuring = false;
        window.setTimeout = plainTimeout;
        const perSecond = 1000 / (performance.now() - t0);
        done({ sent, blockedMsPerSecond: (dispatchMs + timerMs + frameMs) * perSecond,
               dispatchMsPerSecond: dispatchMs * perSecond, timerMsPerSecond: timerMs * perSecond,
               frameMsPerSecond: frameMs * perSecond, longestSpanMs: worst });
      }, 200);
      return;
    }
    timed(() => {
      const due = Math.min(batches.length, Math.floor((elapsed / 1000) * rate / PER_BATCH));
      while (sent < due * PER_BATCH) {
        bridge.__dispatchAll(batches[sent / PER_BATCH]);
        sent += PER_BATCH;
      }
    }, (d) => (dispatchMs += d));
    plainTimeout(tick, 4);
  };
  tick();
`;

const { l, close } = await startSignedIn();
const parts = (r) =>
  `dispatch ${r.dispatchMsPerSecond.toFixed(1)}, timers ${r.timerMsPerSecond.toFixed(1)}, ` +
  `frames ${r.frameMsPerSecond.toFixed(1)}`;
// One page: the reference (the same events to an empty listener) and the flood into the launch store and
// the page's log view, in turns; the round with the median blocked time of each is reported.
async function measure(name, open, count) {
  await open();
  await l.script("window.__QUORVANE__.listen('bench://nothing', () => {}); return true");
  const runs = { reference: [], store: [] };
  for (let i = 0; i < ROUNDS; i++) {
    runs.reference.push(await l.asyncScript(flood, ["bench://nothing", SECONDS, RATE]));
    runs.store.push(await l.asyncScript(flood, ["launcher://log", SECONDS, RATE]));
  }
  const median = (list) => list.slice().sort((a, b) => a.blockedMsPerSecond - b.blockedMsPerSecond)[list.length >> 1];
  const reference = median(runs.reference);
  const store = median(runs.store);
  const lines = await l.script(count);
  console.log(JSON.stringify({ name, seconds: SECONDS, rate: RATE, rounds: runs, view: lines }, null, 1));
  console.log(
    `${name}: ${store.blockedMsPerSecond.toFixed(1)} ms blocked per second of flood (${parts(store)}); ` +
      `reference ${reference.blockedMsPerSecond.toFixed(1)} ms (${parts(reference)}); ratio ` +
      `${(store.blockedMsPerSecond / reference.blockedMsPerSecond).toFixed(2)}; ` +
      `longest span ${Math.max(...runs.store.map((r) => r.longestSpanMs)).toFixed(1)} ms; medians of ${ROUNDS}; goal under 100 ms`,
  );
}
try {
  // The launch store with the gallery's short tail of the log.
  await measure(
    "log flood (store)",
    async () => {
      await l.navigate("quorvane-app://localhost/gallery.html");
      await l.script("document.getElementById('log-tail').scrollIntoView(); return true");
    },
    "return document.querySelector('#log-tail h2').textContent",
  );
  // The launcher's own page, signed in, on the Play page with its log drawer opened from the "더 보기" menu,
  // open and following the end (its list draws only the rows in view).
  await measure(
    "log flood (Play page's log drawer)",
    async () => {
      await l.command("POST", "/window/rect", { width: 1100, height: 760 });
      await l.navigate("quorvane-app://localhost/index.html");
      await waitFor(() => l.script("const b = document.querySelector('.lcr-more > button'); b?.click(); return !!b"), 20000, "the Play page's menu");
      await waitFor(
        () => l.script("[...document.querySelectorAll('.lcr-more-item')].find((i) => i.textContent === '실행 로그')?.click(); return !!document.querySelector('.lcr-log-drawer')"),
        5000,
        "the log drawer",
      );
    },
    "return [document.querySelector('.lcr-log-drawer-count').textContent, document.querySelectorAll('.lcr-logline').length].join(' / ')",
  );
} finally {
  await close();
}
