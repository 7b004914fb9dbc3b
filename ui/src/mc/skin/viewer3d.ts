// Everything the 3-D character view needs, in one chunk loaded on the first viewer of the page.
export { IdleAnimation, SkinViewer } from "skinview3d";
export { ArmorLayer, HeldItems } from "../model/layers3d";
