/**
 * Loads a chunk that the interface fetches later (a page, the 3-D libraries): its script and its style sheets,
 * together; the chunk counts as loaded once both have arrived, and as failed when either failed. The build
 * routes every dynamic import through `loadChunk` in place of the bundler's own preload helper (see
 * vite.config.ts), which remembers every sheet it once asked for, so that a sheet that failed is never asked
 * again and the chunk's next load draws it without its styles.
 *
 * A sheet that arrived is kept and not asked again. A sheet that failed is forgotten and its link taken out;
 * the next load links it again, and the engine asks a newly linked sheet anew, one that failed before
 * included. The script comes through the import alone; the engine fetches a module whose fetch failed anew
 * when it is imported again.
 */

// Sheets asked for or arrived, by address. A failed one leaves the table.
const sheets = new Map<string, Promise<void>>();

const isSheet = (dep: string) => dep.endsWith(".css");

// A sheet the page links itself (the first paint's sheet in the page's head) is not linked again.
const linkedByPage = (href: string) =>
  [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].some(
    (link) => link.href === href && !link.hasAttribute("data-chunk-sheet"),
  );

/** Adds the sheet at that address to the page once; settles when it has arrived or failed. */
export function loadSheet(href: string): Promise<void> {
  const known = sheets.get(href);
  if (known) return known;
  if (linkedByPage(href)) return Promise.resolve();
  const loading = new Promise<void>((resolve, reject) => {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    link.crossOrigin = "";
    link.setAttribute("data-chunk-sheet", "");
    link.href = href;
    link.addEventListener("load", () => resolve());
    link.addEventListener("error", () => {
      link.remove();
      sheets.delete(href);
      reject(new Error(`Unable to load the style sheet ${href}`));
    });
    document.head.appendChild(link);
  });
  sheets.set(href, loading);
  return loading;
}

/**
 * The module of `load` once it and the sheets among `deps` (addresses relative to `importerUrl`) have arrived.
 * The sheets are asked for beside the script, not before it.
 */
export function loadChunk<M>(load: () => Promise<M>, deps?: readonly string[], importerUrl?: string): Promise<M> {
  const base = importerUrl ?? document.baseURI;
  const styles = (deps ?? []).filter(isSheet).map((dep) => loadSheet(new URL(dep, base).href));
  return Promise.all([load(), ...styles]).then(([module]) => module);
}
