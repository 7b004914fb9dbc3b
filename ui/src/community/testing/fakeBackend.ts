// A fresh interface (its stores are one per application) on a backend answered by the test: each command's
// answer from the table (a function of the arguments, or a value), any other command refused. Answers the
// list of commands invoked.
import { vi } from "vitest";

export type Answers = Record<string, unknown | ((args: Record<string, unknown>) => unknown)>;

export async function fakeBackend(answers: Answers): Promise<string[]> {
  vi.resetModules();
  const commands: string[] = [];
  const { transport } = await import("../../core/ipc/transport");
  vi.spyOn(transport, "listen").mockImplementation(async () => () => {});
  vi.spyOn(transport, "invoke").mockImplementation(((command: string, args: Record<string, unknown> = {}) => {
    commands.push(command);
    if (!Object.hasOwn(answers, command)) return Promise.reject(`${command} is not answered here`);
    const answer = answers[command];
    return Promise.resolve().then(() => (typeof answer === "function" ? answer(args) : answer));
  }) as typeof transport.invoke);
  return commands;
}
