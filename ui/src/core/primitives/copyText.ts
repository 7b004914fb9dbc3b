/** Puts the text on the clipboard; answers whether it got there, and never fails. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (typeof navigator !== "undefined" && navigator.clipboard && typeof navigator.clipboard.writeText === "function") {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // fall back to the page's copy command
  }
  if (typeof document === "undefined") return false;
  try {
    const area = document.createElement("textarea");
    area.value = text;
    area.readOnly = true;
    area.style.position = "fixed";
    area.style.top = "-9999px";
    area.style.left = "-9999px";
    document.body.appendChild(area);
    try {
      area.select();
      return typeof document.execCommand === "function" ? document.execCommand("copy") : false;
    } finally {
      area.remove();
    }
  } catch {
    return false;
  }
}
