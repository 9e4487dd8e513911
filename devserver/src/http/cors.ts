import type { ServerResponse } from "node:http";
import { CLIENT_VERSION_HEADER } from "@vexo/shared";

// The browser build calls from its own origin. Access goes by bearer token, never by cookie,
// so any origin may read the answers: a page without a token gets nothing it could not get
// by itself.

const METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
const HEADERS = ["Authorization", "Content-Type", "Accept", CLIENT_VERSION_HEADER].join(", ");

export function allowCrossOrigin(res: ServerResponse): void {
  res.setHeader("Access-Control-Allow-Origin", "*");
}

export function answerPreflight(res: ServerResponse): void {
  allowCrossOrigin(res);
  res.setHeader("Access-Control-Allow-Methods", METHODS);
  res.setHeader("Access-Control-Allow-Headers", HEADERS);
  res.setHeader("Access-Control-Max-Age", "600");
  res.writeHead(204).end();
}
