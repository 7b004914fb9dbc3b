import type { HTMLAttributes, ReactNode } from "react";
import { joinClasses } from "./joinClasses";

export interface CardProps extends HTMLAttributes<HTMLDivElement> {
  interactive?: boolean;
  selected?: boolean;
}

export function Card({ interactive, selected, className, ...rest }: CardProps) {
  return (
    <div
      className={joinClasses("card", interactive && "card--interactive", selected && "card--selected", className)}
      {...rest}
    />
  );
}

type PartProps = { children?: ReactNode; className?: string };
export const CardHeader = ({ children, className }: PartProps) => (
  <div className={joinClasses("card-header", className)}>{children}</div>
);
export const CardTitle = ({ children, className }: PartProps) => (
  <div className={joinClasses("card-title", className)}>{children}</div>
);
export const CardContent = ({ children, className }: PartProps) => (
  <div className={joinClasses("card-content", className)}>{children}</div>
);
