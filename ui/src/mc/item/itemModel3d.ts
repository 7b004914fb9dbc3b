// 3-D item icons: the item's definition, block and item models and textures of the installed client built
// into a mesh by the model library and drawn on the shared icon context. Loaded with the library on the
// first icon of the page. Every step that fails gives null, and the caller draws the flat texture instead.
import { Identifier, ItemStack } from "deepslate/core";
import { NbtCompound, NbtInt, NbtString, type NbtTag } from "deepslate/nbt";
import { BlockModel, ItemModel, ItemRenderer, type ItemRendererResources, type UV } from "deepslate/render";
import { jarPath, loadAssetImage, loadAssetJson, pageCache } from "../asset/assetClient";
import { splitResourceId } from "../text/language";
import { type DrawStep, drawIconMesh, iconGlReady } from "./iconGl";
import { definitionModelIds, frontLit, itemDefinitionPath, loadModelChains, namespacedId } from "./itemModels";
import { type IconRequest, atlasLayout } from "./itemRules";

const readJar = (path: string) => loadAssetJson(jarPath(path));

const rawModels = pageCache<unknown>();
const parsedModels = pageCache<BlockModel>();
const flattened = pageCache<true>();
const itemModels = pageCache<Promise<ItemModel | null>>();

/** A block model by id, flattened with its parents the first time it is asked for. */
function blockModel(id: string, flattening = new Set<string>()): BlockModel | null {
  const raw = rawModels.get(id);
  if (raw === undefined) return null;
  let model = parsedModels.get(id);
  if (!model) {
    // The library keeps the objects it is given and flattening writes the parents' entries into them: it
    // gets a copy of its own, since the parsed files are shared with every other reader of the page.
    model = BlockModel.fromJson(structuredClone(raw));
    parsedModels.set(id, model);
  }
  if (!flattened.has(id)) {
    // A model met again while its own parents are flattened has a cycle: it answers nothing there.
    if (flattening.has(id)) return null;
    flattening.add(id);
    model.flatten({ getBlockModel: (parent) => blockModel(parent.toString(), flattening) });
    flattening.delete(id);
    flattened.set(id, true);
  }
  return model;
}

/** The parsed item model of an id, with every model its definition names loaded; null when unusable. */
function itemModel(id: string): Promise<ItemModel | null> {
  let known = itemModels.get(id);
  if (!known) {
    known = (async () => {
      const definition = await readJar(itemDefinitionPath(id)).catch(() => null);
      if (typeof definition !== "object" || definition === null || !("model" in definition)) return null;
      await loadModelChains(definitionModelIds(definition), readJar, rawModels);
      return ItemModel.fromJson((definition as { model: unknown }).model);
    })().catch(() => null);
    itemModels.set(id, known);
  }
  return known;
}

function stackOf(request: IconRequest): ItemStack {
  const components = new Map<string, NbtTag>();
  if (request.dyedColor !== undefined) components.set("minecraft:dyed_color", new NbtInt(request.dyedColor));
  if (request.trim) {
    components.set(
      "minecraft:trim",
      new NbtCompound(
        new Map<string, NbtTag>([
          ["material", new NbtString(namespacedId(request.trim.material))],
          ["pattern", new NbtString(namespacedId(request.trim.pattern))],
        ]),
      ),
    );
  }
  if (request.broken) {
    components.set("minecraft:damage", new NbtInt(1));
    components.set("minecraft:max_damage", new NbtInt(1));
  }
  return new ItemStack(Identifier.parse(request.id), 1, components);
}

function texturePath(id: string): string {
  const [ns, path] = splitResourceId(id);
  return `assets/${ns}/textures/${path}.png`;
}

interface Sources {
  atlas: ImageData;
  uv: (id: string) => UV;
  pixelSize: number;
  onModel?: (id: string) => void;
  onTexture?: (id: string) => void;
}

function resources(request: IconRequest, model: ItemModel, s: Sources): ItemRendererResources {
  const own = Identifier.parse(request.id);
  return {
    getBlockModel: (id) => {
      s.onModel?.(id.toString());
      return blockModel(id.toString());
    },
    getTextureAtlas: () => s.atlas,
    getTextureUV: (id) => {
      s.onTexture?.(id.toString());
      return s.uv(id.toString());
    },
    getPixelSize: () => s.pixelSize,
    getItemModel: (id) => (id.equals(own) ? model : null),
    getItemComponents: (id) => new Map<string, NbtTag>([["minecraft:item_model", new NbtString(id.toString())]]),
  };
}

const meshOf = (stack: ItemStack, res: ItemRendererResources) => ItemRenderer.getItemMesh(stack, res, { display_context: "gui" });

/** A 1 × 1 stand-in atlas for the discovery pass. */
const blankAtlas = (): ImageData =>
  typeof ImageData === "function" ? new ImageData(1, 1) : ({ width: 1, height: 1, data: new Uint8ClampedArray(4) } as ImageData);

export interface ItemMeshPlan {
  stack: ItemStack;
  model: ItemModel;
  /** Texture ids in the order the mesh asked for them. */
  textures: string[];
  /** Flat (front) lighting, decided by the block models the mesh used. */
  front: boolean;
}

/** Loads what a request's mesh needs and records its textures and lighting; null when it needs none. */
export async function planItemMesh(request: IconRequest): Promise<ItemMeshPlan | null> {
  const model = await itemModel(request.id);
  if (!model) return null;
  const stack = stackOf(request);
  const textures: string[] = [];
  const models: string[] = [];
  meshOf(
    stack,
    resources(request, model, {
      atlas: blankAtlas(),
      uv: () => [0, 0, 1, 1],
      pixelSize: 1,
      onModel: (id) => models.includes(id) || models.push(id),
      onTexture: (id) => textures.includes(id) || textures.push(id),
    }),
  );
  return textures.length > 0 ? { stack, model, textures, front: frontLit(models, rawModels) } : null;
}

/** The 3-D icon of a request, `size` device pixels square, or null; the drawing runs as one `schedule` step. */
export async function renderItemModel(
  request: IconRequest,
  size: number,
  schedule: DrawStep = async (step) => step(),
): Promise<HTMLCanvasElement | null> {
  if (!iconGlReady()) return null;
  const plan = await planItemMesh(request);
  if (!plan) return null;
  const { textures } = plan;
  const images = await Promise.all(textures.map((id) => loadAssetImage(jarPath(texturePath(id))).catch(() => null)));
  if (images.some((image) => !image || image.naturalWidth <= 0)) return null;
  return schedule(() => drawPlan(plan, images as HTMLImageElement[], request, size));
}

function drawPlan(plan: ItemMeshPlan, images: HTMLImageElement[], request: IconRequest, size: number): HTMLCanvasElement | null {
  const { textures } = plan;
  const layout = atlasLayout(textures.map((id, i) => ({ id, width: images[i]!.naturalWidth })));
  const canvas = document.createElement("canvas");
  canvas.width = layout.size;
  canvas.height = layout.size;
  const g = canvas.getContext("2d", { willReadFrequently: true });
  if (!g) return null;
  g.imageSmoothingEnabled = false;
  textures.forEach((id, i) => {
    const image = images[i]!;
    const w = image.naturalWidth;
    const cell = layout.cells.get(id)!;
    g.drawImage(image, 0, 0, w, Math.min(w, image.naturalHeight), cell.x, cell.y, layout.cell, layout.cell);
  });
  const atlas = g.getImageData(0, 0, layout.size, layout.size);
  const fallback: UV = [0, 0, 1 / layout.grid, 1 / layout.grid];
  const mesh = meshOf(plan.stack, resources(request, plan.model, { atlas, uv: (id) => layout.uv.get(id) ?? fallback, pixelSize: layout.pixelSize }));
  if (mesh.quads.length === 0) return null;
  return drawIconMesh(mesh, atlas, layout.pixelSize, plan.front, size);
}
