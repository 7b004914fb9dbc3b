/** The class names that are not empty, joined by single spaces. */
export function joinClasses(...names: Array<string | false | null | undefined>): string {
  return names.filter((n): n is string => typeof n === "string" && n !== "").join(" ");
}
