// The launch log: the last lines of the game and the launch, kept without copying the list per line.
//
// Lines are appended to one array that is only ever appended to; a log value is a window [start, end)
// of it, so a new line makes a new small value while every earlier value still reads what it read.
// Once the array holds twice the limit, the last `limit` lines move to a new array (amortised O(1)).

export type LogLine = { level: string; line: string };

export class LogLines {
  private constructor(
    private readonly lines: LogLine[],
    private readonly start: number,
    private readonly end: number,
    readonly limit: number,
  ) {}

  static empty(limit: number): LogLines {
    return new LogLines([], 0, 0, limit);
  }

  get length(): number {
    return this.end - this.start;
  }

  /** The line at `index` (0 is the oldest kept), or undefined outside the log. */
  at(index: number): LogLine | undefined {
    return index >= 0 && index < this.length ? this.lines[this.start + index] : undefined;
  }

  /** The lines from `from` to before `to` (indices as for `at`). */
  slice(from = 0, to = this.length): LogLine[] {
    const a = Math.max(0, Math.min(this.length, from));
    const b = Math.max(a, Math.min(this.length, to));
    return this.lines.slice(this.start + a, this.start + b);
  }

  toArray(): LogLine[] {
    return this.slice();
  }

  /** A log with the line added at the end, the oldest lines dropped beyond the limit. */
  append(line: LogLine): LogLines {
    return this.appendAll([line]);
  }

  /** A log with the lines added at the end in their order, the oldest lines dropped beyond the limit. */
  appendAll(added: readonly LogLine[]): LogLines {
    if (added.length === 0) return this;
    let lines = this.lines;
    let start = this.start;
    if (this.end !== lines.length) {
      // This value is not the newest one: continue from a copy of its own lines.
      lines = lines.slice(start, this.end);
      start = 0;
    }
    for (const line of added) {
      if (lines.length >= this.limit * 2) {
        lines = lines.slice(lines.length - this.limit + 1);
        start = 0;
      }
      lines.push(line);
    }
    const end = lines.length;
    return new LogLines(lines, Math.max(start, end - this.limit), end, this.limit);
  }
}
