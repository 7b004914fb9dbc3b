import { EmptyState } from "../primitives/EmptyState";

/** A page whose content is not in the launcher yet: the empty state with its name. */
export function PendingPage({ title }: { title: string }) {
  return <EmptyState mascotMood="sleepy" title={title} message="준비 중입니다." subMessage="곧 이곳에서 만나요." />;
}
