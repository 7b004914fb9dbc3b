// Promises that a test settles by hand, in any order, and an adapter made of them.

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Each call of a member gives a new deferred answer, kept in `calls[name]` in call order. */
export function deferredAdapter<K extends string>(names: readonly K[]) {
  const calls = {} as Record<K, Array<Deferred & { args: unknown[] }>>;
  const adapter = {} as Record<K, (...args: unknown[]) => Promise<unknown>>;
  for (const name of names) {
    calls[name] = [];
    adapter[name] = (...args: unknown[]) => {
      const d = Object.assign(deferred(), { args });
      calls[name].push(d);
      return d.promise;
    };
  }
  /** The latest call of a member; fails the test when there is none. */
  const last = (name: K) => {
    const list = calls[name];
    if (list.length === 0) throw new Error(`${name} was not called`);
    return list[list.length - 1];
  };
  return { adapter, calls, last };
}

/** Lets every settled promise run its continuations. */
export const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
};
