// The product's version and the account service's default address, from product.json at the
// repository root, which the native build reads as well. Vite writes them into the build and the
// test run (vite.config.ts, define).
declare const __TESSALY_VERSION__: string;
declare const __TESSALY_SERVICE_URL__: string;

export const PRODUCT_VERSION: string = __TESSALY_VERSION__;
export const PRODUCT_SERVICE_URL: string = __TESSALY_SERVICE_URL__;
