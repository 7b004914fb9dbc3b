import { type CSSProperties, useMemo, useState } from "react";
import { DISCORD_CDN_BASE } from "../config";

export interface AvatarSource {
  discordId?: string | null;
  avatar?: string | null;
  guildAvatar?: string | null;
  avatarGuildId?: string | null;
}

/** The image size to ask for: the smallest power of two from 16 up that covers the request, at most 4096. */
export function avatarSize(requested: number | undefined): number {
  if (typeof requested !== "number" || !Number.isFinite(requested) || requested <= 0) return 128;
  let n = 16;
  while (n < requested && n < 4096) n *= 2;
  return n;
}

// Ids and hashes come from the server; each is one path segment.
const seg = (s: string) => encodeURIComponent(s);

/** The images to try, best first: the guild avatar, then the member's own. */
export function avatarCandidates(source: AvatarSource | null | undefined, size: number, format?: "png"): string[] {
  if (!source || !source.discordId) return [];
  const ext = (hash: string) => format ?? (hash.startsWith("a_") ? "gif" : "webp");
  const out: string[] = [];
  const { discordId, avatar, guildAvatar, avatarGuildId } = source;
  if (avatarGuildId && guildAvatar) {
    out.push(
      `${DISCORD_CDN_BASE}/guilds/${seg(avatarGuildId)}/users/${seg(discordId)}/avatars/${seg(guildAvatar)}.${ext(guildAvatar)}?size=${size}`,
    );
  }
  if (avatar) out.push(`${DISCORD_CDN_BASE}/avatars/${seg(discordId)}/${seg(avatar)}.${ext(avatar)}?size=${size}`);
  return Array.from(new Set(out));
}

export interface AvatarProps {
  source?: AvatarSource | null;
  name?: string | null;
  size?: number;
  className?: string;
  style?: CSSProperties;
  title?: string;
}

export function Avatar({ source, name, size, className, style, title }: AvatarProps) {
  const candidates = useMemo(
    () => avatarCandidates(source, avatarSize(size)),
    [source?.discordId, source?.avatar, source?.guildAvatar, source?.avatarGuildId, size],
  );
  const key = candidates.join("\n");
  // The position starts again at the first image whenever the list changes.
  const [pos, setPos] = useState({ key, at: 0 });
  const at = pos.key === key ? pos.at : 0;
  const initial = (Array.from((name ?? "").trim())[0] ?? "?").toUpperCase();
  const current = candidates[at];
  return (
    <div aria-hidden="true" className={className} style={style} title={title}>
      {current ? <img src={current} alt="" onError={() => setPos({ key, at: at + 1 })} /> : initial}
    </div>
  );
}
