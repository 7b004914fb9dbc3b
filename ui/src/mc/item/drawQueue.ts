// A queue of short synchronous drawing steps run a few at a time per frame, so that drawing a full grid
// of icons never holds the page for longer than about one frame. Steps run in the order of their
// position (the order their icons were asked for), among those queued when a frame's turn comes; each
// turn runs at least one step and stops once its time budget is spent, then waits for the next frame.

export interface DrawQueueClock {
  now(): number;
  /** Calls `run` once on a later turn of the page (a frame). */
  later(run: () => void): void;
}

interface Step {
  position: number;
  run: () => void;
}

export class DrawQueue {
  private readonly steps: Step[] = [];
  private scheduled = false;

  constructor(
    private readonly clock: DrawQueueClock,
    /** Milliseconds of drawing per turn. */
    private readonly budget = 6,
  ) {}

  get size(): number {
    return this.steps.length;
  }

  /** Runs `step` on a later turn and resolves with its result; `position` orders steps waiting together. */
  run<T>(position: number, step: () => T): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const entry: Step = {
        position,
        run: () => {
          try {
            resolve(step());
          } catch (e) {
            reject(e);
          }
        },
      };
      let at = this.steps.length;
      while (at > 0 && this.steps[at - 1].position > position) at--;
      this.steps.splice(at, 0, entry);
      this.schedule();
    });
  }

  private schedule(): void {
    if (this.scheduled || this.steps.length === 0) return;
    this.scheduled = true;
    this.clock.later(() => this.turn());
  }

  private turn(): void {
    this.scheduled = false;
    const start = this.clock.now();
    do {
      this.steps.shift()!.run();
    } while (this.steps.length > 0 && this.clock.now() - start < this.budget);
    this.schedule();
  }
}

/** Turns at animation frames where the page has them (a hidden page may have none: then a timer). */
export const frameClock: DrawQueueClock = {
  now: () => performance.now(),
  later: (run) => {
    let done = false;
    const once = () => {
      if (done) return;
      done = true;
      run();
    };
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(once);
    setTimeout(once, 50);
  },
};

/** The page's one queue for icon drawing. */
export const iconDrawQueue = new DrawQueue(frameClock);
