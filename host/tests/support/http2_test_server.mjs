// A loopback TLS server speaking HTTP/2 (and HTTP/1.1 to clients that do not offer h2),
// started by http2_test_server.cpp. Certificate and key come from the environment; the
// chosen port is printed on the first line of standard output; the server exits when its
// standard input closes.
import http2 from 'node:http2';

const server = http2.createSecureServer({
  key: process.env.VEXO_TEST_KEY,
  cert: process.env.VEXO_TEST_CERT,
  allowHTTP1: true,
});

function collect(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

server.on('request', async (req, res) => {
  const url = new URL(req.url, 'https://localhost');
  const body = await collect(req);
  const status = url.pathname.match(/^\/status\/(\d+)$/);
  if (status) {
    const code = Number(status[1]);
    res.writeHead(code, { 'content-type': 'text/plain' });
    res.end(code === 204 || code === 304 ? undefined : `status ${code}`);
  } else if (url.pathname === '/echo') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({
      method: req.method,
      httpVersion: req.httpVersion,
      headers: req.rawHeaders,
      body: body.toString('utf8'),
    }));
  } else if (url.pathname === '/headers') {
    res.writeHead(200, {
      'content-type': 'text/plain',
      'set-cookie': ['a=1', 'b=2'],
      'x-latin': 'caf\u00e9',
      'x-plain': 'plain value',
    });
    res.end('ok');
  } else if (url.pathname === '/bytes') {
    // The body's bytes in hex and its content type, as the test asks.
    const headers = {};
    if (url.searchParams.has('type')) headers['content-type'] = url.searchParams.get('type');
    res.writeHead(200, headers);
    res.end(Buffer.from(url.searchParams.get('hex') ?? '', 'hex'));
  } else if (url.pathname === '/slow') {
    setTimeout(() => {
      res.writeHead(200);
      res.end('late');
    }, Number(url.searchParams.get('ms') ?? '1000'));
  } else {
    res.writeHead(404);
    res.end('no such route');
  }
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
