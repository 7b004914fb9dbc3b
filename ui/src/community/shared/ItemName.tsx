import { McText } from "../../mc";

/** An item's name on a dark plate in the game's lettering; formatting codes in the name take effect. */
export function ItemName({ name, className }: { name: string; className?: string }) {
  return (
    <span className={className ? `lcr-item-name ${className}` : "lcr-item-name"}>
      <McText value={name} />
    </span>
  );
}
