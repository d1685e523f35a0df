// Serves a folder on 127.0.0.1 for a browser on this machine, as any static
// file server would: no special headers.
//
//   node scripts/serve.mjs FOLDER [PORT]   prints the URL and serves until
//                                          interrupted (PORT 0: any free one)
//
// The web tests import `serve` to serve the page with their own pages beside.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".bin": "application/octet-stream",
  ".png": "image/png",
};

// `mounts`: URL prefixes ("/", "/tests/") and the folders they show, the
// longest prefix first. Resolves to the server once it listens.
export function serve(mounts, port = 0) {
  const ordered = Object.entries(mounts).sort(([a], [b]) => b.length - a.length);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const mount = ordered.find(([prefix]) => path.startsWith(prefix));
    if (!mount || request.method !== "GET") {
      response.writeHead(404).end();
      return;
    }
    const [prefix, folder] = mount;
    const root = resolve(folder);
    let file = normalize(join(root, path.slice(prefix.length)));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    if (path.endsWith("/")) file = join(file, "index.html");
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => done(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port = "0"] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: node scripts/serve.mjs FOLDER [PORT]");
    process.exit(2);
  }
  const server = await serve({ "/": folder }, Number(port));
  console.log(`lab6: serving ${folder} at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
}
