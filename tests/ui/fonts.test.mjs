// The fonts a command run by tests/e2e/run.sh sees: only those of the packages scripts/install-deps installs
// (and the one fontconfig itself brings), on a machine that has more. The machine is simulated by the
// caller's fontconfig, which adds a folder holding a monospace font named as the system's rules' first
// choice for `monospace`, as a desktop with one more font package has it.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const run = (cmd, args, env) => execFileSync(cmd, args, { env, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

let dir;
let desktop;
before(() => {
  dir = mkdtempSync(join(tmpdir(), "qv-fonts-"));
  const extra = join(dir, "fonts");
  mkdirSync(extra);
  const names = run("ttx", ["-q", "-t", "name", "-o", "-", MONO]).replace(/DejaVu ?Sans ?Mono/g, (m) =>
    m.includes(" ") ? "Noto Sans Mono" : "NotoSansMono",
  );
  writeFileSync(join(dir, "names.ttx"), names);
  run("ttx", ["-q", "-m", MONO, "-o", join(extra, "NotoSansMono-Regular.ttf"), join(dir, "names.ttx")]);
  writeFileSync(
    join(dir, "desktop.conf"),
    `<?xml version="1.0"?>\n<fontconfig>\n  <include>/etc/fonts/fonts.conf</include>\n  <dir>${extra}</dir>\n</fontconfig>\n`,
  );
  desktop = { ...process.env, FONTCONFIG_FILE: join(dir, "desktop.conf"), XDG_CACHE_HOME: join(dir, "cache") };
});
after(() => rmSync(dir, { recursive: true, force: true }));

test("a walk's fontconfig offers only the installed fonts, on a machine with one more", () => {
  assert.equal(run("fc-match", ["-f", "%{family}", "monospace"], desktop), "Noto Sans Mono", "the machine's own choice");

  const out = run(join(root, "tests/e2e/run.sh"), ["sh", "-c", "fc-match -f '%{family}\\n' monospace; fc-list -f '%{file}\\n'"], desktop);
  const [mono, ...files] = out.trim().split("\n");
  assert.equal(mono, "DejaVu Sans Mono");
  assert.ok(files.length > 0, "some fonts");

  // Every font offered is a file of a package install-deps installs, or of fontconfig's own font package.
  const packages = new Set([...run(join(root, "scripts/install-deps"), ["--print-packages"]).split("\n"), "fonts-dejavu-core"]);
  const allowed = new Set();
  for (const line of spawnSync("dpkg-query", ["-S", ...files], { encoding: "utf8" }).stdout.split("\n")) {
    const [owners, file] = line.split(": ");
    if (owners.split(", ").some((p) => packages.has(p.split(":")[0]))) allowed.add(file);
  }
  assert.deepEqual(files.filter((f) => !allowed.has(f)), [], "fonts outside the installed set");
});
