// Everything the 3-D character view needs, in one chunk loaded on the first viewer of the page.
import type { Mesh } from "three";
import { SkinViewer } from "skinview3d";

export { IdleAnimation } from "skinview3d";
export { SkinViewer };
export { ArmorLayer, HeldItems } from "../model/layers3d";

/**
 * Everything a viewer holds on the GPU goes: the player model's geometries and materials, the effect
 * composer's render targets, the renderer, and at last the context itself, so that a view opened and
 * closed many times does not keep contexts or buffers alive.
 */
export function releaseViewer(viewer: SkinViewer): void {
  viewer.scene.traverse((object) => {
    const mesh = object as Mesh;
    mesh.geometry?.dispose();
    for (const material of Array.isArray(mesh.material) ? mesh.material : mesh.material ? [mesh.material] : []) material.dispose();
  });
  viewer.composer.dispose();
  viewer.dispose();
  viewer.renderer.forceContextLoss();
}
