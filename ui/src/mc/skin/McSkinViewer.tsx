import "./skin.css";
import { useEffect, useRef, useState } from "react";
import { useMcGui } from "../context/McGuiContext";
import type { ArmorSet } from "../model/armorRules";
import type { SkinParts } from "../model/layers3d";
import type { McItem } from "../text/item";
import { type LoadedSkin, type ViewerFailure, type ViewerMode, drawFlatSkin, loadSkin } from "./skin";

export interface McSkinViewerProps {
  uuid?: string;
  armor?: ArmorSet;
  mainHand?: McItem | null;
  offHand?: McItem | null;
  showEquipment?: boolean;
  label?: string;
  className?: string;
}

type Viewer3d = typeof import("./viewer3d");
interface Scene {
  viewer: InstanceType<Viewer3d["SkinViewer"]>;
  armor: InstanceType<Viewer3d["ArmorLayer"]>;
  held: InstanceType<Viewer3d["HeldItems"]>;
}

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";
const prefersReduced = () => typeof matchMedia === "function" && matchMedia(REDUCED_MOTION).matches;

/** The player's character in 3-D, turnable by dragging; a flat front view where 3-D cannot run. */
export function McSkinViewer({ uuid, armor, mainHand = null, offHand = null, showEquipment = true, label = "캐릭터", className }: McSkinViewerProps) {
  const { material } = useMcGui();
  const [mode, setMode] = useState<ViewerMode>("3d");
  const [failure, setFailure] = useState<ViewerFailure | null>(null);
  const [scene, setScene] = useState<Scene | null>(null);
  const [skin, setSkin] = useState<LoadedSkin | null>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const flatRef = useRef<HTMLCanvasElement>(null);
  const motion = useRef({ reduced: prefersReduced() });

  useEffect(() => {
    if (mode !== "3d") return;
    let current = true;
    let teardown = () => {};
    const fail = (why: ViewerFailure) => {
      if (!current) return;
      teardown();
      setFailure(why);
      setMode("flat");
    };
    import("./viewer3d").then(
      (lib) => {
        const stage = stageRef.current;
        if (!current || !stage) return;
        const canvas = document.createElement("canvas");
        canvas.className = "mc-skin-viewer__canvas";
        let viewer: Scene["viewer"];
        try {
          const rect = stage.getBoundingClientRect();
          viewer = new lib.SkinViewer({
            canvas,
            width: Math.max(1, Math.round(rect.width)),
            height: Math.max(1, Math.round(rect.height)),
            zoom: 0.9,
            animation: new lib.IdleAnimation(),
          });
        } catch {
          return fail("viewer-create");
        }
        viewer.controls.enableZoom = false;
        viewer.controls.enablePan = false;
        viewer.controls.enableRotate = true;
        viewer.playerObject.rotation.y = 0.45;
        if (viewer.animation) viewer.animation.paused = motion.current.reduced;
        canvas.addEventListener("webglcontextlost", (e) => (e.preventDefault(), fail("context-lost")), { once: true });
        stage.appendChild(canvas);
        const parts = viewer.playerObject.skin as unknown as SkinParts;
        const armorLayer = new lib.ArmorLayer(parts, motion.current);
        const held = new lib.HeldItems(parts, motion.current);
        const observer = new ResizeObserver(([entry]) => {
          const { width, height } = entry.contentRect;
          viewer.setSize(Math.max(1, Math.round(width)), Math.max(1, Math.round(height)));
        });
        observer.observe(stage);
        let torn = false;
        teardown = () => {
          if (torn) return;
          torn = true;
          observer.disconnect();
          armorLayer.dispose();
          held.dispose();
          lib.releaseViewer(viewer);
          canvas.remove();
          setScene(null);
        };
        setScene({ viewer, armor: armorLayer, held });
      },
      () => fail("module-load"),
    );
    return () => {
      current = false;
      teardown();
    };
  }, [mode]);

  useEffect(() => {
    let current = true;
    loadSkin(uuid).then((s) => current && setSkin(s));
    return () => {
      current = false;
    };
  }, [uuid]);

  useEffect(() => {
    if (!scene || !skin) return;
    try {
      scene.viewer.loadSkin(skin.source, { model: skin.variant === "slim" ? "slim" : "default" });
    } catch {
      // An unreadable skin leaves the viewer's default skin in place.
    }
    scene.held.setSlim(skin.variant === "slim");
  }, [scene, skin]);

  const equipment = JSON.stringify([armor ?? null, mainHand, offHand]);
  useEffect(() => {
    if (!scene) return;
    if (material === "jar") {
      scene.armor.update(armor ?? { head: null, chest: null, legs: null, feet: null });
      scene.held.update(mainHand, offHand);
    } else {
      scene.armor.update({ head: null, chest: null, legs: null, feet: null });
      scene.held.update(null, null);
    }
  }, [scene, material, equipment]);

  useEffect(() => {
    scene?.armor.setVisible(showEquipment);
    scene?.held.setVisible(showEquipment);
  }, [scene, showEquipment]);

  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const query = matchMedia(REDUCED_MOTION);
    const change = () => {
      motion.current.reduced = query.matches;
      if (scene?.viewer.animation) scene.viewer.animation.paused = query.matches;
    };
    query.addEventListener?.("change", change);
    return () => query.removeEventListener?.("change", change);
  }, [scene]);

  useEffect(() => {
    if (mode === "flat" && skin && flatRef.current) drawFlatSkin(flatRef.current, skin);
  }, [mode, skin]);

  return (
    <div
      className={className ? `mc-skin-viewer ${className}` : "mc-skin-viewer"}
      role="img"
      aria-label={label}
      data-mode={mode}
      data-fallback-reason={failure ?? undefined}
    >
      {mode === "3d" ? <div className="mc-skin-viewer__stage" ref={stageRef} /> : <canvas className="mc-skin-viewer__flat" ref={flatRef} />}
    </div>
  );
}
