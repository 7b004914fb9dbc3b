// Drives the real launcher through WebKitWebDriver, for end-to-end tests and timings.
//
// Run every script that uses it through run.sh, which gives it a display (its own Xvfb), a private D-Bus
// session (dbus-run-session) and private HOME / XDG folders in a temporary folder that it removes again:
//
//   tests/e2e/run.sh node tests/e2e/shell.test.mjs
//
// The program is found in QV_LAUNCHER_BIN (set by ctest; run.sh needs it too).
//
//   const l = await startLauncher({ env: { EXTRA: "1" }, args: ["ostrel-launcher://x"] });  // extra env / arguments
//   await l.invoke("get_settings", {})      -> { ok: true, value } or { ok: false, error }  (never throws)
//   const run = await l.begin("login"); … await run.settle()  // the same, started now and answered later
//   await l.record("deep-link://new-url")   // starts recording that event in the page
//   await l.events("deep-link://new-url")   -> the payloads recorded so far, in order
//   await l.waitForEvent(name, n, ms)       -> waits until n payloads were recorded
//   await l.script("return document.title") // runs a synchronous script in the page
//   await l.asyncScript("arguments[0](42)") // runs an asynchronous script (last argument: done callback)
//   await l.startAgain(["ostrel-launcher://x"])  // a second start of the program; resolves with its exit
//   await l.runInSession("secret-tool", [...])   // any command in the same D-Bus session and environment
//   await l.closeWindow()                   // closes the window as its user would
//   l.pid, l.env                            // the program's process id and environment
//   await l.command("GET", "/screenshot")   // any WebDriver command of the session (path after /session/<id>)
//   await l.screenshot()                    // the page as PNG bytes (a Buffer)
//   await l.navigate("quorvane-app://localhost/x.html")   // loads another page of the app origin
//   await l.stop()                          // ends the WebDriver session, the program and the driver
//   const l = await attachLauncher({ base, sid, pid })  // the same for a session another process started
//
//   await waitFor(() => existsSync(f), 5000, "the file")  -> the check's first true value
//   await runProgram("secret-tool", [...], "secret")  -> { code, out, err }  (input on its standard input)
//   await fakeControl(port, "POST", "/__push", "text:x") -> the answer's JSON value (null when empty), from a
//                                           fake's control path over TLS with the loopback build's test CA
//   const ms = await startMicrosoftFake(port, caDir)  -> the fake Microsoft services (QV_FAKE_MICROSOFT_BIN),
//                                           polled every second; ms.kill() ends it
//   await pressKeys(l, KEY.tab, [KEY.shift, KEY.tab]) // key presses through WebDriver; an array is held together
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import https from "node:https";
import net from "node:net";
import { join } from "node:path";

export const launcherBin = process.env.QV_LAUNCHER_BIN;

// What each WebKitWebDriver of this run printed, the program's own standard error included. A run that ends
// with a failure prints the end of each, so that a program that crashed or quit under a test says why.
const driverLogs = [];
process.on("exit", (code) => {
  if (!code && !process.exitCode) return;
  for (const { label, log } of driverLogs) {
    const tail = log().split("\n").slice(-80).join("\n").trim();
    if (tail) process.stderr.write(`--- ${label}: the driver's and the program's output (end)\n${tail}\n`);
  }
});

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `check` until it gives a true value (which it resolves with) or `ms` have passed; a check that throws
// counts as not yet, and its last error is named in the time-out.
export async function waitFor(check, ms, what) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      const v = await check();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await sleep(25);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

// Runs a program with `input` on its standard input and resolves with its exit code and output.
export function runProgram(cmd, args, input = "") {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("exit", (code) => resolve({ code, out, err }));
    child.stdin.end(input ?? "");
  });
}

// Unlocks the login keyring of the private D-Bus session (password "pw"), so the launcher can store its tokens.
export async function unlockKeyring() {
  const r = await runProgram("sh", ["-c", "gnome-keyring-daemon --unlock --components=secrets >/dev/null"], "pw");
  if (r.code !== 0) throw new Error(`the keyring did not unlock: ${r.err}`);
}

// A request to a fake's control path (its own test routes) over TLS, trusting the test CA of the loopback
// build (QV_LOOPBACK_CA_DIR). Resolves with the answer's JSON value, or null for an empty answer.
export function fakeControl(port, method, path, body = "") {
  return new Promise((resolve, reject) => {
    const ca = readFileSync(join(process.env.QV_LOOPBACK_CA_DIR, "ca.pem"));
    const req = https.request({ host: "127.0.0.1", port, path, method, ca, servername: "localhost" }, (res) => {
      let data = "";
      res.on("data", (d) => (data += d));
      res.on("end", () => {
        try {
          resolve(data ? JSON.parse(data) : null);
        } catch (e) {
          reject(e);
        }
      });
    });
    req.on("error", reject);
    req.end(body);
  });
}

// Keeps the launcher token in the (unlocked) keyring, as the program of a member signed in to the community has it.
export async function storeLauncherToken(token) {
  await unlockKeyring();
  const stored = await runProgram(
    "secret-tool",
    ["store", "--label=x", "service", "com.quorvane.launcher", "username", "launcher-token"],
    token,
  );
  if (stored.code !== 0) throw new Error(`the launcher token was not stored: ${stored.err}`);
}

// Starts the fake community server program (QV_FAKE_SERVER_BIN) on the port with the loopback build's CA.
export async function startCommunityFake(port, caDir = process.env.QV_LOOPBACK_CA_DIR) {
  const fake = spawn(process.env.QV_FAKE_SERVER_BIN, ["--port", String(port), "--ca-dir", caDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  await new Promise((resolve, reject) => {
    fake.stdout.on("data", (d) => String(d).startsWith("ready") && resolve());
    fake.on("exit", (code) => reject(new Error(`fake server ended with ${code}`)));
  });
  return fake;
}

// Starts the fake Microsoft services on the port with the loopback build's CA. A CA of an earlier build may
// lack the sign-in host names: the fake then makes a fresh one.
export async function startMicrosoftFake(port, caDir) {
  const cert = join(caDir, "server.pem");
  if (existsSync(cert)) {
    const sans = spawnSync("openssl", ["x509", "-noout", "-ext", "subjectAltName", "-in", cert]).stdout.toString();
    if (!sans.includes("login.localhost")) rmSync(caDir, { recursive: true, force: true });
  }
  const fake = spawn(process.env.QV_FAKE_MICROSOFT_BIN, ["--port", String(port), "--ca-dir", caDir, "--interval", "1"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  await new Promise((resolve, reject) => {
    fake.stdout.on("data", (d) => String(d).startsWith("ready") && resolve());
    fake.on("exit", (code) => reject(new Error(`the fake Microsoft services ended with ${code}`)));
  });
  return fake;
}

// The page's focused element: its name (its label, else its text) and whether it shows its focus ring; null
// while nothing has the focus.
export function focusedControl(l) {
  return l.script(
    `const el = document.activeElement;
     if (!el || el === document.body) return null;
     return {
       name: el.getAttribute("aria-label") || el.textContent.trim(),
       ring: el.matches(":focus-visible") && getComputedStyle(el).boxShadow !== "none",
     };`,
  );
}

// WebDriver key values.
export const KEY = { tab: "\uE004", shift: "\uE008", enter: "\uE007", escape: "\uE00C", down: "\uE015" };

// Presses the keys in turn; an array is a chord (held down together, released in reverse order).
export async function pressKeys(l, ...sequence) {
  const actions = [];
  for (const k of sequence) {
    const held = Array.isArray(k) ? k : [k];
    for (const v of held) actions.push({ type: "keyDown", value: v });
    for (const v of held.slice().reverse()) actions.push({ type: "keyUp", value: v });
  }
  await l.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await l.command("DELETE", "/actions");
}

// Tabs once round the window (or round the dialog that holds the focus) and checks that every control the
// focus stops at shows its focus ring. Answers the names of the stops, in order.
export async function tabRound(l, limit = 40) {
  const round = Math.random();
  const stops = [];
  for (let i = 0; i < limit; i++) {
    await pressKeys(l, KEY.tab);
    const stop = await l.script(
      `const el = document.activeElement;
       if (!el || el === document.body) return null;
       const again = el.__round === arguments[0];
       el.__round = arguments[0];
       const s = getComputedStyle(el);
       return { again, name: el.getAttribute('aria-label') || el.textContent.trim().slice(0, 40) || el.tagName,
                ring: el.matches(':focus-visible') && (s.boxShadow !== 'none' || (s.outlineStyle !== 'none' && s.outlineWidth !== '0px')) };`,
      [round],
    );
    if (stop === null) continue;
    if (stop.again) return stops;
    if (!stop.ring) throw new Error(`the focus on "${stop.name}" is not visible (after ${stops.join(", ")})`);
    stops.push(stop.name);
  }
  throw new Error(`the focus did not come round within ${limit} presses: ${stops.join(", ")}`);
}

// Listens on a fixed loopback port. The port of a test that has just ended can stay taken for a moment (its
// server still exiting, or a client connection that the system gave that local port), so a busy port is tried
// again for up to 65 s (a TCP TIME_WAIT lasts 60 s) before it counts as a failure.
export async function listenOnPort(server, port, host = "127.0.0.1", { patienceMs = 65000 } = {}) {
  const deadline = Date.now() + patienceMs;
  for (;;) {
    try {
      await new Promise((resolve, reject) => {
        const onError = (e) => {
          server.off("listening", onListening);
          reject(e);
        };
        const onListening = () => {
          server.off("error", onError);
          resolve();
        };
        server.once("error", onError);
        server.once("listening", onListening);
        server.listen(port, host);
      });
      return;
    } catch (e) {
      if (e.code !== "EADDRINUSE" || Date.now() >= deadline) throw e;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

// Children of a process, from /proc.
export function childPids(pid) {
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

function runProcess(cmd, args, env, timeoutMs = 20000) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

export async function startLauncher({ env = {}, args = [], bin = launcherBin, timeoutMs = 20000 } = {}) {
  if (!bin) throw new Error("QV_LAUNCHER_BIN is not set");
  if (!process.env.DISPLAY || !process.env.DBUS_SESSION_BUS_ADDRESS) {
    throw new Error("run this through tests/e2e/run.sh (it needs a display and a D-Bus session)");
  }
  const fullEnv = { ...process.env, NO_AT_BRIDGE: "1", ...env };
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: fullEnv, stdio: ["ignore", "pipe", "pipe"] });
  let driverLog = "";
  driver.stdout.on("data", (d) => (driverLog += d));
  driver.stderr.on("data", (d) => (driverLog += d));
  const base = `http://127.0.0.1:${port}`;

  await waitFor(async () => (await fetch(`${base}/status`)).ok, timeoutMs, "WebKitWebDriver");
  const startedAt = Date.now();
  const session = await webDriver(base)("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: bin, args: ["--automation", ...args] },
        timeouts: { script: 30000, pageLoad: 15000 },
      },
    },
  });
  const pid = await waitFor(() => childPids(driver.pid).find((p) => processName(p).startsWith("quorvane")), 5000,
                            "the launcher process");
  const launcher = await attachLauncher({ base, sid: session.sessionId, pid, bin, env: fullEnv, timeoutMs });
  launcher.startedAt = startedAt;
  launcher.driverLog = () => driverLog;
  driverLogs.push({ label: `program ${pid}`, log: () => driverLog });
  const stopSession = launcher.stop;
  launcher.stop = async () => {
    await stopSession();
    driver.kill("SIGTERM");
    await new Promise((r) => (driver.exitCode !== null ? r() : driver.on("exit", r)));
  };
  return launcher;
}

// Whether the process runs: an ended process that its parent has not yet collected counts as ended.
function alive(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

// Every request ends within its bound (by default a minute, above the session's script and page-load limits),
// so that a driver that never answers fails its step instead of holding the walk until its own time limit.
function webDriver(base) {
  return async function wd(method, path, body, ms = 60000) {
    const res = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(ms),
    });
    const data = await res.json();
    if (!res.ok) {
      const v = data.value || {};
      throw new Error(`WebDriver ${method} ${path}: ${v.error} ${v.message}`);
    }
    return data.value;
  };
}

// Drives a launcher that a WebDriver session (at `base`, session `sid`) started, once its page is ready; the
// launcher's process is `pid`. startLauncher uses it, and so can a test whose program another process started.
export async function attachLauncher({ base, sid, pid, bin = launcherBin, env = process.env, timeoutMs = 20000 }) {
  // A session that is gone usually means that the program is: the error says whether it still runs.
  const driver = webDriver(base);
  const wd = (...request) =>
    driver(...request).catch((e) => {
      if (/invalid session id/.test(e.message) && !alive(pid)) e.message += ` (the program, pid ${pid}, has ended)`;
      throw e;
    });
  const script = (source, args = []) => wd("POST", `/session/${sid}/execute/sync`, { script: source, args });
  const asyncScript = (source, args = []) => wd("POST", `/session/${sid}/execute/async`, { script: source, args });

  // The page is ready once the bridge exists and the document has loaded.
  await waitFor(
    () => script("return !!window.__QUORVANE__ && document.readyState === 'complete'"),
    timeoutMs,
    "the interface page",
  );

  const launcher = {
    pid,
    base,
    sid,
    env,
    driverLog: () => "",
    script,
    asyncScript,
    url: () => wd("GET", `/session/${sid}/url`),
    command: (method, path, body) => wd(method, `/session/${sid}${path}`, body),
    screenshot: async () => Buffer.from(await wd("GET", `/session/${sid}/screenshot`), "base64"),
    async navigate(url) {
      await wd("POST", `/session/${sid}/url`, { url });
      await waitFor(
        () => script("return !!window.__QUORVANE__ && document.readyState === 'complete'"),
        timeoutMs,
        url,
      );
    },
    title: () => wd("GET", `/session/${sid}/title`),
    closeWindow: () => wd("DELETE", `/session/${sid}/window`),
    invoke: (command, args = {}) =>
      asyncScript(
        `const done = arguments[arguments.length - 1];
         window.__QUORVANE__.invoke(arguments[0], arguments[1]).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, error }));`,
        [command, args],
      ),
    // Starts a command without waiting for it; settle() waits for its answer (as invoke's).
    async begin(command, args = {}) {
      const id = `c${Math.random().toString(36).slice(2)}`;
      await script(
        `window.__pending = window.__pending || {};
         window.__pending[arguments[0]] = window.__QUORVANE__.invoke(arguments[1], arguments[2]).then(
           (value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
         return true;`,
        [id, command, args],
      );
      return {
        settle: () =>
          asyncScript("const done = arguments[arguments.length - 1]; window.__pending[arguments[0]].then(done);", [id]),
      };
    },
    record: (event) =>
      script(
        `const name = arguments[0];
         window.__e2eEvents = window.__e2eEvents || {};
         if (!window.__e2eEvents[name]) {
           window.__e2eEvents[name] = [];
           window.__QUORVANE__.listen(name, (e) => window.__e2eEvents[name].push(e.payload));
         }
         return true;`,
        [event],
      ),
    events: (event) => script("return (window.__e2eEvents && window.__e2eEvents[arguments[0]]) || []", [event]),
    waitForEvent: (event, count = 1, ms = 10000) =>
      waitFor(async () => {
        const got = await launcher.events(event);
        return got.length >= count ? got : null;
      }, ms, `event ${event}`),
    startAgain: (args = [], extraEnv = {}) => runProcess(bin, args, { ...env, ...extraEnv }),
    runInSession: (cmd, args = [], extraEnv = {}) => runProcess(cmd, args, { ...env, ...extraEnv }),
    // Ends the WebDriver session and waits for the program to end.
    async stop() {
      try {
        await wd("DELETE", `/session/${sid}`, undefined, 10000);
      } catch {
        // the program may be gone already (or its driver no longer answers)
      }
      await waitFor(() => !alive(pid), 5000, "the launcher to end").catch(() => {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // gone
        }
      });
    },
  };
  return launcher;
}
