// The launcher started with a signed-in player for the interface benchmarks: the launcher token in the real
// keyring, the Microsoft fake (its device code approved at once) and the community fake of the sign-in walk
// with one profile and the member's Minecraft account linked. Answers { l, close }.
import { fakeControl, runProgram, startLauncher, startMicrosoftFake, unlockKeyring } from "../../tests/e2e/harness.mjs";
import { startCommunity } from "../../tests/e2e-signin/community.mjs";

export async function startSignedIn() {
  const port = Number(process.env.QV_LOOPBACK_PORT);
  const caDir = process.env.QV_LOOPBACK_CA_DIR;
  const token = "qvl-ui-bench";
  await unlockKeyring();
  await runProgram("secret-tool", ["store", "--label=x", "service", "com.quorvane.launcher", "username", "launcher-token"], token);
  const microsoft = await startMicrosoftFake(port + 1, caDir);
  const community = await startCommunity({ port, caDir, token });
  community.link = { mcUuid: "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4", mcUsername: "QvSteve" };
  const l = await startLauncher();
  const close = async () => {
    await l.stop();
    microsoft.kill("SIGTERM");
    await community.close();
  };
  try {
    await l.record("launcher://device-code");
    await l.script(
      "window.__login = window.__QUORVANE__.invoke('login', {}).then(() => true, (e) => String(e)); return true",
    );
    await l.waitForEvent("launcher://device-code", 1, 15000);
    await fakeControl(port + 1, "POST", "/__approve");
    const signedIn = await l.asyncScript("const done = arguments[0]; window.__login.then(done);");
    if (signedIn !== true) throw new Error(`the sign-in failed: ${signedIn}`);
  } catch (e) {
    await close();
    throw e;
  }
  return { l, close };
}
