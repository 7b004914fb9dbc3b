// How a styled run is drawn: the game's colours, its one-GUI-pixel drop shadow, bold as a doubled copy.
import type { CSSProperties } from "react";
import { guiLength } from "../asset/sprites";
import type { StyledRun } from "./components";

export function hexColor(color: number): string {
  return "#" + (color & 0xffffff).toString(16).toUpperCase().padStart(6, "0");
}

/** The shadow of a colour: each channel a quarter as bright. */
export function shadowColor(color: number): number {
  return (color & 0xfcfcfc) >> 2;
}

export function runStyle(run: StyledRun, { shadow, outline }: { shadow: boolean; outline: boolean }): CSSProperties {
  const one = guiLength(1);
  const copies: string[] = [];
  if (run.bold) copies.push(`${one} 0 0 ${hexColor(run.color)}`);
  if (outline) {
    copies.push(`${one} 0 0 #000000`, `calc(var(--gui) * -1) 0 0 #000000`, `0 ${one} 0 #000000`, `0 calc(var(--gui) * -1) 0 #000000`);
  } else if (shadow) {
    const dark = hexColor(shadowColor(run.color));
    copies.push(`${one} ${one} 0 ${dark}`);
    if (run.bold) copies.push(`${guiLength(2)} ${one} 0 ${dark}`);
  }
  const style: CSSProperties = { color: hexColor(run.color) };
  if (copies.length > 0) style.textShadow = copies.join(", ");
  if (run.bold) style.letterSpacing = one;
  if (run.italic) style.fontStyle = "italic";
  const lines = [run.underlined && "underline", run.strikethrough && "line-through"].filter(Boolean);
  if (lines.length > 0) style.textDecorationLine = lines.join(" ");
  return style;
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/** Obfuscated text: each character but white space replaced by one chosen from its code point and position. */
export function obfuscateText(text: string): string {
  let out = "";
  let position = 0;
  for (const ch of text) {
    out += /\s/.test(ch) ? ch : ALPHABET[(ch.codePointAt(0)! * 31 + position * 17 + 7) % ALPHABET.length];
    position++;
  }
  return out;
}
