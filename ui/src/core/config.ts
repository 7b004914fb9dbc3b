// Addresses the interface needs, fixed at build time.

/** Discord's image server: member avatars under /avatars/, guild member avatars under /guilds/. */
export const DISCORD_CDN_BASE: string = import.meta.env.VITE_QV_DISCORD_CDN_BASE ?? "https://cdn.discordapp.com";

/** The community web site (https, no trailing slash); the build passes the one the program is made for. */
export const SITE_BASE: string = import.meta.env.VITE_QV_SITE_BASE || "https://quorvane.kr";
