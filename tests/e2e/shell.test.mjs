// The real program under Xvfb, driven through WebKitWebDriver: the embedded page, the command bridge,
// the navigation policy and the single-instance hand-over of deep links.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startLauncher } from "./harness.mjs";

const APP_URL = "quorvane-app://localhost/index.html";
const CSP =
  "default-src 'self'; img-src 'self' data: https: quorvane-asset:; connect-src 'self' https: quorvane-asset:; " +
  "object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'";

let l;
before(async () => {
  l = await startLauncher({ args: ["ostrel-launcher://first-start"] });
});
after(async () => {
  await l?.stop();
});

test("the page comes from the embedded files under the app origin, with its policy", async () => {
  assert.equal(await l.url(), APP_URL);
  assert.equal(await l.title(), "Quorvane 런처");
  const page = await l.asyncScript(
    `const done = arguments[0];
     Promise.all([fetch("/index.html"), fetch("/no/such/file.js"), fetch("quorvane-asset://localhost/skin/" + "0".repeat(40) + ".png")])
       .then(async ([index, miss, asset]) => done({
         csp: index.headers.get("content-security-policy"),
         type: index.headers.get("content-type"),
         missStatus: miss.status,
         asset: [asset.status, await asset.text()],
       }), (e) => done({ failed: String(e) }));`,
  );
  assert.deepEqual(page, {
    csp: CSP,
    type: "text/html; charset=utf-8",
    missStatus: 404,
    asset: [404, "not found"], // the game-asset scheme answers: no skin is cached
  });
  // The policy is enforced, not only sent: no eval, no outside scripts.
  assert.equal(await l.script("try { eval('1'); return 'ran'; } catch (e) { return e.name; }"), "EvalError");
  // The interface itself got its answer through the bridge: the account check ended on the sign-in screen.
  const shown = await l.asyncScript(
    `const done = arguments[0];
     const poll = () => {
       const button = document.querySelector(".lcr-auth .lcr-auth-primary");
       button ? done([button.textContent, !!document.documentElement.dataset.firstAnswerAt]) : setTimeout(poll, 20);
     };
     poll();`,
  );
  assert.deepEqual(shown, ["Discord로 로그인", true]);
});

test("commands answer through the bridge; bad calls are rejected with the shell's text", async () => {
  assert.deepEqual(await l.invoke("get_settings", {}), {
    ok: true,
    value: { ramMb: 4096, javaPath: null, gameDir: null, language: "ko", autoJoinServer: true },
  });
  assert.deepEqual(await l.invoke("shell:app_version"), { ok: true, value: "0.1.34" });

  const cases = [
    ["GET_SETTINGS", {}, ["GET_SETTINGS"]],
    ["pull_gacha", { poolId: "basic", count: 256 }, ["pull_gacha", "count"]],
    ["pull_gacha", { poolId: "basic", count: -1 }, ["pull_gacha", "count"]],
    ["shell:exit", {}, ["shell:exit"]],
    ["shell:open_url", { url: "http://quorvane.kr/download" }, []],
    ["shell:open_url", { url: "file:///etc/hostname" }, []],
  ];
  for (const [command, args, named] of cases) {
    const r = await l.invoke(command, args);
    assert.equal(r.ok, false, `${command} ${JSON.stringify(args)} must be rejected`);
    assert.equal(typeof r.error, "string", "the rejection is the plain text");
    for (const word of named) assert.ok(r.error.includes(word), `${JSON.stringify(r.error)} names ${word}`);
  }
});

test("navigations and windows that leave the app origin are refused", async () => {
  for (const target of ["https://example.com/", "file:///etc/hostname", "about:blank"]) {
    await l.script("location.href = arguments[0]; return true;", [target]);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await l.url(), APP_URL, `navigation to ${target} is refused`);
    assert.equal(await l.script("return typeof window.__QUORVANE__.invoke"), "function");
  }
  assert.equal(await l.script("return window.open('https://example.com/') === null"), true);
});

test("deep links: the first start's link once the page listens, then a second start's", async () => {
  await l.record("deep-link://new-url");
  assert.deepEqual(await l.waitForEvent("deep-link://new-url", 1), [["ostrel-launcher://first-start"]]);

  const second = await l.startAgain(["ostrel-launcher://test"]);
  assert.equal(second.code, 0, second.stderr);
  const got = await l.waitForEvent("deep-link://new-url", 2);
  assert.deepEqual(got, [["ostrel-launcher://first-start"], ["ostrel-launcher://test"]]);
  // Still the one window of the first start.
  assert.equal(await l.url(), APP_URL);
});
