interface ImportMetaEnv {
  readonly VITE_QV_DISCORD_CDN_BASE?: string;
}
interface ImportMeta {
  readonly env: ImportMetaEnv;
}
