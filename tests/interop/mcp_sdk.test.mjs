// The official MCP TypeScript SDK's clients against the queen's server: its SSE client transport
// on /sse and its Streamable HTTP client transport on /mcp (GET /mcp stays 405, which that client
// takes as "no stream offered"). Each test starts its own server, over the real bee registry, on a
// port the system picks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { SSEClientTransport } from '@modelcontextprotocol/sdk/client/sse.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const serverProgram =
  process.env.MARPLUNE_INTEROP_SERVER ?? path.join(here, '../../build/tests/interop/marplune_interop_server');

// Waits end at what they wait for; this bound is for a hang only. The ASan server prints its port
// in about 1.5 s on a quiet machine and has taken far longer beside busy loops.
const HANG_LIMIT_MS = 120_000;

async function startServer(t) {
  const child = spawn(serverProgram, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const events = [];
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server printed no port')), HANG_LIMIT_MS);
    child.once('error', reject);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`the server ended before printing its port (${signal ?? code})`));
    });
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (line.startsWith('PORT ')) {
        clearTimeout(timer);
        resolve(Number(line.slice(5)));
      } else if (line.startsWith('EVENT ')) {
        const rest = line.slice(6);
        const space = rest.indexOf(' ');
        events.push({ name: rest.slice(0, space), payload: JSON.parse(rest.slice(space + 1)) });
      }
    });
  });
  t.after(async () => {
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
  });
  return { port, events, base: `http://127.0.0.1:${port}` };
}

async function connect(t, transport) {
  const client = new Client({ name: 'marplune-interop', version: '1.0.0' });
  await client.connect(transport);
  t.after(() => client.close());
  return client;
}

const sseClient = (t, server) => connect(t, new SSEClientTransport(new URL(`${server.base}/sse`)));
const postClient = (t, server) => connect(t, new StreamableHTTPClientTransport(new URL(`${server.base}/mcp`)));

// A tool's value: the pretty JSON text of its one text item.
async function call(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return JSON.parse(result.content[0].text);
}

async function eventually(condition, what) {
  const deadline = Date.now() + HANG_LIMIT_MS;
  while (!(await condition())) {
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// A raw request with headers the fetch API would not let a caller forge.
function rawRequest(port, { method = 'POST', pathname = '/mcp', headers = {}, body = '' }) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method, path: pathname, headers }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (text += chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: text }));
    });
    request.on('error', reject);
    request.end(body);
  });
}

const TOOL_NAMES = [
  'spawn_bee', 'kill_bee', 'restart_bee', 'list_bees', 'get_bee_status', 'read_output', 'write_input', 'notify',
];

for (const [label, makeClient] of [['SSE transport', sseClient], ['Streamable HTTP transport', postClient]]) {
  test(`${label}: initialize, list the tools and drive a bee through its life`, async (t) => {
    const server = await startServer(t);
    const client = await makeClient(t, server);
    assert.equal(client.getServerVersion().name, 'marplune-queen');

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), TOOL_NAMES);

    const spawned = await call(client, 'spawn_bee', { name: 'Echo Bee', command: 'echo started; exec cat' });
    assert.match(spawned.beeId, /^queen\/Echo_Bee-\d+$/);
    assert.equal(spawned.status, 'running');
    assert.equal(typeof spawned.pid, 'number');

    // Gemini CLI takes a result's JSON text as its structured content, which must be an object:
    // the array list_bees answers also goes out as {"bees": [...]}, its text unchanged.
    const listed = await client.callTool({ name: 'list_bees', arguments: {} });
    const records = JSON.parse(listed.content[0].text);
    assert.ok(Array.isArray(records));
    assert.deepEqual(records.map((record) => record.id), [spawned.beeId]);
    assert.deepEqual(listed.structuredContent, { bees: records });

    const output = async () => (await call(client, 'read_output', { bee_id: spawned.beeId })).output;
    await eventually(async () => (await output()).includes('started'), 'the bee output');

    // The terminal echoes the line and cat prints it again, each ending in CR LF.
    assert.deepEqual(await call(client, 'write_input', { bee_id: spawned.beeId, data: 'ping-from-queen\\n' }), {
      success: true,
    });
    await eventually(async () => (await output()).split('ping-from-queen').length === 3, 'the echoed input');

    assert.deepEqual(await call(client, 'kill_bee', { bee_id: spawned.beeId }), { success: true });
    await assert.rejects(client.callTool({ name: 'get_bee_status', arguments: { bee_id: spawned.beeId } }), {
      message: new RegExp(`Process not found: ${spawned.beeId.replace('/', '\\/')}`),
    });
    await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }), { message: /Unknown tool: no_such_tool/ });
    await client.ping();

    const queenEvents = server.events.filter((event) => event.name.startsWith('queen:'));
    assert.deepEqual(queenEvents.map((event) => event.name), ['queen:bee-spawned', 'queen:bee-killed']);
    assert.equal(queenEvents[0].payload.beeId, spawned.beeId);
  });
}

test('twenty parallel calls on one session come back matched by id', async (t) => {
  const server = await startServer(t);
  const client = await sseClient(t, server);
  const { beeId } = await call(client, 'spawn_bee', { name: 'counter', command: "printf '%040d' 0" });
  await eventually(async () => (await call(client, 'read_output', { bee_id: beeId })).bytes >= 40, 'the output');
  const results = await Promise.all(
    Array.from({ length: 20 }, (_, n) => call(client, 'read_output', { bee_id: beeId, last_n_bytes: n })),
  );
  results.forEach((result, n) => assert.equal(result.bytes, n));
});

test('two sessions never see each other\'s replies', async (t) => {
  const server = await startServer(t);
  const first = await sseClient(t, server);
  const second = await sseClient(t, server);
  const a = await call(first, 'spawn_bee', { name: 'a', command: 'sleep 30; echo alpha' });
  const b = await call(second, 'spawn_bee', { name: 'b', command: 'sleep 30; echo bravo' });
  const replies = await Promise.all([
    ...Array.from({ length: 10 }, () => call(first, 'get_bee_status', { bee_id: a.beeId })),
    ...Array.from({ length: 10 }, () => call(second, 'get_bee_status', { bee_id: b.beeId })),
  ]);
  replies.slice(0, 10).forEach((reply) => assert.equal(reply.command, 'sleep 30; echo alpha'));
  replies.slice(10).forEach((reply) => assert.equal(reply.command, 'sleep 30; echo bravo'));
});

test('the fifty-first stream gets 503 and a closed stream frees its place', async (t) => {
  const server = await startServer(t);
  const controllers = [];
  t.after(() => controllers.forEach((controller) => controller.abort()));
  const open = async () => {
    const controller = new AbortController();
    const response = await fetch(`${server.base}/sse`, { signal: controller.signal });
    controllers.push(controller);
    return { response, controller };
  };
  const streams = [];
  for (let i = 0; i < 50; i += 1) {
    const stream = await open();
    assert.equal(stream.response.status, 200);
    streams.push(stream);
  }
  const refused = await open();
  assert.equal(refused.response.status, 503);
  assert.equal(await refused.response.text(), '');

  streams[0].controller.abort();
  await eventually(async () => {
    const again = await open();
    if (again.response.status === 200) return true;
    await again.response.text();
    return false;
  }, 'a free session');
});

test('the Host and Origin guard refuses forged requests while the SDK clients connect', async (t) => {
  const server = await startServer(t);
  const ping = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' });
  const json = { 'content-type': 'application/json' };
  const forgedHost = await rawRequest(server.port, { headers: { ...json, host: 'attacker.example' }, body: ping });
  assert.equal(forgedHost.status, 403);
  assert.equal(forgedHost.body, '');
  const foreignOrigin = await rawRequest(server.port, {
    headers: { ...json, origin: 'http://attacker.example' },
    body: ping,
  });
  assert.equal(foreignOrigin.status, 403);
  const otherLocalPage = await rawRequest(server.port, {
    headers: { ...json, origin: 'http://localhost:5173' },
    body: ping,
  });
  assert.equal(otherLocalPage.status, 403);
  const forgedStream = await rawRequest(server.port, { method: 'GET', pathname: '/sse', headers: { host: 'evil:80' } });
  assert.equal(forgedStream.status, 403);

  const plain = await rawRequest(server.port, { headers: json, body: ping });
  assert.equal(plain.status, 200);
  assert.equal(plain.headers['access-control-allow-origin'], undefined);
  assert.equal((await rawRequest(server.port, { method: 'GET', pathname: '/mcp' })).status, 405);

  await (await sseClient(t, server)).ping();
  await (await postClient(t, server)).ping();
});

test('the hook routes emit their events', async (t) => {
  const server = await startServer(t);
  const post = (pathname, body) =>
    rawRequest(server.port, { pathname, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  assert.equal((await post('/notify', { title: 'Claude Code', body: 'Waiting for input' })).status, 200);
  assert.equal((await post('/rename', { cwd: '/repo', name: 'Fix the parser' })).status, 200);
  assert.equal((await post('/rename', { cwd: '/repo' })).status, 400);
  assert.deepEqual(server.events.filter((event) => event.name.startsWith('hook:')), [
    { name: 'hook:notify', payload: { body: 'Waiting for input', title: 'Claude Code' } },
    { name: 'hook:rename', payload: { cwd: '/repo', name: 'Fix the parser' } },
  ]);
});
