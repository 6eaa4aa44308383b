// The baseline that build/bench/mcp_throughput measures the queen's server against: the official
// MCP TypeScript SDK's Streamable HTTP server transport on POST /mcp, one SDK server per session as
// its documentation shows, exposing `list_bees` with the same description and schema. Its answer
// is the listing the queen's server gave for the same bees (read from the file named by argv[2]),
// serialised again on every call as the real tool does. JSON responses are enabled: the SDK's
// fastest mode, so the comparison favours the baseline. It prints "PORT <n>" once listening on
// 127.0.0.1 (port 0: the system picks) and exits on SIGTERM.
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';

import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { isInitializeRequest } from '@modelcontextprotocol/sdk/types.js';

const bees = JSON.parse(readFileSync(process.argv[2], 'utf8'));

function createSessionServer() {
  const server = new McpServer({ name: 'marplune-bench-baseline', version: '1.0.0' });
  server.registerTool(
    'list_bees',
    { description: 'List all processes across all projects with their status.', inputSchema: {} },
    async () => ({ content: [{ type: 'text', text: JSON.stringify(bees, null, 2) }] }),
  );
  return server;
}

const transports = new Map();

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    request.on('error', reject);
  });
}

function refuse(response, status, message) {
  response.writeHead(status, { 'Content-Type': 'application/json' });
  response.end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32000, message }, id: null }));
}

async function handle(request, response) {
  if (request.url !== '/mcp') return refuse(response, 404, 'not found');
  const sessionId = request.headers['mcp-session-id'];
  if (request.method === 'DELETE') {
    const transport = transports.get(sessionId);
    if (!transport) return refuse(response, 404, 'unknown session');
    return transport.handleRequest(request, response);
  }
  if (request.method !== 'POST') return refuse(response, 405, 'method not allowed');
  let body;
  try {
    body = JSON.parse(await readBody(request));
  } catch {
    return refuse(response, 400, 'parse error');
  }
  if (sessionId !== undefined) {
    const transport = transports.get(sessionId);
    if (!transport) return refuse(response, 404, 'unknown session');
    return transport.handleRequest(request, response, body);
  }
  if (!isInitializeRequest(body)) return refuse(response, 400, 'no session');
  const transport = new StreamableHTTPServerTransport({
    sessionIdGenerator: () => randomUUID(),
    enableJsonResponse: true,
    onsessioninitialized: (id) => transports.set(id, transport),
  });
  transport.onclose = () => {
    if (transport.sessionId) transports.delete(transport.sessionId);
  };
  await createSessionServer().connect(transport);
  return transport.handleRequest(request, response, body);
}

const httpServer = http.createServer((request, response) => {
  handle(request, response).catch((error) => {
    if (!response.headersSent) refuse(response, 500, String(error));
  });
});
httpServer.listen(Number(process.argv[3] ?? 0), '127.0.0.1', () => {
  process.stdout.write(`PORT ${httpServer.address().port}\n`);
});
process.on('SIGTERM', () => process.exit(0));
