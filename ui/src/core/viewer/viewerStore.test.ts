// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AuthState } from "../auth/controller";
import { initialAuthState } from "../auth/controller";
import { createStore } from "../store/createStore";
import { deferredAdapter, flush } from "../testing/deferred";
import { bindViewerToAuth, ViewerStore } from "./viewerStore";

const RECORD = { displayName: "스티브", discordId: "d1", points: 1200, siteProgress: { level: 3 } };

let fake: ReturnType<typeof deferredAdapter<"fetchViewer">>;
let now: number;
let viewer: ViewerStore;
beforeEach(() => {
  fake = deferredAdapter(["fetchViewer"] as const);
  now = 0;
  viewer = new ViewerStore({ fetchViewer: fake.adapter.fetchViewer, now: () => now });
});

describe("ViewerStore", () => {
  it("loads for an owner, splitting the wallet off the record", async () => {
    viewer.setOwner("d1");
    fake.last("fetchViewer").resolve(RECORD);
    await flush();
    expect(viewer.getState()).toEqual({
      display: { displayName: "스티브", discordId: "d1" },
      wallet: { points: 1200, siteProgress: { level: 3 } },
      firstLoadFailed: false,
    });
  });

  it("a failed load keeps the display, hides the wallet, and tells when nothing was ever loaded", async () => {
    viewer.setOwner("d1");
    fake.last("fetchViewer").reject("x");
    await flush();
    expect(viewer.getState()).toEqual({ display: null, wallet: null, firstLoadFailed: true });
    const again = viewer.reload();
    fake.last("fetchViewer").resolve(RECORD);
    await again;
    const failed = viewer.reload();
    fake.last("fetchViewer").reject("x");
    await failed;
    expect(viewer.getState()).toEqual({ display: { displayName: "스티브", discordId: "d1" }, wallet: null, firstLoadFailed: false });
  });

  it("drops the answer of a previous owner and loads the new one", async () => {
    viewer.setOwner("d1");
    viewer.setOwner("d2");
    expect(viewer.getState().display).toBeNull();
    fake.calls.fetchViewer[0].resolve(RECORD);
    await flush();
    expect(viewer.getState().display).toBeNull();
    expect(fake.calls.fetchViewer).toHaveLength(2);
    fake.calls.fetchViewer[1].resolve({ ...RECORD, discordId: "d2" });
    await flush();
    expect(viewer.getState().display).toMatchObject({ discordId: "d2" });
  });

  it("coalesces reloads during a load into one more", async () => {
    viewer.setOwner("d1");
    void viewer.revalidate();
    void viewer.revalidate();
    const last = viewer.revalidate();
    fake.calls.fetchViewer[0].resolve(RECORD);
    await flush();
    expect(fake.calls.fetchViewer).toHaveLength(2);
    fake.calls.fetchViewer[1].resolve(RECORD);
    await last;
    expect(fake.calls.fetchViewer).toHaveLength(2);
  });

  it("reloads on focus only 30 s after the last finished load", async () => {
    viewer.setOwner("d1");
    now = 1_000;
    fake.last("fetchViewer").resolve(RECORD);
    await flush();
    now = 30_999;
    viewer.revalidateOnFocus();
    expect(fake.calls.fetchViewer).toHaveLength(1);
    now = 31_000;
    viewer.revalidateOnFocus();
    expect(fake.calls.fetchViewer).toHaveLength(2);
  });

  it("signing out empties it, and reloads without an owner do nothing", async () => {
    viewer.setOwner("d1");
    fake.last("fetchViewer").resolve(RECORD);
    await flush();
    viewer.setOwner(null);
    expect(viewer.getState()).toEqual({ display: null, wallet: null, firstLoadFailed: false });
    await viewer.revalidate();
    viewer.revalidateOnFocus();
    expect(fake.calls.fetchViewer).toHaveLength(1);
  });
});

describe("bindViewerToAuth", () => {
  it("follows the account's member, and reloads on the wallet and identity events and on focus", async () => {
    const auth = createStore<AuthState>(initialAuthState());
    const subs: Record<string, () => void> = {};
    const offs = { wallet: vi.fn(), identity: vi.fn(), focus: vi.fn() };
    const off = bindViewerToAuth(viewer, auth, {
      onWalletSync: async (cb) => ((subs.wallet = cb), offs.wallet),
      onIdentitySync: async (cb) => ((subs.identity = cb), offs.identity),
      onFocus: (cb) => ((subs.focus = cb), offs.focus),
    });
    await flush();
    subs.wallet(); // nobody signed in: nothing
    expect(fake.calls.fetchViewer).toHaveLength(0);
    const ready = { kind: "ready", identity: { discordId: "d1", mcUuid: "u" } } as const;
    auth.replace({ ...auth.getState(), core: ready });
    expect(fake.calls.fetchViewer).toHaveLength(1);
    fake.last("fetchViewer").resolve(RECORD);
    await flush();
    // A sign-in running in the browser keeps the member and what is shown.
    auth.replace({ ...auth.getState(), core: { kind: "discord_pending" } });
    auth.replace({ ...auth.getState(), core: { kind: "ms_pending", identity: null, deviceCode: null } });
    expect(viewer.getState().display).not.toBeNull();
    subs.wallet();
    fake.last("fetchViewer").resolve(RECORD);
    await flush();
    subs.identity();
    fake.last("fetchViewer").resolve(RECORD);
    await flush();
    expect(fake.calls.fetchViewer).toHaveLength(3);
    auth.replace({ ...auth.getState(), core: { kind: "anon" } });
    expect(viewer.getState().display).toBeNull();
    off();
    expect([offs.wallet, offs.identity, offs.focus].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
  });
});
