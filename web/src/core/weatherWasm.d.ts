// The weather-city functions of the wasm build (core/wasm/weather_bindings.cpp), merged into the
// module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    nearestCity(lat: number, lon: number): string;
    cityPath(name: string): string;
    regionTable(): string;
  }
}
