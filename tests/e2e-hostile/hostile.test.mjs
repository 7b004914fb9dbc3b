// Hostile input from outside on the real program: a second start with a link whose bytes are not UTF-8
// (a web page can open such a link) and a page call with a lone UTF-16 surrogate in a string argument.
// Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launcherBin, startLauncher } from "../e2e/harness.mjs";

const linkEvent = "deep-link://new-url";
let l;
before(async () => {
  l = await startLauncher();
  await l.record(linkEvent);
});
after(async () => {
  await l?.stop();
});

test("links with ill-formed UTF-8 reach the page with U+FFFD and leave the running instance answering", async () => {
  // Bash writes the raw bytes C0 AF into the argument; JavaScript strings cannot hold them.
  const starts = 100;
  const batch = 25;
  for (let done = 0; done < starts; done += batch) {
    const run = await l.runInSession("bash", [
      "-c",
      `for i in $(seq ${batch}); do "$0" "$(printf 'ostrel-launcher://x?\\300\\257')" || exit 1; done`,
      launcherBin,
    ]);
    assert.equal(run.code, 0, run.stderr);
  }
  const links = await l.waitForEvent(linkEvent, starts, 20000);
  assert.deepEqual(links[0], ["ostrel-launcher://x?\ufffd\ufffd"]);
  const settings = await l.invoke("get_settings", {});
  assert.equal(settings.ok, true, JSON.stringify(settings));
});

test("a lone surrogate in a string argument is rejected under the command and the key", async () => {
  const cases = [
    ["launch", { profile: "\ud800" }, "invalid argument `profile` for command `launch`: expected a string"],
    ["launch", { profile: "a\udc00b" }, "invalid argument `profile` for command `launch`: expected a string"],
  ];
  for (const [command, args, text] of cases) {
    const r = await l.invoke(command, args);
    assert.deepEqual(r, { ok: false, error: text });
  }
});
