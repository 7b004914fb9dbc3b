// The game server's status as the stage shows it: the summed player counts while a server reports in,
// and the faces of the members online.
import type { AvatarSource } from "../primitives/Avatar";

export const STATUS_POLL_MS = 45_000;
export const HEARTBEAT_FRESH_MS = 90_000;
export const FACES_SHOWN = 6;
export const FACE_COLOURS = 6;

export interface LinkedUser {
  discordId?: string | null;
  avatar?: string | null;
  guildAvatar?: string | null;
  nickname?: string | null;
  globalName?: string | null;
  username?: string | null;
}
export interface OnlineMember {
  uuid: string;
  username: string;
  linkedUser?: LinkedUser | null;
}
export interface OnlinePeople {
  members: OnlineMember[];
  avatarGuildId?: string | null;
}
export interface ServerReport {
  onlineCount?: number | null;
  maxPlayers?: number | null;
  lastHeartbeatAt?: string | null;
}

export type ServerStatus =
  | { kind: "loading" }
  | { kind: "online"; online: number; max: number | null; people: OnlinePeople }
  | { kind: "offline" }
  | { kind: "unknown" };

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The status from both answers: online while a server's heartbeat is at most 90 s old. */
export function summariseStatus(servers: readonly ServerReport[], people: OnlinePeople, now: number): ServerStatus {
  let online = 0;
  let max: number | null = 0;
  let fresh = false;
  for (const s of servers) {
    if (isNumber(s.onlineCount)) online += s.onlineCount;
    max = max !== null && isNumber(s.maxPlayers) ? max + s.maxPlayers : null;
    const beat = s.lastHeartbeatAt ? Date.parse(s.lastHeartbeatAt) : NaN;
    if (Number.isFinite(beat) && now - beat <= HEARTBEAT_FRESH_MS) fresh = true;
  }
  return fresh ? { kind: "online", online, max, people } : { kind: "offline" };
}

/** The status chip's text and whether its dot shows the server as live. */
export function statusChip(s: ServerStatus): { label: string; live: boolean } {
  switch (s.kind) {
    case "online":
      return { label: s.max !== null && s.max > 0 ? `${s.online} / ${s.max}` : String(s.online), live: true };
    case "offline":
      return { label: "꺼짐", live: false };
    case "unknown":
      return { label: "상태 모름", live: false };
    case "loading":
      return { label: "확인 중", live: false };
  }
}

/** One of the six face colours, the same for a member every time (a hash of the uuid's code units). */
export function faceColour(uuid: string): number {
  let h = 0;
  for (let i = 0; i < uuid.length; i++) h = (Math.imul(h, 31) + uuid.charCodeAt(i)) >>> 0;
  return h % FACE_COLOURS;
}

const present = (v: string | null | undefined): v is string => v !== null && v !== undefined;

/** A member's face: the name shown and the picture's source (none without a linked community user). */
export function faceOf(member: OnlineMember, avatarGuildId: string | null | undefined): { name: string; source: AvatarSource | null } {
  const u = member.linkedUser;
  if (!u) return { name: member.username, source: null };
  const name = [u.nickname, u.globalName, u.username].find(present) ?? "?";
  return {
    name,
    source: { discordId: u.discordId, avatar: u.avatar, guildAvatar: u.guildAvatar, avatarGuildId: avatarGuildId ?? null },
  };
}
