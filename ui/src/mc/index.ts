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
