// @vitest-environment node
import { describe, expect, it } from "vitest";
import { type SignInBody, formatRemaining, shortenAddress, signInSteps } from "./steps";

type Row = [SignInBody, Parameters<typeof signInSteps>[1], string | null, string];
// Each step as its state: "now", "done" or "-".
const shape = (body: SignInBody, kind: Row[1], discordId: string | null) =>
  signInSteps(body, kind, discordId)
    .map((s) => `${s.label}:${s.now ? "now" : s.done ? "done" : "-"}`)
    .join(" ");

describe("sign-in steps", () => {
  it.each<Row>([
    ["login", "anon", null, "Discord:now Microsoft:- 입장:-"],
    ["waiting", "discord_pending", null, "Discord:now Microsoft:- 입장:-"],
    ["waiting", "ms_pending", null, "Discord:- Microsoft:now 입장:-"],
    ["waiting", "ms_pending", "1", "Discord:done Microsoft:now 입장:-"],
    ["device_code", "ms_pending", "1", "Discord:done Microsoft:now 입장:-"],
    ["device_code", "anon", "1", "Discord:done Microsoft:now 입장:-"],
    ["login", "anon", "1", "Discord:now Microsoft:- 입장:-"],
  ])("%s while %s (discord %s)", (body, kind, discordId, expected) => {
    expect(shape(body, kind, discordId)).toBe(expected);
  });

  it.each<[number, string]>([
    [900, "15:00"],
    [299, "4:59"],
    [60, "1:00"],
    [9, "0:09"],
    [0, "0:00"],
    [-5, "0:00"],
  ])("%d seconds read %s", (seconds, text) => {
    expect(formatRemaining(seconds)).toBe(text);
  });

  it.each<[string, string]>([
    ["https://www.microsoft.com/link/", "microsoft.com/link"],
    ["http://microsoft.com/devicelogin", "microsoft.com/devicelogin"],
    ["https://login.localhost:27814/device//", "login.localhost:27814/device/"],
    ["www.example.org", "example.org"],
  ])("%s is shown as %s", (url, text) => {
    expect(shortenAddress(url)).toBe(text);
  });
});
