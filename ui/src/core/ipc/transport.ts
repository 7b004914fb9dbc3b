// The one road to the backend: the bridge object that the desktop shell puts on the page.

export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;

export interface Bridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>): () => void;
}

declare global {
  interface Window {
    __QUORVANE__?: Bridge;
  }
}

const missing: Bridge = {
  invoke: () => Promise.reject("데스크톱 셸 밖에서는 명령을 보낼 수 없어요"),
  listen: () => () => {},
};

export function bridge(): Bridge {
  return window.__QUORVANE__ ?? missing;
}

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke<T>(command, args);
}

export function listen<T = unknown>(event: string, handler: EventHandler<T>): () => void {
  return bridge().listen<T>(event, handler);
}
