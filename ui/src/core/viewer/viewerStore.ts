// The community's view of the signed-in member: the profile shown in the top bar and the account page,
// and the wallet. It follows the account state (a new member means a new load) and reloads on the
// backend's wallet and identity events and when the window regains the focus after a while.
import * as client from "../ipc/client";
import { createStore } from "../store/createStore";
import { useStore } from "../store/useStore";
import type { AuthState, Core } from "../auth/controller";

export type ViewerRecord = Record<string, unknown> & { points?: unknown; siteProgress?: unknown };
export interface ViewerState {
  display: Record<string, unknown> | null;
  wallet: { points: unknown; siteProgress: unknown } | null;
  firstLoadFailed: boolean;
}

export const FOCUS_REVALIDATE_MS = 30_000;
const INITIAL: ViewerState = Object.freeze({ display: null, wallet: null, firstLoadFailed: false }) as ViewerState;

export class ViewerStore {
  private readonly store = createStore<ViewerState>(INITIAL);
  private owner: string | null = null;
  private generation = 0;
  private lastLoadAt = Number.NEGATIVE_INFINITY;
  private run: { generation: number; again: boolean; promise: Promise<void> } | null = null;

  constructor(private readonly deps: { fetchViewer: () => Promise<unknown>; now: () => number }) {}

  getState = () => this.store.getState();
  subscribe = (listener: (s: ViewerState) => void) => this.store.subscribe(listener);

  setOwner = (owner: string | null) => {
    if (owner === this.owner) return;
    this.owner = owner;
    this.generation++;
    this.lastLoadAt = Number.NEGATIVE_INFINITY;
    this.store.replace(INITIAL);
    if (owner !== null) void this.revalidate();
  };

  revalidate = (): Promise<void> => {
    if (this.owner === null) return Promise.resolve();
    if (this.run && this.run.generation === this.generation) {
      this.run.again = true;
      return this.run.promise;
    }
    const generation = this.generation;
    const run = { generation, again: false, promise: Promise.resolve() };
    run.promise = (async () => {
      await this.loadOnce(generation);
      while (run.again && this.generation === generation) {
        run.again = false;
        await this.loadOnce(generation);
      }
    })().finally(() => {
      if (this.run === run) this.run = null;
    });
    this.run = run;
    return run.promise;
  };
  reload = this.revalidate;

  revalidateOnFocus = () => {
    if (this.deps.now() - this.lastLoadAt >= FOCUS_REVALIDATE_MS) void this.revalidate();
  };

  private async loadOnce(generation: number) {
    let record: ViewerRecord;
    try {
      record = (await this.deps.fetchViewer()) as ViewerRecord;
    } catch {
      if (this.generation !== generation) return;
      const display = this.getState().display;
      this.store.replace({ display, wallet: null, firstLoadFailed: display === null });
      this.lastLoadAt = this.deps.now();
      return;
    }
    if (this.generation !== generation) return;
    const { points, siteProgress, ...display } = record;
    this.store.replace({ display, wallet: { points, siteProgress }, firstLoadFailed: false });
    this.lastLoadAt = this.deps.now();
  }
}

/** The member whose viewer an account state shows; undefined keeps the current one. */
export function ownerOf(core: Core): string | null | undefined {
  if (core.kind === "anon") return null;
  if (core.kind === "ready" || core.kind === "mismatch" || (core.kind === "ms_pending" && core.identity)) {
    return core.identity?.discordId ?? null;
  }
  return undefined;
}

export interface ViewerBindings {
  onWalletSync: (cb: () => void) => Promise<() => void>;
  onIdentitySync: (cb: () => void) => Promise<() => void>;
  onFocus: (cb: () => void) => () => void;
}

const windowFocus = (cb: () => void) => {
  window.addEventListener("focus", cb);
  return () => window.removeEventListener("focus", cb);
};

export function bindViewerToAuth(
  viewer: ViewerStore,
  controller: { getState(): AuthState; subscribe(l: (s: AuthState) => void): () => void },
  bindings: ViewerBindings = { onWalletSync: client.onWalletSync, onIdentitySync: client.onIdentitySync, onFocus: windowFocus },
): () => void {
  const apply = (s: AuthState) => {
    const owner = ownerOf(s.core);
    if (owner !== undefined) viewer.setOwner(owner);
  };
  apply(controller.getState());
  const offController = controller.subscribe(apply);
  let ended = false;
  const offs: Array<() => void> = [];
  for (const sub of [bindings.onWalletSync, bindings.onIdentitySync]) {
    sub(() => void viewer.revalidate()).then(
      (off) => (ended ? off() : offs.push(off)),
      () => {},
    );
  }
  const offFocus = bindings.onFocus(viewer.revalidateOnFocus);
  return () => {
    ended = true;
    offController();
    offFocus();
    for (const off of offs.splice(0)) off();
  };
}

export const viewerStore = new ViewerStore({ fetchViewer: client.fetchLauncherViewer, now: () => Date.now() });

export function useViewer(): ViewerState {
  return useStore(viewerStore);
}
