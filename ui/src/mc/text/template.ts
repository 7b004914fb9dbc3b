/** Fills "%s", "%d", positional "%n$s" / "%n$d" and "%%" of a language template. */
export function formatTemplate(template: string, args: readonly unknown[]): string {
  let next = 0;
  return template.replace(/%(?:(\d+)\$)?([sd%])/g, (whole, position: string | undefined, kind: string) => {
    if (kind === "%") return position === undefined ? "%" : whole;
    const index = position === undefined ? next++ : Number(position) - 1;
    const value = args[index];
    return value === undefined || value === null ? "" : String(value);
  });
}
