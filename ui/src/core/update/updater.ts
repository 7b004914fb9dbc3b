// The shell's own operations behind the launcher's self-update and its version:
//
//   "shell:update_check"            -> null (no newer version) or {handle, version, notes}
//   "shell:update_install" {handle} -> null once the update is downloaded, verified and installed; while it
//                                      runs the shell sends "updater://progress" events:
//                                      {event: "Started", contentLength: bytes or null},
//                                      {event: "Progress", chunkLength: bytes}, {event: "Finished"}
//   "shell:restart"                 -> starts the program again
//   "shell:app_version"             -> the program's version text
//
// The page never hands the shell an address: the install takes the handle of the check.
import { transport } from "../ipc/transport";

export interface UpdateOffer {
  handle: string;
  version: string;
  notes: string;
}
export type UpdateProgress =
  | { event: "Started"; contentLength?: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

export interface Updater {
  check(): Promise<UpdateOffer | null>;
  install(offer: UpdateOffer, onProgress: (p: UpdateProgress) => void): Promise<void>;
  restart(): Promise<void>;
}

export const UPDATE_PROGRESS_EVENT = "updater://progress";

export const shellUpdater: Updater = {
  check: () => transport.invoke<UpdateOffer | null>("shell:update_check"),
  async install(offer, onProgress) {
    const off = await transport.listen<UpdateProgress>(UPDATE_PROGRESS_EVENT, onProgress);
    try {
      await transport.invoke("shell:update_install", { handle: offer.handle });
    } finally {
      off();
    }
  },
  restart: () => transport.invoke<null>("shell:restart").then(() => undefined),
};

/** Whether the page runs inside the desktop shell (its bridge object is on the page). */
export const insideShell = () => typeof window !== "undefined" && !!window.__QUORVANE__;

export const appVersion = () => transport.invoke<string>("shell:app_version");
