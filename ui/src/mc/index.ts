// The Minecraft-look kit: what views import.
export { assetUrl, jarPath, loadAssetImage, loadAssetJson, loadGameTexture, type TextureHandle } from "./asset/assetClient";
export {
  guiLength,
  loadGuiSprite,
  loadGuiSpriteSet,
  nineSliceBorderImage,
  parseGuiScaling,
  spriteBackground,
  type GuiScaling,
  type GuiSprite,
} from "./asset/sprites";
export { loadInventoryFrame, type InventoryFrame } from "./asset/inventoryFrame";
export { useKeyedAsset } from "./asset/useKeyedAsset";
export { computeGuiScale, fitGuiScale, useGuiScale, type GuiScale } from "./scale/guiScale";
export { McGuiContext, useMcGui, type McGuiContextValue, type McMaterial } from "./context/McGuiContext";
export { McGuiProvider } from "./context/McGuiProvider";
export { ensureMcFonts, buildMojanglesFont } from "./font/fonts";
export { EMPTY_LANGUAGE, loadLanguage, splitResourceId, type McLanguage } from "./text/language";
export { formatTemplate } from "./text/template";
export {
  MC_TEXT_COLORS,
  NAMED_COLORS,
  TEXT_LIMITS,
  flattenText,
  parseTextComponent,
  parseTextColor,
  plainText,
  type StyledRun,
  type TextComponent,
} from "./text/components";
export { obfuscateText, runStyle, shadowColor } from "./text/runStyle";
export {
  CURSE_ENCHANTMENTS,
  RARITY_STYLES,
  SINGLE_LEVEL_ENCHANTMENTS,
  itemTooltipLines,
  type McItem,
  type McRarity,
} from "./text/item";
export { McText, type McTextProps } from "./text/McText";
export { McTooltip, type McTooltipProps } from "./text/McTooltip";
export { buildHudModel, type HudModel, type HudStats } from "./hud/hudModel";
export { McHud } from "./hud/McHud";
export { McPanel, type McPanelProps } from "./panel/McPanel";
export { McButton, type McButtonProps } from "./panel/McButton";
export {
  ICON_CACHE_LIMIT,
  getItemIcon,
  renderFlatItem,
  useItemIcon,
  type ItemIcon,
} from "./item/itemIcon";
export {
  LruCache,
  atlasLayout,
  durabilityBar,
  iconCacheKey,
  iconRequestOf,
  iconSize,
  itemIdFromGiveCommand,
  normalizeItemId,
  type AtlasLayout,
  type IconRequest,
} from "./item/itemRules";
export { McItemIcon, type McItemIconProps } from "./item/McItemIcon";
export { McSlot, highlightInset, slotLabel, type McSlotProps } from "./item/McSlot";
export {
  DEFAULT_SKINS,
  drawFlatSkin,
  flatSkinRects,
  loadSkin,
  neutralSkinPixels,
  playerKey,
  viewerModeAfter,
  type LoadedSkin,
  type SkinVariant,
  type ViewerFailure,
  type ViewerMode,
} from "./skin/skin";
export * from "./model/armorRules";
export * from "./model/heldRules";
export { McSkinViewer, type McSkinViewerProps } from "./skin/McSkinViewer";
export type { MotionRecord, SkinParts } from "./model/layers3d";
