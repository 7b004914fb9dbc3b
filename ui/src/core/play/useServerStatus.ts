import { useEffect, useState } from "react";
import { fetchOnlineMembers, fetchServerStatus } from "../ipc/client";
import { type OnlinePeople, type ServerReport, type ServerStatus, STATUS_POLL_MS, summariseStatus } from "./serverStatus";

export interface StatusSources {
  fetchServerStatus: () => Promise<{ servers: unknown[] }>;
  fetchOnlineMembers: () => Promise<unknown>;
  now: () => number;
}
const live: StatusSources = { fetchServerStatus, fetchOnlineMembers, now: Date.now };

/** The server status, asked on mount and every 45 s while mounted; answers after unmounting are dropped. */
export function useServerStatus(sources: StatusSources = live): ServerStatus {
  const [status, setStatus] = useState<ServerStatus>({ kind: "loading" });
  useEffect(() => {
    let mounted = true;
    setStatus({ kind: "loading" });
    const poll = () => {
      Promise.all([sources.fetchServerStatus(), sources.fetchOnlineMembers()]).then(
        ([status, people]) => {
          if (!mounted) return;
          const servers = Array.isArray(status?.servers) ? (status.servers as ServerReport[]) : [];
          const p = people as OnlinePeople;
          const members = Array.isArray(p?.members) ? p.members : [];
          setStatus(summariseStatus(servers, { members, avatarGuildId: p?.avatarGuildId ?? null }, sources.now()));
        },
        () => mounted && setStatus({ kind: "unknown" }),
      );
    };
    poll();
    const timer = setInterval(poll, STATUS_POLL_MS);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, [sources]);
  return status;
}
