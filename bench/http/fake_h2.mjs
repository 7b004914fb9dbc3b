// The community API for bench_connections: HTTP/2 over TLS (HTTP/1.1 for clients that do not offer h2),
// answering each route's sample document at once.
//   node fake_h2.mjs CERT KEY ROUTES_JSON PORT_FILE
// ROUTES_JSON maps "METHOD /path" to the answer's body; PORT_FILE receives the listening port. The
// program ends when its standard input closes.
import { readFileSync, writeFileSync } from "node:fs";
import http2 from "node:http2";

const [cert, key, routesFile, portFile] = process.argv.slice(2);
const routes = JSON.parse(readFileSync(routesFile, "utf8"));

const server = http2.createSecureServer({ cert: readFileSync(cert), key: readFileSync(key), allowHTTP1: true });
server.on("secureConnection", (socket) => socket.setNoDelay(true));
server.on("request", (req, res) => {
  const path = req.url.split("?")[0];
  const body = routes[`${req.method} ${path}`];
  req.resume();
  req.on("end", () => {
    if (body === undefined) {
      res.writeHead(404, { "content-type": "text/plain" });
      res.end("not found");
    } else {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(body);
    }
  });
});
server.listen(0, "127.0.0.1", () => writeFileSync(portFile, String(server.address().port)));
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
