export { ApiClient, REQUEST_TIMEOUT_MS } from "./client";
export type { HttpFunction, QueryValue, RequestOptions, Schema } from "./client";
export { createApi } from "./endpoints";
export type { Api, MediaPageQuery, PageQuery, ResendOtpBody } from "./endpoints";
export type { TokenProvider } from "./token-provider";
export * from "./answers";
