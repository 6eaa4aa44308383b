import { formatBytes, formatCost, formatPercent, formatTokens } from "./format";

const MB = 1024 * 1024;
const GB = 1024 * MB;

test.each([
  [0, "0KB"],
  [512, "1KB"],
  [511, "0KB"],
  [1048575, "1024KB"],
  [MB, "1MB"],
  [1.5 * MB, "2MB"],
  [GB - 1, "1024MB"],
  [GB, "1.0GB"],
  [2.25 * GB, "2.3GB"],
])("formatBytes(%d) is %s", (bytes, text) => {
  expect(formatBytes(bytes)).toBe(text);
});

test.each([
  [0, "0.0%"],
  [9.96, "10.0%"],
  [9.94, "9.9%"],
  [1.05, "1.1%"],
  [10, "10%"],
  [10.5, "11%"],
  [250.4, "250%"],
])("formatPercent(%d) is %s", (p, text) => {
  expect(formatPercent(p)).toBe(text);
});

test.each([
  [0, "0"],
  [999, "999"],
  [1000, "1.0K"],
  [1250, "1.3K"],
  [999999, "1000.0K"],
  [1_000_000, "1.0M"],
  [12_345_678, "12.3M"],
])("formatTokens(%d) is %s", (n, text) => {
  expect(formatTokens(n)).toBe(text);
});

test.each([
  [0, ""],
  [0.004, "$0.0040"],
  [0.00005, "$0.0001"],
  [0.0000001, "$0.0000"],
  [0.01, "$0.01"],
  [0.125, "$0.13"],
  [12.5, "$12.50"],
])("formatCost(%d) is %j", (c, text) => {
  expect(formatCost(c)).toBe(text);
});
