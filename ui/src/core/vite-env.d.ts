interface ImportMetaEnv {
  readonly VITE_QV_DISCORD_CDN_BASE?: string;
  readonly VITE_QV_SITE_BASE?: string;
}
interface ImportMeta {
  readonly env: ImportMetaEnv;
}

/** A picture of ui/art/, encoded to WebP by the build: its address. */
declare module "*.svg?webp" {
  const url: string;
  export default url;
}
