// The fonts a command run by tests/e2e/run.sh sees: only those of the packages scripts/install-deps installs,
// under the walks' own rules, on a machine that has more fonts and rules of its own. The machine is simulated
// by the caller's fontconfig: the system's rules (/etc/fonts/fonts.conf and its conf.d) with one more font
// folder, holding a monospace font named as the system's rules' first choice for `monospace`, as a desktop
// with one more font package has it; and a machine rule file, read as /etc/fonts/local.conf is (conf.d's
// 51-local.conf includes "local.conf" from fontconfig's folders, which FONTCONFIG_PATH puts first), that
// aliases `monospace` to an installed font and chooses its own hinting and anti-aliasing. The caller's GTK
// scale and theme are set as well.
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

// A machine's rule of the kind /etc/fonts/local.conf holds.
const LOCAL_RULES = `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>monospace</family><prefer><family>Nanum Gothic</family></prefer></alias>
  <match>
    <edit name="hintstyle" mode="assign_replace"><const>hintfull</const></edit>
    <edit name="antialias" mode="assign_replace"><bool>false</bool></edit>
  </match>
</fontconfig>
`;
// What fontconfig makes of `monospace` and of a sans font: family, hint style, anti-aliasing.
const PROBE = ["-c", "fc-match -f '%{family[0]}\\n' monospace; fc-match -f '%{hintstyle} %{antialias}\\n' 'DejaVu Sans'"];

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
  mkdirSync(join(dir, "etc"));
  writeFileSync(join(dir, "etc", "local.conf"), LOCAL_RULES);
  desktop = {
    ...process.env,
    FONTCONFIG_FILE: join(dir, "desktop.conf"),
    FONTCONFIG_PATH: join(dir, "etc"),
    XDG_CACHE_HOME: join(dir, "cache"),
    GDK_SCALE: "2",
    GDK_DPI_SCALE: "1.5",
    GTK_THEME: "Adwaita:dark",
  };
});
after(() => rmSync(dir, { recursive: true, force: true }));

test("a walk's fontconfig offers only the installed fonts under its own rules, on a machine with one more font and rules of its own", () => {
  assert.equal(run("sh", PROBE, desktop), "NanumGothic\n3 False\n", "the machine's own choices");
  assert.ok(run("fc-list", ["-f", "%{file}\n"], desktop).includes("NotoSansMono-Regular.ttf"), "the machine's own font");

  const walk = (command) => run(join(root, "tests/e2e/run.sh"), command, desktop);
  // `monospace` is the installed monospace font, hinted slightly and anti-aliased, as on a bare machine.
  assert.equal(walk(["sh", ...PROBE]), "DejaVu Sans Mono\n1 True\n");
  assert.equal(walk(["sh", "-c", "env | grep -E '^(GDK_SCALE|GDK_DPI_SCALE|GTK_THEME)=' || true"]), "", "GTK's scale and theme");

  const files = walk(["fc-list", "-f", "%{file}\n"]).trim().split("\n");
  assert.ok(files.length > 0, "some fonts");

  // Every font offered is a file of a package install-deps installs.
  const packages = new Set(run(join(root, "scripts/install-deps"), ["--print-packages"]).split("\n"));
  const allowed = new Set();
  for (const line of spawnSync("dpkg-query", ["-S", ...files], { encoding: "utf8" }).stdout.split("\n")) {
    const [owners, file] = line.split(": ");
    if (owners.split(", ").some((p) => packages.has(p.split(":")[0]))) allowed.add(file);
  }
  assert.deepEqual(files.filter((f) => !allowed.has(f)), [], "fonts outside the installed set");
});
