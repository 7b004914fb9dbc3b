// @vitest-environment node
import { expect, it } from "vitest";
import { invoke, transport } from "./transport";

it("outside the shell every command rejects with an Error", async () => {
  for (const call of [() => invoke("whoami"), () => transport.openUrl("https://example.com/")]) {
    const failure = await call().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("데스크톱 셸 밖에서는 명령을 보낼 수 없어요");
  }
});
