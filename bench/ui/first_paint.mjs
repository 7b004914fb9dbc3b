// The interface's first paint of the Play page after it starts, against the launcher's former start page
// (the settings printout, kept in test builds as placeholder.html), in one program run with a signed-in
// player (the Microsoft fake, a community fake, the real keyring). The two pages are loaded in turn, `loads`
// times each; for each load the time from the page's navigation start to the first frame that shows its
// content (the Play page; the printed settings) is taken, and split at the page's first answer (the account
// check; get_settings). Reported: the medians and the ratio of the totals (goal: within 1.2×).
//   QV_LAUNCHER_BIN=… QV_FAKE_MICROSOFT_BIN=… QV_LOOPBACK_PORT=… QV_LOOPBACK_CA_DIR=… bench/ui/first_paint.sh [loads]
import { waitFor } from "../../tests/e2e/harness.mjs";
import { startSignedIn } from "./signed_in.mjs";

const LOADS = Number(process.argv[2] ?? 15);
const APP = "quorvane-app://localhost";

const { l, close } = await startSignedIn();
try {
  const times = { play: [], placeholder: [] };
  const load = async (page) => {
    await l.navigate(`${APP}/${page}.html`);
    return waitFor(
      () =>
        l.script(
          `const d = document.documentElement.dataset;
           return d.playShownAt && d.firstAnswerAt
             ? { shown: d.playShownAt - performance.timeOrigin, answered: d.firstAnswerAt - performance.timeOrigin }
             : null;`,
        ),
      20000,
      `the first paint of ${page}`,
    );
  };
  await load("index"); // warms the program's caches and the fakes' connections
  for (let i = 0; i < LOADS; i++) {
    times.play.push(await load("index"));
    times.placeholder.push(await load("placeholder"));
  }
  const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  const row = (label, list) => {
    const total = median(list.map((t) => t.shown));
    const answered = median(list.map((t) => t.answered));
    const drawn = median(list.map((t) => t.shown - t.answered));
    console.log(`  ${label}: ${total.toFixed(1)} ms to the first paint (first answer ${answered.toFixed(1)} ms, then ${drawn.toFixed(1)} ms to the paint)`);
    return total;
  };
  console.log(`First paint after the interface starts, medians of ${LOADS} loads each:`);
  const play = row("Play page (signed in)            ", times.play);
  const old = row("former start page (settings text)", times.placeholder);
  console.log(`  ratio Play page / former page: ${(play / old).toFixed(2)}  goal: at most 1.2`);
} finally {
  await close();
}
