// Writes the settings form without a save button: a change is written once the edits pause, and at once
// when the form goes away or the page is hidden. A record the disk already holds (or is about to) is never
// sent again.
import { AUTOSAVE_DELAY_MS, type LauncherSettings, type SaveStatus } from "./settingsRules";

export interface SaverDeps {
  save: (settings: LauncherSettings) => Promise<unknown>;
  onStatus: (status: SaveStatus) => void;
  delayMs?: number;
}

// Every write of this page, so that a load that follows a flush (leaving the page and coming back at once)
// reads what was written rather than the file before it.
let writes: Promise<unknown> = Promise.resolve();

// The last record whose write failed and that no later write has replaced. It outlives the form that made
// it (a write that fails as the page is left reports to a page no longer shown): the page's next form starts
// from it, showing the failure with its retry.
let unsaved: LauncherSettings | null = null;

/** The record whose write failed last, unless a later write succeeded. */
export const unsavedSettings = (): LauncherSettings | null => unsaved;

/** Settles once every write started so far has ended, however it ended. */
export const settingsWritten = (): Promise<void> => writes.then(
  () => undefined,
  () => undefined,
);

export class SettingsSaver {
  private current: LauncherSettings;
  private lastSaved: string;
  private inflight: string | null = null;
  private issued = 0;
  private savedId = 0;
  private failed = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    initial: LauncherSettings,
    private readonly deps: SaverDeps,
  ) {
    this.current = initial;
    this.lastSaved = JSON.stringify(initial);
  }

  /** The form's record after an edit: (re)starts the wait. */
  change(next: LauncherSettings) {
    this.current = next;
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.save(this.current);
    }, this.deps.delayMs ?? AUTOSAVE_DELAY_MS);
  }

  /** Takes up an edit whose write failed in an earlier form: it is the record now, shown as not saved. */
  restoreFailed(record: LauncherSettings) {
    this.current = record;
    this.setStatus({ state: "error", retry: () => this.save(this.current) });
  }

  /** Writes the current record now (when it differs from what the disk holds). */
  flush() {
    this.cancelTimer();
    this.save(this.current);
  }

  private cancelTimer() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private save(record: LauncherSettings) {
    const text = JSON.stringify(record);
    if (text === (this.inflight ?? this.lastSaved)) {
      // Nothing to write; a failure shown earlier is answered by the write that followed it.
      if (this.inflight === null && this.failed) this.setStatus({ state: "saved", retry: null });
      return;
    }
    const id = ++this.issued;
    this.inflight = text;
    this.setStatus({ state: "saving", retry: null });
    const written = this.deps.save(record);
    writes = Promise.allSettled([writes, written]);
    written.then(
      () => {
        // An older write that ends late still tells what the disk holds, unless a newer one ended first.
        if (id > this.savedId) {
          this.savedId = id;
          this.lastSaved = text;
        }
        if (id !== this.issued) return;
        this.inflight = null;
        unsaved = null;
        this.setStatus({ state: "saved", retry: null });
      },
      () => {
        if (id !== this.issued) return;
        this.inflight = null;
        unsaved = record;
        this.setStatus({ state: "error", retry: () => this.save(this.current) });
      },
    );
  }

  private setStatus(status: SaveStatus) {
    this.failed = status.state === "error";
    this.deps.onStatus(status);
  }
}
