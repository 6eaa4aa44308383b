// The one Node API a test uses (to run a real shell); the project carries no Node typings.
declare module "node:child_process" {
  export function spawnSync(
    command: string,
    args: string[],
    options: { encoding: "utf8"; timeout: number },
  ): { status: number | null; stdout: string; stderr: string };
}
