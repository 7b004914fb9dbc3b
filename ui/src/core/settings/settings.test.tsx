import { act, fireEvent, render, screen } from "@testing-library/react";
import { Profiler } from "react";
import { type MockInstance, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { transport } from "../ipc/transport";
import { launcherStore } from "../launch/launcherStore";
import { HelpSection } from "./HelpSection";
import { PathsSection } from "./PathsSection";
import { deferred } from "../testing/deferred";
import { SettingsPage } from "./SettingsPage";
import {
  type AppUpdateView,
  type LauncherSettings,
  type SaveStatus,
  formatGb,
  pathValue,
  ramPercent,
  versionRow,
} from "./settingsRules";
import { SettingsSaver } from "./settingsSaver";

const base: LauncherSettings = { ramMb: 4096, javaPath: null, gameDir: null, language: "en-x-kept", autoJoinServer: true };

describe("settings rules", () => {
  it.each([
    [1024, "1"],
    [1536, "1.5"],
    [4096, "4"],
    [4608, "4.5"],
    [16384, "16"],
  ])("%i MB reads %s GB", (mb, gb) => expect(formatGb(mb)).toBe(gb));

  it("places memory values on the track and stores path fields trimmed", () => {
    expect([1024, 4096, 8192, 16384].map(ramPercent)).toEqual([0, 20, (7168 / 15360) * 100, 100]);
    expect([" C:/java/bin/java.exe  ", "   ", "", "/a b/c"].map(pathValue)).toEqual(["C:/java/bin/java.exe", null, null, "/a b/c"]);
  });

  it.each<[string, AppUpdateView["state"], boolean, { status: string; latest?: string } | null, string, string, boolean, boolean?]>([
    ["nothing known", { phase: "idle" }, false, null, "최신", "업데이트 확인", false],
    ["a check running", { phase: "idle" }, true, { status: "ok" }, "최신", "확인 중", true],
    ["the updater offers a version", { phase: "available", version: "0.2.0" }, false, null, "새 버전 0.2.0", "업데이트", false],
    ["the updater wins over the gate", { phase: "available", version: "0.2.0" }, false, { status: "recommend_update", latest: "0.1.9" }, "새 버전 0.2.0", "업데이트", false],
    ["the gate recommends", { phase: "idle" }, true, { status: "recommend_update", latest: "0.1.9" }, "새 버전 0.1.9", "다운로드", false],
    ["an installation running", { phase: "downloading", version: "0.2.0" }, false, { status: "ok" }, "최신", "업데이트 확인", false],
    ["the last check failed", { phase: "idle" }, false, null, "확인 실패", "업데이트 확인", false, true],
    ["a failed check, the gate recommends", { phase: "idle" }, false, { status: "recommend_update", latest: "0.1.9" }, "새 버전 0.1.9", "다운로드", false, true],
  ])("version row: %s", (_, state, checking, gate, badge, label, disabled, checkFailed) => {
    const row = versionRow(state, checking, gate, checkFailed);
    expect([row.badge.text, row.button.label, row.button.disabled]).toEqual([badge, label, disabled]);
  });
});

describe("autosave", () => {
  // Writes a test leaves open are ended, so that the page's next load (which waits for them) goes on.
  const open: Array<ReturnType<typeof deferred>> = [];
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    for (const d of open.splice(0)) d.resolve(null);
    vi.useRealTimers();
  });

  function saver(initial = base) {
    const writes: Array<{ settings: LauncherSettings; answer: ReturnType<typeof deferred> }> = [];
    const statuses: SaveStatus[] = [];
    const s = new SettingsSaver(initial, {
      save: (settings) => {
        const answer = deferred();
        open.push(answer);
        writes.push({ settings, answer });
        return answer.promise;
      },
      onStatus: (status) => statuses.push(status),
    });
    const states = () => statuses.map((x) => x.state);
    return { s, writes, statuses, states };
  }

  it("writes once, 600 ms after the last of several changes, with the last value", async () => {
    const { s, writes, states } = saver();
    for (const ramMb of [4608, 5120, 5632]) {
      s.change({ ...base, ramMb });
      vi.advanceTimersByTime(300);
    }
    expect(writes).toHaveLength(0);
    vi.advanceTimersByTime(299);
    expect(writes).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(writes.map((w) => w.settings)).toEqual([{ ...base, ramMb: 5632 }]);
    writes[0].answer.resolve(null);
    await vi.runAllTimersAsync();
    expect(states()).toEqual(["saving", "saved"]);
  });

  it("a flush writes at once; a record the disk holds or is being given is not sent again", async () => {
    const { s, writes } = saver();
    s.change({ ...base, autoJoinServer: false });
    vi.advanceTimersByTime(100);
    s.flush();
    expect(writes).toHaveLength(1);
    s.flush(); // the same record is on its way
    expect(writes).toHaveLength(1);
    writes[0].answer.resolve(null);
    await vi.runAllTimersAsync();
    s.flush();
    s.change({ ...base, autoJoinServer: false });
    await vi.runAllTimersAsync();
    expect(writes).toHaveLength(1);
    // Back to the first record while a write is on its way: the file would hold the other one, so it is sent.
    s.change({ ...base, autoJoinServer: true });
    s.flush();
    s.change({ ...base, autoJoinServer: false });
    s.flush();
    expect(writes.map((w) => w.settings.autoJoinServer)).toEqual([false, true, false]);
  });

  it("a failure offers a retry that writes the record held when it is pressed; after a later success it sends nothing", async () => {
    const { s, writes, statuses, states } = saver();
    s.change({ ...base, ramMb: 2048 });
    s.flush();
    writes[0].answer.reject("설정 폴더를 만들 수 없습니다");
    await vi.runAllTimersAsync();
    const failed = statuses[statuses.length - 1];
    expect(failed.state).toBe("error");
    s.change({ ...base, ramMb: 2560 });
    failed.retry!();
    expect(writes.map((w) => w.settings.ramMb)).toEqual([2048, 2560]);
    writes[1].answer.resolve(null);
    await vi.runAllTimersAsync();
    failed.retry!();
    expect(writes).toHaveLength(2);
    expect(states()).toEqual(["saving", "error", "saving", "saved"]);
  });
});

describe("SettingsPage", () => {
  const update: AppUpdateView = { state: { phase: "idle" }, checking: false, recheck: () => {}, install: () => {} };
  let onDisk: LauncherSettings;
  let invoke: MockInstance<typeof transport.invoke>;

  beforeEach(() => {
    onDisk = { ...base, gameDir: "/home/player/games" };
    invoke = vi.spyOn(transport, "invoke").mockImplementation((async (command: string, args?: Record<string, unknown>) => {
      if (command === "get_settings") return onDisk;
      if (command === "set_settings") {
        onDisk = args!.settings as LauncherSettings;
        return null;
      }
      throw `unexpected ${command}`;
    }) as typeof transport.invoke);
    vi.spyOn(transport, "listen").mockImplementation(async () => () => {});
  });
  const writes = () => invoke.mock.calls.filter((c) => c[0] === "set_settings").map((c) => (c[1] as { settings: LauncherSettings }).settings);

  async function show() {
    const view = render(<SettingsPage appUpdate={update} gate={null} onOpenLog={() => {}} />);
    await screen.findByRole("slider", { name: "메모리" });
    return view;
  }

  it("leaving the page 100 ms after an edit still writes it, the hidden language included", async () => {
    const view = await show();
    vi.useFakeTimers();
    try {
      fireEvent.change(screen.getByRole("slider", { name: "메모리" }), { target: { value: "1536" } });
      expect(screen.getByText("1.5 GB")).toBeTruthy();
      expect(screen.getByRole("slider").getAttribute("aria-valuetext")).toBe("1.5 GB");
      vi.advanceTimersByTime(100);
      expect(writes()).toEqual([]);
      view.unmount();
      expect(writes()).toEqual([{ ...base, gameDir: "/home/player/games", ramMb: 1536 }]);
      expect(Object.keys(writes()[0])).toEqual(["ramMb", "javaPath", "gameDir", "language", "autoJoinServer"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("the window closing (pagehide) writes a pending edit at once", async () => {
    await show();
    fireEvent.click(screen.getByRole("switch", { name: "서버 자동 접속" }));
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("false");
    window.dispatchEvent(new Event("pagehide"));
    expect(writes().map((w) => w.autoJoinServer)).toEqual([false]);
    expect(await screen.findByText("저장됨")).toBeTruthy();
  });

  it("a Java field of blanks saves null and stays open until 자동; folders cannot open without a profile", async () => {
    await show();
    for (const b of screen.getAllByRole("button", { name: "열기" })) expect((b as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("/home/player/games").closest("[title]")?.getAttribute("title")).toBe("/home/player/games");
    fireEvent.click(screen.getAllByRole("button", { name: "변경" })[0]);
    const field = screen.getByRole("textbox", { name: "Java 경로" });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "   " } });
    window.dispatchEvent(new Event("pagehide"));
    // Nothing changed on disk (javaPath stays null), so nothing is sent.
    expect(writes()).toEqual([]);
    expect(screen.getByRole("textbox", { name: "Java 경로" })).toBeTruthy();
    fireEvent.change(field, { target: { value: " /opt/jdk 21/bin/java " } });
    expect((field as HTMLInputElement).value).toBe(" /opt/jdk 21/bin/java ");
    window.dispatchEvent(new Event("pagehide"));
    expect(writes().map((w) => w.javaPath)).toEqual(["/opt/jdk 21/bin/java"]);
    fireEvent.click(screen.getByRole("button", { name: "자동" }));
    expect(screen.queryByRole("textbox", { name: "Java 경로" })).toBeNull();
    window.dispatchEvent(new Event("pagehide"));
    expect(writes().map((w) => w.javaPath)).toEqual(["/opt/jdk 21/bin/java", null]);
  });

  it("a write that fails as the page is left is shown on return, with the edit kept and a retry", async () => {
    let refuse = true;
    const write = invoke.getMockImplementation()!;
    invoke.mockImplementation((async (command: string, args?: Record<string, unknown>) => {
      if (command === "set_settings" && refuse) throw "settings.json: 쓸 수 없음";
      return write(command, args);
    }) as typeof transport.invoke);
    const first = await show();
    fireEvent.change(screen.getByRole("slider", { name: "메모리" }), { target: { value: "1536" } });
    first.unmount();
    expect(writes().map((w) => w.ramMb)).toEqual([1536]);

    await show();
    expect(await screen.findByText("저장 실패")).toBeTruthy();
    expect(screen.getByText("1.5 GB")).toBeTruthy();
    refuse = false;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "다시 시도" })));
    expect(onDisk.ramMb).toBe(1536);
    expect(await screen.findByText("저장됨")).toBeTruthy();
  });

  it("a failed load shows its message and retries", async () => {
    invoke.mockImplementationOnce((async () => {
      throw "settings.json: 읽을 수 없음";
    }) as typeof transport.invoke);
    render(<SettingsPage appUpdate={update} gate={null} onOpenLog={() => {}} />);
    expect(await screen.findByText("설정을 불러오지 못했습니다.")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "다시 시도" })));
    expect(await screen.findByRole("slider", { name: "메모리" })).toBeTruthy();
  });
});

it("the path and help sections draw again for a new selection, not for the game's log lines", () => {
  vi.spyOn(transport, "listen").mockImplementation(async () => () => {});
  vi.spyOn(transport, "invoke").mockImplementation((async () => null) as typeof transport.invoke);
  const renders: string[] = [];
  const count = (id: string) => renders.push(id);
  render(
    <>
      <Profiler id="paths" onRender={count}>
        <PathsSection record={base} edit={() => {}} />
      </Profiler>
      <Profiler id="help" onRender={count}>
        <HelpSection onOpenLog={() => {}} />
      </Profiler>
    </>,
  );
  renders.length = 0;
  for (let i = 0; i < 5; i++) {
    act(() => {
      launcherStore.onLog({ level: "info", line: `[Render thread/INFO]: ${i}` });
      launcherStore.flushLogs();
    });
  }
  expect(renders).toEqual([]);
  act(() => launcherStore.select("main"));
  expect(renders.sort()).toEqual(["help", "paths"]);
  expect(screen.getAllByRole("button", { name: "열기" }).every((b) => !(b as HTMLButtonElement).disabled)).toBe(true);
});
