// The game-look kit's widgets in both looks, side by side, for the real-engine tests' screenshots and
// timings, under the interface's own style sheet as in the launcher. Only test builds contain this page
// (QV_UI_GALLERY=1).
import "../../styles/index.css";
import "./gallery.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { KitGallery } from "./KitGallery";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <KitGallery />
  </StrictMode>,
);
