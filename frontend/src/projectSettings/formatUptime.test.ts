import { formatUptime } from "./formatUptime";

const NOW = 1_800_000_000_000;
const ago = (seconds: number) => NOW - seconds * 1000;

test.each([
  [0, "0s"],
  [59, "59s"],
  [59.999, "59s"],
  [60, "1m"],
  [61, "1m 1s"],
  [3599, "59m 59s"],
  [3600, "1h"],
  [3660, "1h 1m"],
  [7200, "2h"],
  [86399, "23h 59m"],
  [86400, "1d"],
  [90000, "1d 1h"],
  [10 * 86400 + 59, "10d"],
])("%d s running gives %j", (seconds, expected) => {
  expect(formatUptime(ago(seconds), NOW)).toBe(expected);
});

test.each([
  ["no start time", null],
  ["a zero start time", 0],
  ["a start in the future", NOW + 1],
])("%s gives an empty text", (_, startedAt) => {
  expect(formatUptime(startedAt, NOW)).toBe("");
});
