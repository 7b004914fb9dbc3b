// The launcher's own update on the real program (loopback build), signed in on the frame: the launcher runs
// from its install folder (app/<version>/ beside the link app/current); the community fake serves the update
// feed, and a package host here serves the next version's package, signed with the repository's test key.
// Packages are made by scripts/package and signed by the minisign tool with its default trusted comment.
// A build with a release build's update settings (no key) never asks; refused packages, an older version
// offered and a kill during the download install nothing; a new version whose program exits at once is
// left for the previous one by the next start, and so is one started directly after an install whose
// restart was cut, that dies before its window; a good package installs through the banner and the update
// dialog, and the program restarts into it.
// Fakes: the Microsoft services (program) and the community API of the sign-in walk (in this process).
// Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import {
  copyFileSync,
  existsSync,
  lstatSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import https from "node:https";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { listenOnPort, runProgram, startLauncher, startMicrosoftFake, waitFor } from "../e2e/harness.mjs";
import { startCommunity, startSignedIn } from "../e2e-signin/community.mjs";

const work = process.env.QV_E2E_WORK ?? process.env.HOME;
const app = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "app");
const program = join(app, "current", "bin", "quorvane-launcher");
const oldVersion = process.env.QV_VERSION;
const newVersion = process.env.QV_NEXT_VERSION;
const keys = process.env.QV_UPDATE_KEYS;
const port = Number(process.env.QV_LOOPBACK_PORT);
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const caDir = process.env.QV_LOOPBACK_CA_DIR;
const TOKEN = "qvl-update-e2e-7c2d";
const PLAYER = { mcUuid: "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4", mcUsername: "QvSteve" }; // the Microsoft fake's player

async function must(cmd, args) {
  const r = await runProgram(cmd, args);
  assert.equal(r.code, 0, `${cmd} ${args.join(" ")}: ${r.err}`);
  return r.out;
}

// The program without its debugging sections, as a release package carries it.
async function installProgram(from, folder, sub = "bin") {
  mkdirSync(join(folder, sub), { recursive: true });
  await must(process.env.QV_OBJCOPY, ["--strip-debug", from, join(folder, sub, "quorvane-launcher")]);
}

// The package of a build folder's two programs, made and signed with the test key by scripts/package, as a
// test package (the folder is no release build); its signature file's text.
async function makePackage(build, version, zipPath) {
  await must("env", [`QV_SIGN_KEY=${join(keys, "test.key")}`, "QV_PACKAGE_TEST_BUILD=1", "bash",
                     process.env.QV_PACKAGE_SCRIPT, build, version, zipPath]);
  return readFileSync(`${zipPath}.minisig`, "utf8");
}
// The minisign signature of the file with one of the test keys, with the tool's default trusted comment.
async function sign(file, key) {
  const sig = `${file}.${key}.minisig`;
  await must(process.env.QV_MINISIGN, ["-S", "-s", join(keys, `${key}.key`), "-m", file, "-x", sig]);
  return readFileSync(sig, "utf8");
}

const versionFolders = () =>
  readdirSync(app)
    .filter((n) => !n.startsWith(".") && !lstatSync(join(app, n)).isSymbolicLink() && lstatSync(join(app, n)).isDirectory())
    .sort();
const hidden = () => readdirSync(app).filter((n) => n.startsWith("."));
const current = () => readlinkSync(join(app, "current"));
const escaped = (text) => text.replace(/[.+]/g, "\\$&");

// Nothing of the offered version was installed and the old one is current.
function expectUntouched(what) {
  assert.equal(current(), oldVersion, what);
  assert.deepEqual(versionFolders(), [oldVersion], what);
}

let microsoftFake;
let community;
let files;
let filesPort;
const served = {}; // bytes per path of the package host
const fetched = {}; // requests per path
const signatures = {};
let l;

before(async () => {
  // First the Microsoft fake: it makes the test CA when there is none yet.
  microsoftFake = await startMicrosoftFake(signInPort, caDir);
  // The old version installed as scripts/run installs it, and the next version's package.
  await installProgram(process.env.QV_LAUNCHER_BIN, join(app, oldVersion));
  symlinkSync(oldVersion, join(app, "current"));
  // The next version's build folder (its programs as a release carries them), and one whose launcher
  // exits at once.
  await installProgram(process.env.QV_LAUNCHER_NEXT_BIN, join(work, "next", "src"), "");
  copyFileSync(process.env.QV_KEEPER_BIN, join(work, "next", "src", "quorvane-game-keeper"));
  mkdirSync(join(work, "broken", "src"), { recursive: true });
  writeFileSync(join(work, "broken", "src", "quorvane-launcher"), "#!/bin/sh\nexit 3\n", { mode: 0o755 });
  copyFileSync(process.env.QV_KEEPER_BIN, join(work, "broken", "src", "quorvane-game-keeper"));
  const pkg = join(work, "package.zip");
  signatures.test = await makePackage(join(work, "next"), newVersion, pkg);
  assert.match(signatures.test.split("\n")[2], /^trusted comment: timestamp:\d+\tfile:package\.zip\thashed$/);
  const bytes = readFileSync(pkg);
  served["/package.zip"] = bytes;
  const tampered = Buffer.from(bytes);
  tampered[Math.floor(tampered.length / 2)] ^= 1;
  served["/tampered.zip"] = tampered;
  signatures.other = await sign(pkg, "other");
  signatures.broken = await makePackage(join(work, "broken"), newVersion, join(work, "broken.zip"));
  served["/broken.zip"] = readFileSync(join(work, "broken.zip"));

  // The package host, with the loopback build's test certificate. "/slow.zip" sends half and then waits.
  files = https.createServer(
    { key: readFileSync(join(caDir, "server.key")), cert: readFileSync(join(caDir, "server.pem")) },
    (req, res) => {
      fetched[req.url] = (fetched[req.url] || 0) + 1;
      if (req.url === "/slow.zip") {
        res.writeHead(200, { "content-length": bytes.length });
        res.write(bytes.subarray(0, bytes.length >> 1));
        return;
      }
      const body = served[req.url];
      if (!body) return res.writeHead(404).end();
      res.writeHead(200, { "content-type": "application/zip", "content-length": body.length }).end(body);
    },
  );
  await listenOnPort(files, 0);
  filesPort = files.address().port;

  community = await startCommunity({ port, caDir, token: TOKEN });
  community.link = PLAYER;
  await startSignedIn({ signInPort, token: TOKEN });
});

after(async () => {
  await l?.stop();
  files?.closeAllConnections?.();
  files?.close();
  microsoftFake?.kill("SIGTERM");
  await community?.close();
});

const url = (path) => `https://localhost:${filesPort}${path}`;
const offer = (version, path, signature) => {
  community.feed = {
    version,
    notes: "새 기능",
    pub_date: "2026-12-14T00:00:00Z",
    platforms: { "linux-x86_64": { url: url(path), size: (served[path] ?? served["/package.zip"]).length, signature } },
  };
};

// ---- reading and driving the page

const text = (selector) => l.script("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const until = (check, what, ms = 15000) => waitFor(check, ms, what);
const shows = (selector, what, ms) => until(() => text(selector), what ?? selector, ms);
const click = (selector) =>
  l.script("const el = document.querySelector(arguments[0]); if (el) el.click(); return !!el;", [selector]);
const pressButton = (label) =>
  l.script(
    `const b = [...document.querySelectorAll("button")].find((x) => x.textContent.trim() === arguments[0]);
     if (b) b.click();
     return !!b;`,
    [label],
  );

async function startProgram(bin = program) {
  l = await startLauncher({ bin });
  await shows(".lcr-topbar-tabs", "the signed-in frame", 20000);
}
// The version the Settings page reports, once the frame's own update check has answered.
async function settingsVersion() {
  await click('[aria-label="설정"]');
  await until(async () => (await text("#settings-launcher button")) === "업데이트 확인", "the update check's end");
  return until(async () => {
    const v = await text(".lcr-settings-version-num");
    return v !== "—" && v;
  }, "the version in Settings");
}
async function reloadInterface() {
  await l.script("window.__before = true; location.reload(); return true");
  await until(
    () => l.script("return !window.__before && document.readyState === 'complete'").catch(() => false),
    "the interface to load again",
  );
  await shows(".lcr-topbar-tabs", "the frame");
}
const stopProgram = async () => {
  await l.stop();
  l = null;
};

test("a build with a release build's update settings (no key) never asks and offers nothing", async () => {
  offer(newVersion, "/package.zip", signatures.test);
  await startProgram(process.env.QV_LAUNCHER_NO_KEY_BIN);
  assert.equal(await settingsVersion(), oldVersion);
  assert.equal(await text(".lcr-update-line"), null, "no banner");
  // Its check answers that there is nothing newer, so the version row reads "최신" (not a failed check).
  assert.deepEqual(await l.invoke("shell:update_check"), { ok: true, value: null });
  assert.equal(await text("#settings-launcher .lcr-settings-version .badge"), "최신");
  assert.ok(!community.log.includes("GET version"), community.log.join("\n"));
  await stopProgram();
  assert.equal(fetched["/package.zip"] ?? 0, 0);
  expectUntouched("the build without a key");
});

test("an older version is no update; a tampered package or another key's signature installs nothing", async () => {
  offer("0.1.0", "/package.zip", signatures.test);
  await startProgram();
  assert.equal(await settingsVersion(), oldVersion);
  assert.equal(await text(".lcr-update-line"), null, "no banner for an older version");
  assert.ok(community.log.includes("GET version"), community.log.join("\n"));

  const refusals = [
    ["/tampered.zip", signatures.test, true],
    ["/package.zip", signatures.other, false],
  ];
  for (const [path, signature, downloads] of refusals) {
    fetched[path] = 0;
    offer(newVersion, path, signature);
    await reloadInterface();
    assert.equal(await shows(".lcr-update-line span:nth-child(2)", "the banner"), `새 버전 ${newVersion}`);
    assert.ok(await pressButton("업데이트"));
    assert.equal(await until(async () => (await text("#lcr-update-title")) === "업데이트 실패" && "shown", path), "shown");
    assert.equal(await text(".lcr-update-error"), "업데이트 설치에 실패했습니다.");
    assert.equal(fetched[path] > 0, downloads, `${path} downloaded`);
    expectUntouched(path);
    assert.ok(await pressButton("닫기"));
  }
  assert.equal(await settingsVersion(), oldVersion);
});

test("a download whose connection drops once starts counting again: the dialog never shows more than the total", async () => {
  // A host of its own: the first request gets half the package and a closed connection, the next one all
  // of it. The package is the tampered one, so that the install ends refused and this version stays.
  const bytes = served["/tampered.zip"];
  let requests = 0;
  const host = https.createServer(
    { key: readFileSync(join(caDir, "server.key")), cert: readFileSync(join(caDir, "server.pem")) },
    (req, res) => {
      requests++;
      res.writeHead(200, { "content-type": "application/zip", "content-length": bytes.length });
      if (requests > 1) return res.end(bytes);
      res.write(bytes.subarray(0, bytes.length >> 1), () => setTimeout(() => res.socket.destroy(), 200));
    },
  );
  await listenOnPort(host, 0);
  try {
    community.feed = {
      version: newVersion,
      notes: "새 기능",
      pub_date: "2026-12-14T00:00:00Z",
      platforms: {
        "linux-x86_64": { url: `https://localhost:${host.address().port}/drop-once.zip`, size: bytes.length, signature: signatures.test },
      },
    };
    await reloadInterface();
    await shows(".lcr-update-line", "the banner");
    // Every line the update dialog shows, and every progress report, until the install is refused.
    const seen = await l.asyncScript(
      `const done = arguments[arguments.length - 1];
       const seen = { lines: [], events: [] };
       window.__QUORVANE__.listen("updater://progress", (e) => seen.events.push(e.payload));
       const look = () => {
         const title = document.querySelector("#lcr-update-title")?.textContent;
         const line = document.querySelector(".lcr-update-progress")?.textContent;
         if (line && seen.lines.at(-1) !== line) seen.lines.push(line);
         if (title === "업데이트 실패" || title === "설치 완료") {
           observer.disconnect();
           done({ ...seen, title });
         }
       };
       const observer = new MutationObserver(look);
       observer.observe(document.body, { subtree: true, childList: true, characterData: true });
       [...document.querySelectorAll(".lcr-update-line button")].find((b) => b.textContent === "업데이트").click();`,
    );
    const all = seen.lines.join("\n");
    assert.equal(requests, 2, "one dropped attempt, then the whole package");
    assert.equal(seen.events.filter((e) => e.event === "Started").length, 2, JSON.stringify(seen.events));
    assert.equal(seen.title, "업데이트 실패");
    const counts = seen.lines.map((line) => /^(\d+)% · ([\d.]+)MB \/ ([\d.]+)MB$/.exec(line)).filter(Boolean);
    assert.ok(counts.length > 0, all);
    for (const [, percent, done, total] of counts) {
      assert.ok(Number(done) <= Number(total) && Number(percent) <= 100, all);
    }
    // The whole package counted once: what the dropped attempt had received is not added to it. (The
    // dialog may skip drawing the last count when the refusal follows at once, so the reports show it.)
    const restart = seen.events.map((e) => e.event).lastIndexOf("Started");
    const counted = seen.events.slice(restart + 1).reduce((n, e) => n + (e.event === "Progress" ? e.chunkLength : 0), 0);
    assert.equal(counted, bytes.length, JSON.stringify(seen.events));
    expectUntouched("after the refused install");
    assert.ok(await pressButton("닫기"));
  } finally {
    host.closeAllConnections();
    host.close();
  }
});

test("a kill during the download leaves the old version current, and it starts again", async () => {
  offer(newVersion, "/slow.zip", signatures.test);
  await reloadInterface();
  await shows(".lcr-update-line", "the banner");
  assert.ok(await pressButton("업데이트"));
  assert.equal(await shows("#lcr-update-title", "the update dialog"), "업데이트 설치 중");
  await until(
    () => hidden().some((n) => statSync(join(app, n)).isFile() && statSync(join(app, n)).size > 0),
    "the package download",
  );
  // A second start meanwhile hands over to the running launcher; the download's files stay.
  const downloading = hidden();
  const second = await runProgram(program, []);
  assert.equal(second.code, 0, second.err);
  assert.deepEqual(hidden(), downloading, "the second start left the install in progress alone");
  process.kill(l.pid, "SIGKILL");
  await stopProgram();
  expectUntouched("after the kill");

  community.feed = null;
  await startProgram();
  assert.equal(await settingsVersion(), oldVersion);
  await until(() => hidden().length === 0, "the interrupted download's removal", 5000);
  expectUntouched("after the start");
});

test("a new version whose program exits at once: the next start runs the previous one again", async () => {
  offer(newVersion, "/broken.zip", signatures.broken);
  await reloadInterface();
  assert.equal(await shows(".lcr-update-line span:nth-child(2)", "the banner"), `새 버전 ${newVersion}`);
  const pid = l.pid;
  assert.ok(await pressButton("업데이트"));
  // The restart starts the new program in this process, which exits at once.
  await until(() => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  }, "the new program's exit", 30000);
  assert.equal(current(), newVersion, "the restart went into the new version");
  assert.equal(readlinkSync(join(app, "last-good")), oldVersion);
  assert.match(readFileSync(join(app, "trial"), "utf8"), new RegExp(`^${escaped(newVersion)} ${pid} \\d+\n$`));
  await stopProgram();

  // The next start, as the desktop entry makes it (the program of the version that last ran well).
  community.feed = null;
  await startProgram(join(app, oldVersion, "bin", "quorvane-launcher"));
  assert.equal(current(), oldVersion, "current points back to the previous version");
  assert.ok(!existsSync(join(app, "trial")));
  assert.equal(await settingsVersion(), oldVersion);
  await stopProgram();
  await startProgram();
  assert.equal(readlinkSync(`/proc/${l.pid}/exe`), join(app, oldVersion, "bin", "quorvane-launcher"));
  assert.equal(await settingsVersion(), oldVersion);
});

test("an install whose restart was cut: the new version started directly dies, and the next start goes back", async () => {
  offer(newVersion, "/package.zip", signatures.test);
  await reloadInterface();
  // The install through the shell's own operation, which the page follows with the restart; here nothing
  // restarts, and the program is cut before anything else happens.
  const checked = await l.invoke("shell:update_check");
  assert.equal(checked.value?.version, newVersion, JSON.stringify(checked));
  assert.deepEqual(await l.invoke("shell:update_install", { handle: checked.value.handle }), { ok: true, value: null });
  assert.equal(current(), newVersion);
  assert.equal(readlinkSync(join(app, "last-good")), oldVersion);
  assert.ok(!existsSync(join(app, "trial")), "no restart, no trial");
  process.kill(l.pid, "SIGKILL");
  await stopProgram();

  // The new version started directly, as app/current, where no display can be opened: it dies before its
  // window. Its start recorded the trial first.
  community.feed = null;
  const died = await runProgram("env", ["-u", "WAYLAND_DISPLAY", "DISPLAY=", program]);
  assert.notEqual(died.code, 0, died.err);
  assert.match(readFileSync(join(app, "trial"), "utf8"), new RegExp(`^${escaped(newVersion)} \\d+ \\d+\n$`));
  assert.equal(current(), newVersion);

  // The next start of app/current goes back: the previous version's program runs in its place.
  await startProgram();
  assert.equal(readlinkSync(`/proc/${l.pid}/exe`), join(app, oldVersion, "bin", "quorvane-launcher"));
  assert.equal(current(), oldVersion);
  assert.ok(!existsSync(join(app, "trial")));
  assert.equal(await settingsVersion(), oldVersion);
});

test("a signed update installs through the banner and the dialog, and the program restarts into it", async () => {
  offer(newVersion, "/package.zip", signatures.test);
  await reloadInterface();
  assert.equal(await shows(".lcr-update-line span:nth-child(2)", "the banner"), `새 버전 ${newVersion}`);

  // Pressed from inside the page, which records every state of the update dialog and every progress
  // report up to the report that the install is complete. The answer goes back then: the install's own
  // answer, the restart and the window's close all come after that report, and a later answer could be
  // lost with the window. (The dialog's closing "설치 완료" state has its own interface test.)
  const seen = await l.asyncScript(
    `const done = arguments[arguments.length - 1];
     const seen = { dialog: [], events: [] };
     const look = () => {
       const title = document.querySelector("#lcr-update-title")?.textContent;
       if (!title) return;
       const line = document.querySelector(".lcr-update-progress")?.textContent;
       const step = title + " | " + line;
       if (seen.dialog.at(-1) !== step) seen.dialog.push(step);
     };
     const observer = new MutationObserver(look);
     window.__QUORVANE__.listen("updater://progress", (e) => {
       seen.events.push(e.payload);
       if (e.payload.event === "Finished") {
         observer.disconnect();
         done(seen);
       }
     });
     observer.observe(document.body, { subtree: true, childList: true, characterData: true });
     [...document.querySelectorAll(".lcr-update-line button")].find((b) => b.textContent === "업데이트").click();`,
  );
  const size = served["/package.zip"].length;
  assert.ok(seen.dialog.some((s) => s.startsWith("업데이트 설치 중 | ") && s.includes("%")), seen.dialog.join("\n"));
  assert.deepEqual(seen.events[0], { event: "Started", contentLength: size });
  assert.deepEqual(seen.events.at(-1), { event: "Finished" });
  const progress = seen.events.slice(1, -1);
  assert.ok(progress.length > 0 && progress.every((e) => e.event === "Progress"));
  assert.equal(progress.reduce((n, e) => n + e.chunkLength, 0), size);

  // The restart starts app/current's program in the same process.
  const pid = l.pid;
  await until(
    () => readlinkSync(`/proc/${pid}/exe`) === join(app, newVersion, "bin", "quorvane-launcher"),
    "the restart into the new version",
  );
  assert.equal(current(), newVersion);
  assert.deepEqual(versionFolders(), [oldVersion, newVersion].sort(), "the old version is still there");
  // Its page got its first answer: the new version has started well and is the way back from now on.
  await until(
    () => readlinkSync(join(app, "last-good")) === newVersion && !existsSync(join(app, "trial")),
    "the new version's confirmation",
  );
  process.kill(pid, "SIGTERM");
  await stopProgram();

  await startProgram();
  assert.equal(await settingsVersion(), newVersion);
  assert.equal(await text(".lcr-update-line"), null, "the installed version is not offered again");
});
