import { terminalLinkOpens } from "./terminalLinks";

test.each([
  ["https://example.com/a?b=c", true],
  ["http://127.0.0.1:5173/", true],
  ["mailto:someone@example.com", true],
  ["HTTPS://EXAMPLE.COM", true],
  ["file:///etc/passwd", false],
  ["javascript:alert(1)", false],
  ["tel:+15551234", false],
  ["marplune://localhost/index.html", false],
  ["not a url", false],
  ["", false],
])("the link %j opens: %s", (uri, opens) => {
  expect(terminalLinkOpens(uri)).toBe(opens);
});
