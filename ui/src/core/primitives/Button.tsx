import type { ButtonHTMLAttributes } from "react";
import { joinClasses } from "./joinClasses";

export type ButtonVariant = "default" | "primary" | "ghost" | "danger";
export type ButtonSize = "default" | "sm" | "lg";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  block?: boolean;
}

export function Button({ variant = "default", size = "default", block, className, type, ...rest }: ButtonProps) {
  const classes = joinClasses(
    "btn",
    variant !== "default" && `btn--${variant}`,
    size !== "default" && `btn--${size}`,
    block && "btn--block",
    className,
  );
  return <button type={type ?? "button"} className={classes} {...rest} />;
}
