// The one road to the backend: the bridge object that the desktop shell puts on the page, seen as four
// members (invoke a command, listen to an event, open an address in the system browser, receive opened
// deep links). Nothing else in the interface touches the bridge.

export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;

/** The low-level object the shell injects before the page's scripts run. */
export interface Bridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>): () => void;
}

declare global {
  interface Window {
    __QUORVANE__?: Bridge;
  }
}

export interface Transport {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>;
  openUrl(url: string): Promise<void>;
  onOpenUrl(handler: (urls: string[]) => void): Promise<() => void>;
}

export const DEEP_LINK_EVENT = "deep-link://new-url";

const outsideShell = "데스크톱 셸 밖에서는 명령을 보낼 수 없어요";

const missing: Bridge = {
  invoke: () => Promise.reject(new Error(outsideShell)),
  listen: () => () => {},
};

export function createTransport(bridge: Bridge): Transport {
  const listen = <T,>(event: string, handler: (payload: T) => void): Promise<() => void> => {
    try {
      return Promise.resolve(bridge.listen<T>(event, (e) => handler(e.payload)));
    } catch (e) {
      return Promise.reject(e);
    }
  };
  return {
    invoke: <T,>(command: string, args: Record<string, unknown> = {}) => bridge.invoke<T>(command, args),
    listen,
    openUrl: (url) => bridge.invoke<null>("shell:open_url", { url }).then(() => undefined),
    onOpenUrl: (handler) =>
      listen<unknown>(DEEP_LINK_EVENT, (payload) => {
        if (Array.isArray(payload)) handler(payload.filter((u): u is string => typeof u === "string"));
      }),
  };
}

// Chosen once, when the module loads: the shell's bridge, or one that refuses outside the shell.
export const transport: Transport = createTransport(
  (typeof window !== "undefined" && window.__QUORVANE__) || missing,
);

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport.invoke<T>(command, args);
}
