// The armour and held-item meshes on the 3-D player model, and the moving enchantment glint over them.
// Loaded only with the 3-D viewer.
import * as THREE from "three";
import { imagePixels, jarPath, loadAssetJson, loadGameTexture, pageCache } from "../asset/assetClient";
import { type McItem, itemTrim } from "../text/item";
import { splitResourceId } from "../text/language";
import {
  ARMOR_BOXES,
  ARMOR_SLOTS,
  ARMOR_TEXTURE_SIZE,
  type ArmorSet,
  type ArmorSlot,
  FifoCache,
  type LayerType,
  type SkinPartName,
  alphaMask,
  applyPalette,
  armorSlotKey,
  basePaletteOf,
  boxUvs,
  composedKey,
  equipmentAssetId,
  equipmentLayers,
  glintUvMatrix,
  layerTypeOf,
  paletteMap,
  tintPixels,
  trimPaletteLayouts,
  trimPatternPath,
} from "./armorRules";
import {
  GENERATED_THIRD_PERSON,
  type Hand,
  ITEM_ARM_PITCH,
  MAX_MODEL_CHAIN,
  extrudeSprite,
  firstItemModel,
  heldItemMatrix,
  heldKey,
  layer0Texture,
  pickDisplay,
} from "./heldRules";

export type SkinParts = Record<SkinPartName, THREE.Object3D>;
export interface MotionRecord {
  reduced: boolean;
}

export function pixelsToCanvas(px: Uint8ClampedArray, width: number, height: number): HTMLCanvasElement | null {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext("2d");
  if (!g) return null;
  g.putImageData(new ImageData(new Uint8ClampedArray(px), width, height), 0, 0);
  return canvas;
}

export function pixelTexture(canvas: HTMLCanvasElement): THREE.Texture {
  const t = new THREE.CanvasTexture(canvas);
  t.magFilter = THREE.NearestFilter;
  t.minFilter = THREE.NearestFilter;
  t.generateMipmaps = false;
  t.colorSpace = THREE.SRGBColorSpace;
  return t;
}

export function createGlintMaterial(glint: THREE.Texture, mask: THREE.Texture): THREE.Material {
  return new THREE.MeshBasicMaterial({
    map: glint,
    alphaMap: mask,
    transparent: true,
    opacity: 0.75,
    blending: THREE.AdditiveBlending,
    depthWrite: false,
    side: THREE.DoubleSide,
    polygonOffset: true,
    polygonOffsetFactor: -1,
    polygonOffsetUnits: -1,
  });
}

export class GlintSource {
  private shared: Promise<THREE.Texture | null> | null = null;
  private texture: THREE.Texture | null = null;
  private disposed = false;
  constructor(
    readonly path: string,
    readonly motion: MotionRecord,
  ) {}
  load(): Promise<THREE.Texture | null> {
    this.shared ??= loadGameTexture(this.path).then((handle) => {
      if (!handle || this.disposed) return null;
      const t = new THREE.Texture(handle.image);
      t.wrapS = t.wrapT = THREE.RepeatWrapping;
      t.magFilter = t.minFilter = THREE.LinearFilter;
      t.generateMipmaps = false;
      t.matrixAutoUpdate = false;
      t.needsUpdate = true;
      this.texture = t;
      this.tick();
      return t;
    });
    return this.shared;
  }
  tick(): void {
    if (!this.texture) return;
    const m = glintUvMatrix(performance.now(), this.motion.reduced);
    this.texture.matrix.set(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  }
  dispose(): void {
    this.disposed = true;
    this.texture?.dispose();
    this.texture = null;
  }
}

function releaseMeshes(meshes: THREE.Mesh[]): void {
  const materials = new Set<THREE.Material>();
  for (const mesh of meshes) {
    mesh.removeFromParent();
    mesh.geometry.dispose();
    for (const m of [mesh.material].flat()) materials.add(m);
  }
  for (const m of materials) {
    for (const value of Object.values(m)) if (value instanceof THREE.Texture && !value.userData.shared) value.dispose();
    m.dispose();
  }
}

// ---- armour ----

interface Composed {
  canvas: HTMLCanvasElement;
  mask: HTMLCanvasElement | null;
}

const definitions = pageCache<Promise<unknown>>();
const composedPieces = new FifoCache<Promise<Composed | null>>(48);

function readJson(relative: string): Promise<unknown> {
  let known = definitions.get(relative);
  if (!known) {
    known = loadAssetJson(jarPath("assets/minecraft/" + relative)).catch(() => null);
    definitions.set(relative, known);
  }
  return known;
}

async function texturePixels(relative: string, w?: number, h?: number): Promise<ImageData | null> {
  const t = await loadGameTexture(relative);
  if (!t) return null;
  const width = w ?? t.naturalWidth;
  const height = h ?? t.naturalHeight;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext("2d", { willReadFrequently: true });
  if (!g) return null;
  g.imageSmoothingEnabled = false;
  g.drawImage(t.image, 0, 0, width, height);
  try {
    return g.getImageData(0, 0, width, height);
  } catch {
    return null;
  }
}

async function trimPixels(trim: { material: string; pattern: string }, assetId: string, layerType: LayerType, definition: unknown, w: number, h: number) {
  const path = trimPatternPath(trim, layerType);
  if (!path) return null;
  const pattern = await texturePixels(path, w, h);
  if (!pattern) return null;
  const meta = await readJson(path + ".mcmeta");
  for (const layout of trimPaletteLayouts(trim, assetId, definition, basePaletteOf(meta))) {
    const key = await texturePixels(layout.key);
    if (!key) continue;
    for (const value of layout.values) {
      const palette = await texturePixels(value);
      if (!palette) continue;
      const map = paletteMap(key.data, palette.data);
      if (!map) return null;
      applyPalette(pattern.data, map);
      return pattern;
    }
    return null;
  }
  return null;
}

async function composePiece(assetId: string, layerType: LayerType, item: McItem): Promise<Composed | null> {
  const definition = await readJson(`equipment/${assetId}.json`);
  const layers = equipmentLayers(definition, layerType, item.dyedColor);
  if (!layers.length) return null;
  const first = await loadGameTexture(layers[0].texture);
  if (!first) return null;
  const W = first.naturalWidth;
  const H = first.naturalHeight;
  // The box UVs assume the 64 × 32 layout; a texture of another shape is not worn.
  if (W <= 0 || W * ARMOR_TEXTURE_SIZE.height !== H * ARMOR_TEXTURE_SIZE.width) return null;
  const canvas = document.createElement("canvas");
  canvas.width = W;
  canvas.height = H;
  const g = canvas.getContext("2d");
  if (!g) return null;
  let mask: HTMLCanvasElement | null = null;
  for (const [i, layer] of layers.entries()) {
    const px = await texturePixels(layer.texture, W, H);
    if (!px) continue;
    if (layer.tint !== null) tintPixels(px.data, layer.tint);
    if (i === 0) mask = pixelsToCanvas(alphaMask(px.data), W, H);
    const c = pixelsToCanvas(px.data, W, H);
    if (c) g.drawImage(c, 0, 0);
  }
  const worn = itemTrim(item);
  if (worn) {
    const trim = await trimPixels(worn, assetId, layerType, definition, W, H).catch(() => null);
    const c = trim && pixelsToCanvas(trim.data, W, H);
    if (c) g.drawImage(c, 0, 0);
  }
  return { canvas, mask };
}

function composed(assetId: string, layerType: LayerType, item: McItem): Promise<Composed | null> {
  const key = composedKey(assetId, layerType, item);
  let known = composedPieces.get(key);
  if (!known) {
    known = composePiece(assetId, layerType, item).catch(() => null);
    composedPieces.set(key, known);
  }
  return known;
}

function boxGeometry(w: number, h: number, d: number, inflate: number, u: number, v: number): THREE.BoxGeometry {
  const geo = new THREE.BoxGeometry(w + 2 * inflate, h + 2 * inflate, d + 2 * inflate);
  const uv = geo.getAttribute("uv") as THREE.BufferAttribute;
  boxUvs(u, v, w, h, d, 64, 32).forEach((face, f) => face.forEach(([x, y], c) => uv.setXY(f * 4 + c, x, y)));
  uv.needsUpdate = true;
  return geo;
}

interface SlotState {
  key: string;
  generation: number;
  built: THREE.Mesh[];
}

export class ArmorLayer {
  private readonly slots = new Map<ArmorSlot, SlotState>(ARMOR_SLOTS.map((s) => [s, { key: "", generation: 0, built: [] }]));
  private readonly glint: GlintSource;
  private visible = true;
  private disposed = false;
  constructor(
    private readonly parts: SkinParts,
    motion: MotionRecord,
  ) {
    this.glint = new GlintSource("textures/misc/enchanted_glint_armor.png", motion);
  }

  update(armor: ArmorSet): void {
    for (const slot of ARMOR_SLOTS) this.updateSlot(slot, armor[slot] ?? null);
  }

  private updateSlot(slot: ArmorSlot, item: McItem | null): void {
    const state = this.slots.get(slot)!;
    const key = armorSlotKey(item);
    if (key === state.key) return;
    state.key = key;
    const generation = ++state.generation;
    const asset = item ? equipmentAssetId(item.id) : null;
    if (!item || !asset) {
      releaseMeshes(state.built);
      state.built = [];
      return;
    }
    const enchanted = (item.enchantments?.length ?? 0) > 0;
    const work = Promise.all([composed(asset, layerTypeOf(slot), item), enchanted ? this.glint.load() : null]);
    const settle = (meshes: THREE.Mesh[]) => {
      if (this.disposed || state.generation !== generation) return releaseMeshes(meshes);
      releaseMeshes(state.built);
      state.built = meshes;
      for (const m of meshes) m.visible = this.visible;
    };
    work.then(([piece, glint]) => settle(piece ? this.build(slot, piece, glint) : []), () => settle([]));
  }

  private build(slot: ArmorSlot, piece: Composed, glint: THREE.Texture | null): THREE.Mesh[] {
    const material = new THREE.MeshStandardMaterial({ map: pixelTexture(piece.canvas), side: THREE.DoubleSide, alphaTest: 0.1 });
    let glintMaterial: THREE.Material | null = null;
    if (glint && piece.mask) {
      glint.userData.shared = true;
      glintMaterial = createGlintMaterial(glint, pixelTexture(piece.mask));
    }
    const meshes: THREE.Mesh[] = [];
    for (const b of ARMOR_BOXES[slot]) {
      const geo = boxGeometry(...b.size, b.inflate, ...b.uv);
      const add = (mat: THREE.Material, tick: boolean) => {
        const mesh = new THREE.Mesh(tick ? geo.clone() : geo, mat);
        mesh.position.set(...b.offset);
        if (b.mirrored) mesh.scale.x = -1;
        if (tick) mesh.onBeforeRender = () => this.glint.tick();
        this.parts[b.part].add(mesh);
        meshes.push(mesh);
      };
      add(material, false);
      if (glintMaterial) add(glintMaterial, true);
    }
    return meshes;
  }

  setVisible(visible: boolean): void {
    this.visible = visible;
    for (const s of this.slots.values()) for (const m of s.built) m.visible = visible;
  }

  dispose(): void {
    this.disposed = true;
    for (const s of this.slots.values()) {
      s.generation++;
      releaseMeshes(s.built);
      s.built = [];
    }
    this.glint.dispose();
  }
}

// ---- held items ----

interface HeldModel {
  frame: HTMLCanvasElement;
  pixels: ImageData;
  chain: unknown[];
}

const heldModels = pageCache<Promise<HeldModel | null>>();

async function modelChain(itemId: string): Promise<unknown[]> {
  const lower = itemId.toLowerCase();
  const colon = lower.indexOf(":");
  const ns = colon < 0 ? "minecraft" : lower.slice(0, colon) || "minecraft";
  const path = lower.slice(colon + 1);
  if (ns !== "minecraft") return [];
  let next: string | null = firstItemModel(await readJson(`items/${path}.json`)) ?? `minecraft:item/${path}`;
  const chain: unknown[] = [];
  while (next && chain.length < MAX_MODEL_CHAIN) {
    const c = next.indexOf(":");
    const mns = c < 0 ? "minecraft" : next.slice(0, c) || "minecraft";
    const mpath = next.slice(c + 1);
    if (mns !== "minecraft" || mpath.startsWith("builtin/")) break;
    const model = await readJson(`models/${mpath}.json`);
    if (!model || typeof model !== "object") break;
    chain.push(model);
    const parent = (model as { parent?: unknown }).parent;
    next = typeof parent === "string" ? parent : null;
  }
  return chain;
}

function heldModel(itemId: string): Promise<HeldModel | null> {
  const id = itemId.toLowerCase();
  let known = heldModels.get(id);
  if (!known) {
    known = (async () => {
      // an item of another namespace has neither models nor a texture among the game's: the hand stays empty
      const [namespace, path] = splitResourceId(id);
      if (namespace !== "minecraft") return null;
      const chain = await modelChain(id);
      const texture = await loadGameTexture(layer0Texture(chain) ?? `textures/item/${path}.png`);
      if (!texture) return null;
      const pixels = imagePixels(texture.image, texture.naturalWidth, texture.naturalHeight);
      const frame = pixels && pixelsToCanvas(pixels.data, pixels.width, pixels.height);
      return pixels && frame ? { frame, pixels, chain } : null;
    })().catch(() => null);
    heldModels.set(id, known);
  }
  return known;
}

export class HeldItems {
  private readonly hands = new Map<Hand, SlotState>([
    ["main", { key: "", generation: 0, built: [] }],
    ["off", { key: "", generation: 0, built: [] }],
  ]);
  private readonly glint: GlintSource;
  private items: Record<Hand, McItem | null> = { main: null, off: null };
  private slim = false;
  private visible = true;
  private disposed = false;
  constructor(
    private readonly parts: SkinParts,
    motion: MotionRecord,
  ) {
    this.glint = new GlintSource("textures/misc/enchanted_glint_item.png", motion);
  }

  update(main: McItem | null, off: McItem | null): void {
    this.items = { main, off };
    this.updateHand("main");
    this.updateHand("off");
  }

  setSlim(slim: boolean): void {
    if (slim === this.slim) return;
    this.slim = slim;
    this.update(this.items.main, this.items.off);
  }

  setVisible(visible: boolean): void {
    this.visible = visible;
    for (const h of this.hands.values()) for (const m of h.built) m.visible = visible;
    this.pose();
  }

  private arm(hand: Hand) {
    return hand === "main" ? this.parts.rightArm : this.parts.leftArm;
  }

  private pose(): void {
    for (const [hand, state] of this.hands) {
      this.arm(hand).rotation.x = !this.disposed && this.visible && state.built.length > 0 ? ITEM_ARM_PITCH : 0;
    }
  }

  private updateHand(hand: Hand): void {
    const state = this.hands.get(hand)!;
    const item = this.items[hand];
    const key = heldKey(item, this.slim);
    if (key === state.key) return;
    state.key = key;
    const generation = ++state.generation;
    const slim = this.slim;
    if (!item) {
      releaseMeshes(state.built);
      state.built = [];
      this.pose();
      return;
    }
    const enchanted = (item.enchantments?.length ?? 0) > 0;
    const settle = (meshes: THREE.Mesh[]) => {
      if (this.disposed || state.generation !== generation) return releaseMeshes(meshes);
      releaseMeshes(state.built);
      state.built = meshes;
      for (const m of meshes) m.visible = this.visible;
      this.pose();
    };
    Promise.all([heldModel(item.id), enchanted ? this.glint.load() : null]).then(
      ([model, glint]) => settle(model ? this.build(hand, model, glint, slim) : []),
      () => settle([]),
    );
  }

  private build(hand: Hand, model: HeldModel, glint: THREE.Texture | null, slim: boolean): THREE.Mesh[] {
    const mesh = extrudeSprite(model.pixels);
    const geo = new THREE.BufferGeometry();
    geo.setAttribute("position", new THREE.BufferAttribute(mesh.positions, 3));
    geo.setAttribute("normal", new THREE.BufferAttribute(mesh.normals, 3));
    geo.setAttribute("uv", new THREE.BufferAttribute(mesh.uvs, 2));
    geo.setIndex(new THREE.BufferAttribute(mesh.indices, 1));
    const matrix = new THREE.Matrix4().fromArray(heldItemMatrix(pickDisplay(model.chain, hand) ?? GENERATED_THIRD_PERSON, hand, slim)).transpose();
    const meshes: THREE.Mesh[] = [];
    const add = (material: THREE.Material, g: THREE.BufferGeometry) => {
      const m = new THREE.Mesh(g, material);
      m.matrixAutoUpdate = false;
      m.matrix.copy(matrix);
      this.arm(hand).add(m);
      meshes.push(m);
      return m;
    };
    add(new THREE.MeshStandardMaterial({ map: pixelTexture(model.frame), side: THREE.DoubleSide, alphaTest: 0.1 }), geo);
    const maskCanvas = glint ? pixelsToCanvas(alphaMask(model.pixels.data), model.pixels.width, model.pixels.height) : null;
    if (glint && maskCanvas) {
      glint.userData.shared = true;
      add(createGlintMaterial(glint, pixelTexture(maskCanvas)), geo.clone()).onBeforeRender = () => this.glint.tick();
    }
    return meshes;
  }

  dispose(): void {
    this.disposed = true;
    for (const h of this.hands.values()) {
      h.generation++;
      releaseMeshes(h.built);
      h.built = [];
    }
    this.pose();
    this.glint.dispose();
  }
}
