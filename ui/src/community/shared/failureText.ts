/** A command's failure as the backend wrote it (the community's posts show it as it is). */
export function failureText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}
