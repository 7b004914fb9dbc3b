import { useEffect } from "react";
import { type Profile, listProfiles } from "../ipc/client";
import { LAST_PROFILE_KEY } from "../launch/launcherStore";
import { useResource } from "../primitives/useResource";

/** The profile to preselect: the one remembered when listed, else the only one, else none. */
export function preselect(profiles: readonly Profile[], remembered: string | null): string | null {
  if (remembered !== null && profiles.some((p) => p.slug === remembered)) return remembered;
  return profiles.length === 1 ? profiles[0].slug : null;
}

function rememberedProfile(): string | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage.getItem(LAST_PROFILE_KEY);
  } catch {
    return null;
  }
}

/** The content profiles, with the preselection made while nothing is selected. */
export function useProfileChoice(selected: string | null, select: (slug: string) => void) {
  const list = useResource(listProfiles);
  const profiles = list.data ?? [];
  useEffect(() => {
    if (selected !== null || profiles.length === 0) return;
    const slug = preselect(profiles, rememberedProfile());
    if (slug !== null) select(slug);
  }, [selected, profiles, select]);
  const current = profiles.find((p) => p.slug === selected) ?? null;
  return { phase: list.phase, profiles, current, reload: list.reload };
}
